// The export tab's summary: its first line, the plan under it, and the table
// of export tracks with its warnings and grey cells.

#include "tests/editor/BounceViewKit.h"

using bounce_kit::typeAndReturn;
using editor_kit::click;

namespace
{
    struct ExportSummary : bounce_kit::ExportTab
    {
        juce::String firstLine() const { return view->summaryEditor.getText().upToFirstOccurrenceOf ("\n", false, false); }

        /** The row of the first track of part (0-based), or -1. */
        int rowOfPart (int part) const
        {
            for (size_t i = 0; i < view->summaryRows.size(); ++i)
                if (view->summaryRows[i].cells[1] == juce::String (part + 1))
                    return (int) i;
            return -1;
        }

        /** The first orchestral part with notes whose track the summary lists. */
        int soundingPart() const
        {
            for (const auto& row : view->summaryRows)
                if (row.cells[1].getIntValue() <= 24 && row.cells[2] != "0")
                    return row.cells[1].getIntValue() - 1;
            return -1;
        }
    };
}

TEST_F (ExportSummary, TheFirstLineCountsTracksAndNamesEachOptionInForce)
{
    const auto tracks = p.buildExportTracks();
    const auto plain = juce::String ((int) tracks.size()) + " pistas, 0 keyswitches";
    EXPECT_EQ (firstLine(), plain + ".");
    EXPECT_EQ ((int) view->summaryRows.size(), (int) tracks.size());
    EXPECT_EQ (view->summaryTable.getNumRows(), (int) tracks.size());

    // The plan follows without its heading (the track count) and without blank lines.
    const auto text = view->summaryEditor.getText();
    EXPECT_TRUE (text.contains ("\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\nEl vibrato va en el CC21")) << text;
    EXPECT_FALSE (text.contains ("\n\n"));
    EXPECT_FALSE (text.contains ("(una por parte)"));

    click (view->oneChannelToggle);
    EXPECT_EQ (firstLine(), plain + ", todas por el canal 1.");

    click (view->splitToggle);
    click (view->layerToggle);
    int split = 0, layers = 0, layerNotes = 0, keyswitches = 0;
    for (const auto& t : p.buildExportTracks())
    {
        for (const auto& n : t.notes)
            keyswitches += n.articulation == 0 ? 1 : 0;
        if (t.isLayer)
        {
            ++layers;
            layerNotes += (int) t.notes.size();
        }
        else if (t.name.contains ("("))
        {
            ++split;
        }
    }
    ASSERT_GT (split, 0);
    ASSERT_GT (layers, 0);
    EXPECT_EQ (firstLine(), juce::String ((int) p.buildExportTracks().size()) + " pistas, " + juce::String (keyswitches) + " keyswitches, "
                                + juce::String (split) + " divididas, " + juce::String (layers) + " capas con " + juce::String (layerNotes)
                                + " notas, todas por el canal 1.");

    {
        const testing_support::ScopedLanguage english (1);
        view->rebuildSummary();
        EXPECT_TRUE (firstLine().contains (" tracks, ")) << firstLine();
        EXPECT_TRUE (firstLine().endsWith (", all on channel 1.")) << firstLine();
    }
}

TEST_F (ExportSummary, KeyswitchesInsideTheWrittenRegisterWarnOnTheirRow)
{
    const int part = soundingPart();
    ASSERT_GE (part, 0);
    showPart (part);
    for (auto& row : view->techniqueRows)
        typeAndReturn (row->noteEditor, "G8"); // 127: above every written note

    int warnings = 0;
    for (const auto& t : p.buildExportTracks())
        warnings += t.warnings.size();
    ASSERT_GT (warnings, 0);
    EXPECT_TRUE (firstLine().endsWith (", " + juce::String (warnings) + " avisos.")) << firstLine();
    EXPECT_FALSE (firstLine().contains (", 0 keyswitches"));

    const int row = rowOfPart (part);
    ASSERT_GE (row, 0);
    const auto& summary = view->summaryRows[(size_t) row];
    ASSERT_FALSE (summary.warnings.isEmpty());
    EXPECT_EQ (MelvaneEditor::BounceView::shownCellText (summary, 1), "! " + summary.cells[0]);
    EXPECT_EQ (MelvaneEditor::BounceView::shownCellText (summary, 2), summary.cells[1]);
    EXPECT_TRUE (summary.cells[7].contains ("=G8 "));
    for (int column = 1; column <= 8; ++column)
        EXPECT_EQ (view->getCellTooltip (row, column), summary.warnings.joinIntoString ("\n"));
    EXPECT_EQ (view->getCellTooltip (row + 10000, 1), "");

    // A row without warnings shows its cells plainly, with the cell as the tooltip.
    const int quiet = rowOfPart (part == 0 ? 1 : 0);
    ASSERT_GE (quiet, 0);
    EXPECT_TRUE (view->summaryRows[(size_t) quiet].warnings.isEmpty());
    EXPECT_EQ (view->getCellTooltip (quiet, 1), view->summaryRows[(size_t) quiet].cells[0]);
    EXPECT_FALSE (MelvaneEditor::BounceView::shownCellText (view->summaryRows[(size_t) quiet], 1).startsWith ("!"));

    // The amber tint of the warned row: its left bar is amber, a quiet row's is not.
    auto rowPixel = [&] (int r)
    {
        juce::Image image (juce::Image::ARGB, 40, 22, true);
        juce::Graphics g (image);
        view->paintRowBackground (g, r, 40, 22, false);
        return image.getPixelAt (1, 10);
    };
    EXPECT_EQ (rowPixel (row), juce::Colour (0xffd9a93b));
    EXPECT_NE (rowPixel (quiet), juce::Colour (0xffd9a93b));
}

TEST_F (ExportSummary, EmptyDashAndZeroNoteCellsAreGrey)
{
    ExportSummaryRow silent;
    silent.cells = { "Flautas 1+2", "1", "0", "-", "0/0/0", "-", "1", "" };
    ExportSummaryRow sounding;
    sounding.cells = { "Oboes 1+2", "2", "70", "C4-G5", "40/63/85", "legato", "2", "Legato=C0 " };

    struct Case { const ExportSummaryRow* row; int column; bool grey; };
    const Case cases[] = {
        { &silent, 1, false }, { &silent, 2, false }, { &silent, 3, true }, { &silent, 4, true }, { &silent, 5, false },
        { &silent, 6, true }, { &silent, 8, true }, { &sounding, 3, false }, { &sounding, 4, false }, { &sounding, 8, false },
        { &sounding, 9, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MelvaneEditor::BounceView::isGreyCell (*c.row, c.column), c.grey) << c.row->cells[0] << " column " << c.column;

    // "0" is grey only as a note count: channel or part 0 would be a real value.
    ExportSummaryRow zeroElsewhere = sounding;
    zeroElsewhere.cells[4] = "0";
    EXPECT_FALSE (MelvaneEditor::BounceView::isGreyCell (zeroElsewhere, 5));

    // The generated piece has silent tracks; the table shows their cells as they come.
    const int silentRow = [&]
    {
        for (size_t i = 0; i < view->summaryRows.size(); ++i)
            if (view->summaryRows[i].cells[2] == "0")
                return (int) i;
        return -1;
    }();
    ASSERT_GE (silentRow, 0);
    EXPECT_EQ (view->summaryRows[(size_t) silentRow].cells[3], "-");
}
