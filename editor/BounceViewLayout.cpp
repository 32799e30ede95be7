// The export view's layout: options at the top, the instrument in the
// middle, the summary at the bottom. Sizes in pixels.

#include "editor/BounceView.h"

namespace
{
    // The margin is both the content inset from the view's edge and the inset of a group's rows
    // from the group's sides.
    constexpr int margin = 10;
    constexpr int gap = 6;
    constexpr int rowHeight = 22;    ///< options rows and the rows of the instrument's editors
    constexpr int rowGap = 5;
    constexpr int wideFrom = 620;    ///< content width from which two options share a row
    constexpr int titleHeight = 24;  ///< a group's title strip, above its first row
    constexpr int minimumHintHeight = 16; ///< one line of a 12 px label with its border

    /** A rectangle whose width and height are never negative. */
    juce::Rectangle<int> box (int x, int y, int w, int h) { return { x, y, juce::jmax (0, w), juce::jmax (0, h) }; }
}

// The summary is laid out first at the bottom, then the options at the top, and the instrument
// group takes what is left between them. The summary gets a third of the height but at least 110
// and never more than the whole: a height of 600 gives 200, and a height of 240 gives 110.
void MelvaneEditor::BounceView::resized()
{
    const auto content = getLocalBounds().reduced (margin);
    const int z = content.getWidth(), a = content.getHeight();

    int summaryHeight = juce::jmin (juce::jmax (a / 3, 110), a);
    if (isPercussionShown())
    {
        // A drum's five strokes want two rows at least (in columns, see
        // layOutTechniqueRows): a low window takes them from the summary.
        const int optionsHeight = z < wideFrom ? 243 : 189;
        // For a part group with the selector row, a title strip and two stroke rows this adds up
        // to 130 px.
        const int partNeeded = 22 + rowHeight + 10 + titleHeight + 2 * rowHeight + 8;
        // Say a = 450 in a wide window: the summary is 150, and 450 - 150 - 6 - 189 - 6 leaves 99
        // for the part. The shortfall is 31, so the summary shrinks to 119, but never below 110
        // (or below a itself when a is smaller).
        const int shortfall = partNeeded - (a - summaryHeight - gap - optionsHeight - gap);
        if (shortfall > 0)
            summaryHeight = juce::jmax (juce::jmin (110, a), summaryHeight - shortfall);
    }
    const auto summaryArea = content.withTop (content.getBottom() - summaryHeight);
    summaryGroup.setBounds (summaryArea);
    layOutSummary (summaryArea);

    // The bottom is clamped to the content's top, so rest never gets a negative height when the
    // summary fills everything.
    auto rest = content.withBottom (juce::jmax (content.getY(), summaryArea.getY() - gap));
    // The options keep their fixed height (243 narrow, 189 wide) but are clipped to what is left.
    const int optionsHeight = juce::jmin (rest.getHeight(), z < wideFrom ? 243 : 189);
    const auto optionsArea = rest.removeFromTop (optionsHeight);
    optionsGroup.setBounds (optionsArea);
    layOutOptions (optionsArea, z);

    // The gap is taken only as far as room remains, so the part group may start flush under the
    // options in a very low window.
    rest.removeFromTop (juce::jmin (gap, rest.getHeight()));
    partGroup.setBounds (rest);
    layOutPartGroup (rest);
}

// nextRow returns the current row's top and moves y down by 27. A narrow window stacks split, one
// channel, vibrato and layer on four rows; a wide one pairs them on two. The bend row, the
// keyswitch timing row, the key map row and the status line follow in both cases.
void MelvaneEditor::BounceView::layOutOptions (juce::Rectangle<int> group, int contentWidth)
{
    const int x = group.getX() + margin;
    // l is the width inside the margins. w is the group's full width, used to leave room for the
    // editor that follows a toggle.
    const int l = juce::jmax (0, group.getWidth() - 2 * margin);
    const int w = group.getWidth();
    int y = group.getY() + titleHeight;
    auto nextRow = [&] { const int top = y; y += rowHeight + rowGap; return top; };

    if (contentWidth < wideFrom)
    {
        splitToggle.setBounds (box (x, nextRow(), l, rowHeight));
        oneChannelToggle.setBounds (box (x, nextRow(), l, rowHeight));
        const int top = nextRow();
        vibratoToggle.setBounds (box (x, top, juce::jmin (l, 150, w - 70), rowHeight));
        vibratoCcEditor.setBounds (box (vibratoToggle.getRight() + 4, top, 44, rowHeight));
        layerToggle.setBounds (box (x, nextRow(), l, rowHeight));
    }
    else
    {
        int top = nextRow();
        // For l = 640, half is 316, and the second column starts at x + 324 with the remaining 316
        // px.
        const int half = juce::jmin (l, l / 2 - 4);
        splitToggle.setBounds (box (x, top, half, rowHeight));
        oneChannelToggle.setBounds (box (splitToggle.getRight() + 8, top, x + l - splitToggle.getRight() - 8, rowHeight));
        top = nextRow();
        // A half narrower than 200 gives up 50 px to the vibrato toggle's CC editor: a half of 190
        // leaves 140. Otherwise the toggle takes at most 150.
        vibratoToggle.setBounds (box (x, top, half < 200 ? half - 50 : juce::jmin (half, 150), rowHeight));
        vibratoCcEditor.setBounds (box (vibratoToggle.getRight() + 4, top, 44, rowHeight));
        // The layer toggle sits in the second column of the vibrato row, under the one-channel
        // toggle.
        layerToggle.setBounds (box (oneChannelToggle.getX(), top, oneChannelToggle.getWidth(), rowHeight));
    }

    int top = nextRow();
    bendToggle.setBounds (box (x, top, juce::jmin (l, 210, w - 130), rowHeight));
    bendRangeEditor.setBounds (box (bendToggle.getRight() + 4, top, 34, rowHeight));
    semitonesLabel.setBounds (box (bendRangeEditor.getRight() + 4, top, 70, rowHeight));

    top = nextRow();
    // The lead label is at most 200 px, followed by its 44 px editor, the 68 px right-justified
    // length label and the length editor.
    leadLabel.setBounds (box (x, top, juce::jmin (l, 200, w - 180), rowHeight));
    leadEditor.setBounds (box (leadLabel.getRight(), top, 44, rowHeight));
    lengthLabel.setBounds (box (leadEditor.getRight(), top, 68, rowHeight));
    lengthEditor.setBounds (box (lengthLabel.getRight() + 4, top, 44, rowHeight));

    top = nextRow();
    // The label takes a quarter of the width, at most 120, and the two buttons share the rest, at
    // most 150 each. For l = 600 that is 120 and 150.
    const int labelWidth = juce::jmin (l, l / 4, 120);
    const int buttonWidth = juce::jmax (0, juce::jmin ((l - labelWidth - 4) / 2, 150));
    keyMapLabel.setBounds (box (x, top, labelWidth, rowHeight));
    saveMapButton.setBounds (box (keyMapLabel.getRight(), top, buttonWidth, rowHeight));
    loadMapButton.setBounds (box (saveMapButton.getRight() + 4, top, buttonWidth, rowHeight));

    top = nextRow();
    // The status line is clipped to the group's bottom; box turns a negative height into 0.
    statusLabel.setBounds (box (x, top, l, juce::jmin (rowHeight, group.getBottom() - top)));
}

// The first row sits 22 px below the group's top. The range widgets are cut from the right (high
// bound, "a", low bound, "Rango"), and the part box gets what is left minus 6 px. The row shrinks
// from 22 px once the group is lower than 52 px.
void MelvaneEditor::BounceView::layOutPartGroup (juce::Rectangle<int> group)
{
    auto inner = group.reduced (margin, 0);
    const int top = group.getY() + 22;
    const int h = juce::jlimit (0, rowHeight, group.getHeight() - 30);

    auto row = box (inner.getX(), top, inner.getWidth(), h);
    rangeHighEditor.setBounds (row.removeFromRight (juce::jmin (48, row.getWidth())));
    rangeToLabel.setBounds (row.removeFromRight (juce::jmin (18, row.getWidth())));
    rangeLowEditor.setBounds (row.removeFromRight (juce::jmin (48, row.getWidth())));
    rangeLabel.setBounds (row.removeFromRight (juce::jmin (50, row.getWidth())));
    partBox.setBounds (row.withTrimmedRight (juce::jmin (6, row.getWidth())));

    // Up to 10 px separate the first row from the subgroups, less when the group's bottom is
    // close.
    const int groupsTop = top + h + juce::jlimit (0, 10, group.getBottom() - 8 - (top + h));
    const int bottom = juce::jmax (groupsTop, group.getBottom() - 8);
    const int k = inner.getWidth();
    // The techniques get half the width minus 8, and the spans start 16 px after them. For k = 600
    // each side gets 292 px.
    const int techniquesWidth = juce::jmax (0, juce::jmin (k, k / 2 - 8));
    auto techniquesArea = box (inner.getX(), groupsTop, techniquesWidth, bottom - groupsTop);
    auto spansArea = box (techniquesArea.getRight() + 16, groupsTop, inner.getRight() - techniquesArea.getRight() - 16, bottom - groupsTop);
    // Say the subgroup is 90 px high: (90 - 24) / 22 is 3 rows, fewer than a drum's five strokes.
    // The techniques then take the full width and the spans area is emptied. That area is where
    // the percussion warnings are shown, so they give way too.
    if (isPercussionShown() && (techniquesArea.getHeight() - titleHeight) / rowHeight < (int) techniqueRows.size())
    {
        // Too low for a drum's strokes in one column: they take the whole
        // width in columns, and the warnings (also in the summary) give way.
        techniquesArea = box (inner.getX(), groupsTop, k, bottom - groupsTop);
        spansArea = {};
    }
    spansGroup.setVisible (! spansArea.isEmpty());
    techniquesGroup.setBounds (techniquesArea);
    spansGroup.setBounds (spansArea);
    layOutTechniqueRows (techniquesArea);
    layOutSpanRows (spansArea);
}

// fitting is the number of rows per column. A non-percussion part keeps 30 px below its rows for
// the default keys button, and its single column hides any row past fitting. A percussion part
// spreads its rows over ceil(rows / fitting) columns: with 66 px available, fitting is 3 and five
// strokes make two columns, rows 0–2 in the first and 3–4 in the second.
void MelvaneEditor::BounceView::layOutTechniqueRows (juce::Rectangle<int> group)
{
    const bool percussion = isPercussionShown();
    const int gx = group.getX(), gw = group.getWidth();
    const int available = group.getHeight() - titleHeight;
    const int fitting = juce::jmax (1, (percussion ? available : available - 30) / rowHeight);
    // A drum's strokes go into as many columns as it takes to show all five.
    const int rowCount = (int) techniqueRows.size();
    const int columns = percussion ? juce::jlimit (1, juce::jmax (1, rowCount), (rowCount + fitting - 1) / fitting) : 1;
    const int columnGap = 8;
    const int columnWidth = juce::jmax (0, (gw - (columns - 1) * columnGap) / columns);

    const int rowsTop = group.getY() + titleHeight;
    int y = rowsTop;
    for (size_t i = 0; i < techniqueRows.size(); ++i)
    {
        auto& row = *techniqueRows[i];
        const int column = (int) i / fitting;
        const bool fits = column < columns;
        row.nameEditor.setVisible (fits);
        row.noteEditor.setVisible (fits);
        if (! fits)
            continue;
        const int cx = gx + column * (columnWidth + columnGap);
        const int ry = rowsTop + ((int) i % fitting) * rowHeight;
        // The note editor is at most 44 px, at the column's right edge. The name takes the rest
        // minus a 3 px gap.
        const int noteWidth = juce::jmin (columnWidth, 44);
        row.noteEditor.setBounds (box (cx + columnWidth - noteWidth, ry, noteWidth, rowHeight));
        row.nameEditor.setBounds (box (cx, ry, columnWidth - noteWidth - 3, rowHeight));
        // y ends at the bottom of the lowest placed row, and the default keys button goes 6 px
        // under it.
        y = juce::jmax (y, ry + rowHeight);
    }

    defaultKeysButton.setVisible (! percussion);
    if (! percussion)
        defaultKeysButton.setBounds (box (gx, y + 6, juce::jmin (gw, 160), juce::jmin (24, group.getBottom() - y - 6)));
}

// A percussion part uses this area only for the map warnings and hides every span widget. Other
// parts list their spans from the top and hide the rows that do not fit.
void MelvaneEditor::BounceView::layOutSpanRows (juce::Rectangle<int> group)
{
    const bool percussion = isPercussionShown();
    const int gx = group.getX(), gw = group.getWidth();
    const int rowsTop = group.getY() + titleHeight;

    if (percussion)
    {
        mapWarningsLabel.setBounds (box (gx, rowsTop, gw, group.getBottom() - rowsTop));
        // The warnings are shown only when one 12 px line with its border fits, rather than as a
        // sliver.
        mapWarningsLabel.setVisible (mapWarningsLabel.getHeight() >= minimumHintHeight);
        noSpansLabel.setVisible (false);
        for (auto& row : spanRows)
            for (juce::Component* c : { (juce::Component*) &row->barEditor, (juce::Component*) &row->techniqueBox, (juce::Component*) &row->removeButton })
                c->setVisible (false);
        return;
    }

    mapWarningsLabel.setBounds ({});
    // 76 px of the group's height are kept for the title strip and the add button under the rows.
    // A 200 px group shows (200 - 76) / 22 = 5 rows, and later rows stay stored but hidden.
    const int fitting = juce::jmax (1, (group.getHeight() - 76) / rowHeight);
    int y = rowsTop;
    for (size_t i = 0; i < spanRows.size(); ++i)
    {
        auto& row = *spanRows[i];
        const bool fits = (int) i < fitting;
        for (juce::Component* c : { (juce::Component*) &row.barEditor, (juce::Component*) &row.techniqueBox, (juce::Component*) &row.removeButton })
            c->setVisible (fits);
        if (! fits)
            continue;
        // The 20 px remove button is at the right edge and the 38 px bar editor is inset 3 px. The
        // technique box fills the space between them.
        const int removeWidth = juce::jmin (gw, 20);
        row.removeButton.setBounds (box (gx + gw - removeWidth, y, removeWidth, rowHeight));
        row.barEditor.setBounds (box (gx + 3, y, juce::jmin (38, gw - 3), rowHeight));
        row.techniqueBox.setBounds (box (row.barEditor.getRight() + 3, y, row.removeButton.getX() - row.barEditor.getRight() - 3, rowHeight));
        y += rowHeight;
    }

    if (spanRows.empty())
    {
        // With no spans, the hint takes the place of the first row, at most 34 px high, and the
        // add button goes under it.
        noSpansLabel.setBounds (box (gx, y, gw, juce::jmin (34, group.getBottom() - y)));
        y = noSpansLabel.getBottom();
    }
    // In a window too low for one line of it, the hint stays hidden rather than cut.
    noSpansLabel.setVisible (spanRows.empty() && noSpansLabel.getHeight() >= minimumHintHeight);
    // The add button sits 4 px under the last row or the hint, and its height is clipped to the
    // group's bottom.
    addSpanButton.setBounds (box (gx, y + 4, juce::jmin (gw, 160), juce::jmin (22, group.getBottom() - y - 4)));
}

// c is the group's height without 32 px for the title strip and the bottom edge. The guide editor
// gets half of c, at most 64, and the table gets the rest after a 4 px gap. A 200 px group gives c
// = 168, an editor of 64 and a table of 100.
void MelvaneEditor::BounceView::layOutSummary (juce::Rectangle<int> group)
{
    const int c = juce::jmax (0, group.getHeight() - 32);
    const int x = group.getX() + margin, w = group.getWidth() - 2 * margin;
    const int editorHeight = juce::jmin (c / 2, 64);
    summaryEditor.setBounds (box (x, group.getY() + titleHeight, w, editorHeight));
    const int tableGap = juce::jmin (4, c - editorHeight);
    summaryTable.setBounds (box (x, summaryEditor.getBottom() + tableGap, w, c - editorHeight - tableGap));
    // The write button sits in the title strip at the top right, a third of the group's width and
    // at most 150 px.
    writeGuideButton.setBounds (box (group.getRight() - margin - juce::jmin (group.getWidth() / 3, 150), group.getY() + 3,
                                     juce::jmin (group.getWidth() / 3, 150), 20));
}
