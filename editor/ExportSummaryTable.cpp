// The export view's summary: what the MIDI export will produce with the
// current settings, as a short text and a table of the export tracks, and the
// written DAW guide.

#include "editor/BounceView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace
{
    const juce::Colour headerBackground (0xff1b1f29);
    const juce::Colour headerText (0xfff0d67a);
    const juce::Colour outline (0xff3a3f4c);
    const juce::Colour tableBackground (0xff12151c);
    const juce::Colour warningAmber (0xffd9a93b);
    const juce::Colour greyCell (0xff8c8f99);

    // One column's header text, its default, minimum and maximum widths, and whether its cells
    // align to the right.
    struct Column
    {
        const char* header;
        int width, minimum, maximum;
        bool rightAligned;
    };

    // id = index + 1; the cells of ExportSummaryRow come in this order.
    const Column columns[] = {
        { "Pista", 190, 70, 400, false },
        { "Parte", 46, 30, 60, true },
        { "Notas", 52, 34, 80, true },
        { "Registro", 80, 44, 120, false },
        { "Velocidad", 96, 44, 140, false },
        { "Articulación", 96, 44, 160, false },
        { "Canal", 48, 30, 70, true },
        { "Keyswitches", 200, 30, 600, false },
    };
    // Eight columns. Their ids run from 1 to 8.
    constexpr int numColumns = (int) (sizeof (columns) / sizeof (columns[0]));
    // The id of the "Notas" column, whose "0" cells are drawn grey.
    constexpr int notesColumn = 3;
}

void MelvaneEditor::BounceView::buildSummaryTable()
{
    auto& header = summaryTable.getHeader();
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    for (int i = 0; i < numColumns; ++i)
        header.addColumn (tr (columns[i].header), i + 1, columns[i].width, columns[i].minimum, columns[i].maximum, flags);
    // Stretch-to-fit resizes the columns to fill the table's width.
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, headerBackground);
    header.setColour (juce::TableHeaderComponent::textColourId, headerText);
    header.setColour (juce::TableHeaderComponent::outlineColourId, outline);
    summaryTable.setColour (juce::ListBox::backgroundColourId, tableBackground);
    summaryTable.setColour (juce::ListBox::outlineColourId, outline);
    summaryTable.setOutlineThickness (1);
    summaryTable.setRowHeight (22);
    // The view itself supplies the table's rows, cells and tooltips.
    summaryTable.setModel (this);

    summaryEditor.setReadOnly (true);
    // Multi-line with word wrap, so long plan lines wrap inside the summary box.
    summaryEditor.setMultiLine (true, true);
    summaryEditor.setIndents (8, 4);
    summaryEditor.setFont (juce::Font (12.0f));
}

void MelvaneEditor::BounceView::rebuildSummary()
{
    {
        // The lock is held while the tracks, the text and the rows are built. The table is updated
        // after the lock is released.
        const StateLock lock (processor->stateLock);
        const auto tracks = processor->buildExportTracks();

        int keyswitches = 0, layerTracks = 0, layerNotes = 0, splitTracks = 0, warnings = 0;
        for (const auto& track : tracks)
        {
            for (const auto& note : track.notes)
                keyswitches += note.articulation == 0 ? 1 : 0;
            if (track.isLayer)
            {
                ++layerTracks;
                layerNotes += (int) track.notes.size();
            }
            else if (track.name.contains ("("))
            {
                ++splitTracks;
            }
            warnings += track.warnings.size();
        }

        auto text = juce::String ((int) tracks.size()) + tr (" pistas, ") + juce::String (keyswitches) + tr (" keyswitches");
        // Parts with a zero count are left out. For example, the text might read "12 pistas, 30
        // keyswitches, 2 divididas".
        if (splitTracks >= 1)
            text << ", " << splitTracks << tr (" divididas");
        if (layerTracks >= 1)
            text << ", " << layerTracks << tr (" capas con ") << layerNotes << tr (" notas");
        if (processor->bounce.bounceOneChannel)
            text << tr (", todas por el canal 1");
        if (warnings > 0)
            text << ", " << warnings << tr (" avisos");

        // The plan without its first line (the track count, said above) and without blank lines.
        juce::StringArray plan;
        plan.addLines (processor->describeBounceArticulations ({}, tracks));
        // Guards against an empty plan before its first line is dropped.
        if (! plan.isEmpty())
            plan.remove (0);
        plan.removeEmptyStrings (true);

        // false means the text change sends no change notification.
        summaryEditor.setText (text + ".\n" + plan.joinIntoString ("\n"), false);
        summaryRows = processor->buildExportSummaryRows (tracks);
    }
    summaryTable.updateContent();
    summaryTable.repaint();
    showOptions();
}

int MelvaneEditor::BounceView::getNumRows()
{
    return (int) summaryRows.size();
}

void MelvaneEditor::BounceView::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    // A selected row is brightest, and odd rows are slightly brighter than even ones.
    g.fillAll (selected ? tableBackground.brighter (0.15f) : row % 2 == 1 ? tableBackground.brighter (0.04f) : tableBackground);
    // A row with warnings gets an amber wash over its background and a 3 px amber strip on the
    // left.
    if (row >= 0 && row < (int) summaryRows.size() && ! summaryRows[(size_t) row].warnings.isEmpty())
    {
        g.fillAll (warningAmber.withAlpha (0.12f));
        g.setColour (warningAmber);
        g.fillRect (0, 0, juce::jmin (3, width), height);
    }
}

void MelvaneEditor::BounceView::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // Out-of-range rows and column ids paint nothing.
    if (row < 0 || row >= (int) summaryRows.size() || column < 1 || column > numColumns)
        return;
    const auto& summary = summaryRows[(size_t) row];
    g.setColour (isGreyCell (summary, column) ? greyCell : getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (juce::Font (13.0f));
    // Each column's alignment comes from its entry in columns, found by id minus 1.
    const auto justification = columns[column - 1].rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft;
    g.drawText (shownCellText (summary, column), 4, 0, width - 8, height, justification, true);
}

juce::String MelvaneEditor::BounceView::shownCellText (const ExportSummaryRow& row, int column)
{
    if (column < 1 || (size_t) column > row.cells.size())
        return {};
    const auto& cell = row.cells[(size_t) column - 1];
    // The track name in the first column is marked with "! " when the row has warnings.
    return column == 1 && ! row.warnings.isEmpty() ? "! " + cell : cell;
}

bool MelvaneEditor::BounceView::isGreyCell (const ExportSummaryRow& row, int column)
{
    if (column < 1 || (size_t) column > row.cells.size())
        return true;
    const auto& cell = row.cells[(size_t) column - 1];
    // Empty cells, "-" cells, and "0" in the notes column are drawn grey. A column the row has no
    // cell for is treated as grey too.
    return cell.isEmpty() || cell == "-" || (column == notesColumn && cell == "0");
}

juce::String MelvaneEditor::BounceView::getCellTooltip (int row, int column)
{
    if (row < 0 || row >= (int) summaryRows.size())
        return {};
    const auto& summary = summaryRows[(size_t) row];
    // For a row with warnings, every cell's tooltip lists them one per line instead of showing the
    // cell's text.
    if (! summary.warnings.isEmpty())
        return summary.warnings.joinIntoString ("\n");
    return column >= 1 && (size_t) column <= summary.cells.size() ? summary.cells[(size_t) column - 1] : juce::String();
}

void MelvaneEditor::BounceView::writeGuide()
{
    // Into the one output folder, beside the MIDI files and the REAPER kit:
    // writing into the documents folder itself would create it on a profile
    // without one and move every later export there.
    const StateLock lock (processor->stateLock);
    // The lock is held for the whole write.
    const auto file = MelvaneProcessor::dawGuideFile();
    // On failure, describeWriteFailure turns the file and the result into the status text.
    if (const auto written = processor->writeDawGuide (file, "Melvane"); written.wasOk())
        statusLabel.setText (tr ("Guía escrita en ") + file.getFullPathName(), juce::dontSendNotification);
    else
        statusLabel.setText (tr ("No se ha podido escribir la guía en ") + describeWriteFailure (file, written),
                             juce::dontSendNotification);
}
