// Where the structure view puts things: the table's columns for a width,
// the rows in the scrolling list, the view around them, and the bands the
// list paints behind each row.

#include "editor/StructureView.h"

namespace
{
    // Rows that would need more than the sum of the fixed right-hand columns lay out on two lines
    // instead.
    constexpr int wideLimit = 995;           ///< wider tables lay a row out on one line
    // Row heights for the one-line and two-line layouts; layoutRows adds rowGap to either to get
    // the distance from one row's top to the next.
    constexpr int rowHeightWide = 59, rowHeightTwoLines = 89;
    constexpr int rowGap = 6;

    // Stores start and start + width as the column's two ends, so a column never carries the gap
    // that follows it.
    MelvaneEditor::StructureView::Column span (int start, int width) { return { start, start + width }; }
}

// Returns every column's horizontal range for a table w pixels wide, measured from the table's
// left edge; callers shift them 12 px into the list.
MelvaneEditor::StructureView::Columns MelvaneEditor::StructureView::computeColumns (int w)
{
    Columns c;
    // Wide layout: every column but the name has a fixed width and is anchored to the right edge
    // with 6 px between neighbours, and the name takes what is left. For w = 1200 the name is
    // 0..294, bars 300..392 and buttons 1096..1200.
    if (w > wideLimit)
    {
        c.wide = true;
        c.name = span (0, w - 906);
        c.bars = span (w - 900, 92);
        c.meter = span (w - 802, 70);
        c.tempo = span (w - 726, 84);
        c.key = span (w - 636, 170);
        c.level = span (w - 460, 78);
        c.dyn = span (w - 376, 64);
        c.transp = span (w - 306, 58);
        c.solo = span (w - 242, 132);
        c.buttons = span (w - 104, 104);
        return c;
    }

    c.wide = false;
    // Two-line layout: widths shrink with the table, from full size at w >= 620 down to 0.6 at w
    // <= 400. For w = 510 the scale is 440 / 550 = 0.8.
    const float scale = juce::jlimit (0.6f, 1.0f, (float) (w - 70) / 550.0f);
    // No scaled column is narrower than 14 px.
    const auto scaled = [scale] (int width) { return juce::jmax (14, (int) ((float) width * scale)); };
    const int bars = scaled (92), meter = scaled (70), tempo = scaled (84), key = scaled (170), buttons = scaled (104);
    const int rest = w - bars - meter - tempo - key - buttons;
    // The 30 subtracted is the five 6 px gaps between the six first-line columns. For w = 510,
    // bars, meter, tempo, key and buttons take 73 + 56 + 67 + 136 + 83 = 415, rest is 95 and the
    // name gets 65, so the line fills all 510 px.
    const int name = rest > 70 ? rest - 30 : 40;

    int x = 0;
    auto next = [&x] (int width)
    {
        const auto column = span (x, width);
        x += width + 6;
        return column;
    };
    c.name = next (name);
    c.bars = next (bars);
    c.meter = next (meter);
    c.tempo = next (tempo);
    c.key = next (key);
    c.buttons = next (buttons);

    // The second line is four equal quarters with 6 px between them, since 4 quarters plus 3 gaps
    // equal w - 18. Each quarter holds a small label, then its box.
    const int quarter = (w - 18) / 4;
    const int widths[] = { 78, 64, 58, 132 };
    Column* boxes[] = { &c.level, &c.dyn, &c.transp, &c.solo };
    Column* labels[] = { &c.levelLabel, &c.dynLabel, &c.transpLabel, &c.soloLabel };
    for (int i = 0; i < 4; ++i)
    {
        const int start = i * (quarter + 6);
        // The label takes what the scaled box leaves, at least 40 px and at most about half the
        // quarter. For w = 510 the quarter is 123 and the cap is 61. For the level column that
        // gives 123 - 62 = 61, so the label spans 0..57 and the box spans 61..123.
        const int labelWidth = juce::jmin (juce::jmax (quarter - scaled (widths[i]), 40), (w - 18) / 8);
        *labels[i] = { start, start + labelWidth - 4 };
        *boxes[i] = { start + labelWidth, start + quarter };
    }
    return c;
}

// Places every row's widgets in the list with the same columns the headers use, records each row's
// band for Lista::paint, and sizes the list to hold them all.
void MelvaneEditor::StructureView::layoutRows()
{
    const int thickness = viewport.getScrollBarThickness();
    const int listWidth = juce::jmax (0, viewport.getWidth() - thickness - 2);
    // The table is 22 px narrower than the list, so with the 12 px offset added in the at lambda
    // the widgets keep a margin on both sides of the row band.
    const int tableWidth = juce::jmax (0, viewport.getWidth() - thickness - 24);
    const auto c = computeColumns (tableWidth);
    const int height = c.wide ? rowHeightWide : rowHeightTwoLines;
    const int pitch = height + rowGap;
    // In the wide layout the level, dynamics, transpose and solo boxes share the first line's top,
    // because their columns lie to the right of the others.
    const int lineTwo = c.wide ? 5 : 35;

    // Cleared first so paint draws bands only for the rows placed in this pass.
    lista.rowAreas.clear();
    int y = 0;
    for (auto& rowPtr : rows)
    {
        auto& row = *rowPtr;
        lista.rowAreas.push_back ({ 0, y, listWidth, height });
        auto at = [y] (const Column& column, int top, int h) { return juce::Rectangle<int> (column.start + 12, y + top, column.width(), h); };

        row.nameLabel.setBounds (at (c.name, 5, 26));
        row.meterBox.setBounds (at (c.meter, 5, 26));
        row.tempoBox.setBounds (at (c.tempo, 5, 26));
        row.keyBox.setBounds (at (c.key, 5, 26));

        const int barsWidth = c.bars.width();
        // The minus and plus buttons each take a quarter of the bars column, at least 14 px, and
        // the count sits between them. For a width of 92 each button gets 23 and the label 46. For
        // a width of 14 the minus button takes all of it, and the plus button and label get 0.
        const int less = juce::jmin (juce::jmax (14, barsWidth / 4), barsWidth);
        const int more = juce::jmin (juce::jmax (14, barsWidth / 4), barsWidth - less);
        const int barsX = c.bars.start + 12;
        row.lessButton.setBounds (barsX, y + 7, less, 22);
        row.moreButton.setBounds (barsX + barsWidth - more, y + 7, more, 22);
        row.barsLabel.setBounds (barsX + less, y + 5, juce::jmax (0, barsWidth - less - more), 26);

        // Up, down, duplicate and delete share the buttons column; the last takes the division
        // remainder. For 83 px the first three get 20 and the last 23. Each is inset 1 px on both
        // sides.
        const int quarter = c.buttons.width() / 4;
        juce::TextButton* buttons[] = { &row.upButton, &row.downButton, &row.duplicateButton, &row.deleteButton };
        for (int i = 0; i < 4; ++i)
        {
            const int start = c.buttons.start + 12 + i * quarter;
            const int width = i < 3 ? quarter : c.buttons.width() - 3 * quarter;
            buttons[i]->setBounds (start + 1, y + 7, juce::jmax (0, width - 2), 22);
        }

        row.levelBox.setBounds (at (c.level, lineTwo, 26));
        row.dynBox.setBounds (at (c.dyn, lineTwo, 26));
        row.transpBox.setBounds (at (c.transp, lineTwo, 26));
        row.soloBox.setBounds (at (c.solo, lineTwo, 26));

        const std::pair<juce::Label*, const Column*> smallLabels[] = {
            { &row.levelLabel, &c.levelLabel }, { &row.dynLabel, &c.dynLabel }, { &row.transpLabel, &c.transpLabel }, { &row.soloLabel, &c.soloLabel }
        };
        for (const auto& [label, column] : smallLabels)
        {
            // Per-row labels are shown only in the two-line layout. In the wide one, the header
            // row names these columns instead.
            label->setVisible (! c.wide);
            if (! c.wide)
                label->setBounds (at (*column, 35, 26));
        }

        // The chords line spans the whole table width below the controls.
        row.chordsLabel.setBounds (12, y + (c.wide ? 34 : 64), tableWidth, 20);
        // The stored full text is re-fitted on every layout, since the label width changes with
        // the window.
        row.chordsLabel.setText (fittedChords (row.chordsText, row.chordsLabel), juce::dontSendNotification);
        y += pitch;
    }
    // The last row carries no trailing gap; with no rows the height is 0 rather than -6.
    lista.setSize (listWidth, juce::jmax (0, (int) rows.size() * pitch - rowGap));
    // Repainted because rowAreas, which paint reads, has just changed.
    lista.repaint();
}

// Returns text unchanged when it fits the label, else the longest prefix ending at a chord
// boundary that fits with an ellipsis added, else the full text.
juce::String MelvaneEditor::StructureView::fittedChords (const juce::String& text, juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    // The room is the width inside the label's border, divided by the label's minimum horizontal
    // scale. Text the label could squeeze down to that scale therefore still counts as fitting:
    // 300 px at a scale of 0.6 gives 500 px.
    const float room = (float) label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).getWidth()
                     / label.getMinimumHorizontalScale();
    const auto fits = [&font, room] (const juce::String& t) { return font.getStringWidthFloat (t) <= room; };
    // A label that has not been laid out yet has no width to fit, so the text is returned as it
    // is.
    if (label.getWidth() <= 0 || fits (text))
        return text;

    // Chords are dropped from the end, one at a time, so no chord is shown cut.
    const auto separator = juce::String::fromUTF8 ("  \xe2\x80\x93  ");
    const auto ellipsis = juce::String::fromUTF8 ("  \xe2\x80\xa6");
    auto shown = text;
    while (shown.contains (separator))
    {
        shown = shown.upToLastOccurrenceOf (separator, false, false);
        // A cut that falls inside a parenthesised repeat made by compressChords would leave "("
        // with no ")", so that prefix is skipped and a shorter one is tried.
        const bool insideRun = shown.lastIndexOfChar ('(') > shown.lastIndexOfChar (')');
        if (! insideRun && fits (shown + ellipsis))
            return shown + ellipsis;
    }
    // When no shortened form fits, the full text is kept and the label squeezes it.
    return text;
}

// Lays out, from the bottom up, the button strip, the optional help panel, the summary, the
// optional result line and the sections group. It then places the headers over the viewport and
// lays out the rows.
void MelvaneEditor::StructureView::resized()
{
    auto area = getLocalBounds().reduced (8, 6);
    // Each jmin keeps a strip from asking for more height than remains, so a very short view gives
    // empty strips instead of negative ones.
    auto buttons = area.removeFromBottom (juce::jmin (30, area.getHeight()));
    const int full = buttons.getWidth();
    // Apply takes 32 % of the strip, revert 48 % of what then remains, add 40 % of the rest, and
    // help the remainder. With 600 px these are 192, 192, 81 and 117, after three 6 px gaps.
    applyButton.setBounds (buttons.removeFromLeft (full * 32 / 100));
    buttons.removeFromLeft (juce::jmin (6, buttons.getWidth()));
    revertButton.setBounds (buttons.removeFromLeft (buttons.getWidth() * 48 / 100));
    buttons.removeFromLeft (juce::jmin (6, buttons.getWidth()));
    addButton.setBounds (buttons.removeFromLeft (buttons.getWidth() * 40 / 100));
    buttons.removeFromLeft (juce::jmin (6, buttons.getWidth()));
    helpButton.setBounds (buttons);
    area.removeFromBottom (juce::jmin (4, area.getHeight()));

    helpGroup.setVisible (helpShown);
    helpEditor.setVisible (helpShown);
    if (helpShown)
    {
        // The help panel takes at most half the remaining height and never more than 220 px. The
        // editor sits inside the group frame, 24 px below its top.
        const auto help = area.removeFromBottom (juce::jmin (area.getHeight() / 2, 220));
        helpGroup.setBounds (help);
        helpEditor.setBounds (help.getX() + 10, help.getY() + 24, juce::jmax (0, help.getWidth() - 20), juce::jmax (0, help.getHeight() - 32));
        area.removeFromBottom (juce::jmin (4, area.getHeight()));
    }

    summaryLabel.setBounds (area.removeFromBottom (juce::jmin (20, area.getHeight())));
    area.removeFromBottom (juce::jmin (4, area.getHeight()));
    // Height is reserved only while a result is shown; showResult calls resized when that
    // visibility flips.
    if (resultLabel.isVisible())
    {
        resultLabel.setBounds (area.removeFromBottom (juce::jmin (26, area.getHeight())));
        area.removeFromBottom (juce::jmin (4, area.getHeight()));
    }

    sectionsGroup.setBounds (area);
    const int headerY = area.getY() + 24;
    // An 18 px header row sits 24 px below the group's top, and the list starts 2 px under it and
    // ends 8 px above the group's bottom.
    const int viewportTop = headerY + 18 + 2;
    viewport.setBounds (area.getX() + 10, viewportTop, juce::jmax (0, area.getWidth() - 20), juce::jmax (0, area.getBottom() - 8 - viewportTop));

    // The headers take the rows' columns and sit over them (rows place their
    // widgets 12 px into the list), so at every width both agree on one or
    // two lines.
    const auto c = computeColumns (juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness() - 24));
    const std::pair<juce::Label*, const Column*> headers[] = {
        { &hdrName, &c.name }, { &hdrBars, &c.bars }, { &hdrMeter, &c.meter }, { &hdrTempo, &c.tempo }, { &hdrKey, &c.key },
        { &hdrLevel, &c.level }, { &hdrDyn, &c.dyn }, { &hdrTransp, &c.transp }, { &hdrSolo, &c.solo },
    };
    const auto extent = juce::Rectangle<int> (viewport.getX(), headerY, viewport.getWidth(), 18);
    for (const auto& [label, column] : headers)
        label->setBounds (juce::Rectangle<int> (viewport.getX() + 12 + column->start, headerY, column->width(), 18).getIntersection (extent));
    hdrName.setVisible (c.name.width() > 0);
    // The four second-line headers are shown only when the layout is wide.
    for (auto* label : { &hdrLevel, &hdrDyn, &hdrTransp, &hdrSolo })
        label->setVisible (c.wide);

    // Rows are laid out last, so they use the viewport width just set.
    layoutRows();
}

// Paints one rounded band per row area, alternating two fills by index, with a 1 px outline and a
// 3 px accent bar on the left edge.
void MelvaneEditor::StructureView::Lista::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < rowAreas.size(); ++i)
    {
        const auto r = rowAreas[i].toFloat();
        g.setColour (juce::Colour (i % 2 == 0 ? 0xff1c202b : 0xff191c26));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (juce::Colour (0xff3a3424));
        // The outline is inset by half a pixel, so the 1 px stroke stays inside the band.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);
        g.setColour (juce::Colour (0xffc9a227));
        // The accent bar is inset 6 px from the band's top and bottom.
        g.fillRoundedRectangle (r.getX(), r.getY() + 6.0f, 3.0f, juce::jmax (0.0f, r.getHeight() - 12.0f), 1.5f);
    }
}
