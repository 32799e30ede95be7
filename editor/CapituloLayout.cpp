#include "editor/CapituloView.h"

// The four step groups side by side on a wide window and stacked on a
// narrow one; inside each group, rows of 24 pixels with 4 between them and a
// 70-pixel caption on the left.

namespace
{
    constexpr int rowHeight = 24, rowGap = 4, captionWidth = 70;
    /** The scenes group never shrinks below its title, its header and a row or two for a message. */
    constexpr int minimumScenesHeight = 84;
    /** Below this width the export row's buttons would shrink their text. */
    constexpr int minimumExportRowWidth = 300;

    juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height = rowHeight)
    {
        auto row = area.removeFromTop (juce::jmin (height, area.getHeight()));
        area.removeFromTop (juce::jmin (rowGap, area.getHeight()));
        return row;
    }

    void captionRow (juce::Rectangle<int> row, juce::Component& caption, juce::Component& control)
    {
        caption.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), captionWidth)));
        control.setBounds (row);
    }

    /** A group's content: 10 in from the sides, 22 below its title, 8 above its bottom. */
    juce::Rectangle<int> contentOf (const juce::Rectangle<int>& group)
    {
        auto inside = group.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (22).withTrimmedBottom (8);
        return inside.withSize (juce::jmax (0, inside.getWidth()), juce::jmax (0, inside.getHeight()));
    }

    /** Below this content width the music group stacks its two columns. */
    constexpr int minimumTwoColumnMusicWidth = 440;
    /** The music group's height with its columns side by side, and stacked. */
    constexpr int twoColumnMusicHeight = 132, stackedMusicHeight = 216;

    /** Whether the music group stacks its columns, from the width of its
        content: the group's height and its inner layout both follow this
        one answer, so the height is never chosen for the other layout. */
    bool stacksMusicGroup (int contentWidth) { return contentWidth < minimumTwoColumnMusicWidth; }

    /** The music group's height for a group of this outer width. */
    int musicGroupHeight (int groupWidth)
    {
        return stacksMusicGroup (contentOf ({ 0, 0, groupWidth, stackedMusicHeight }).getWidth()) ? stackedMusicHeight
                                                                                                 : twoColumnMusicHeight;
    }

    /** Two buttons on one row: the first (width - 4) / 2, then 4, then the rest. */
    void buttonPair (juce::Rectangle<int> row, juce::Component& first, juce::Component& second)
    {
        first.setBounds (row.removeFromLeft ((row.getWidth() - 4) / 2));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
        second.setBounds (row);
    }
}

void CapituloView::resized()
{
    sceneEditor.setBounds (getLocalBounds());

    // Messages grow with their text (a 90-chapter plan, a long export path,
    // the end of a book with its failures): a first layout finds how much
    // each lacks, a second takes it from the scenes table; what still does
    // not fit scrolls in the message's own scroller.
    layOutGroups (0, 0);
    const auto lacking = [] (const juce::Viewport& scroller, const WrappingLabel& label)
    { return juce::jmax (0, label.textHeight (scroller.getWidth()) - scroller.getHeight()); };
    const int analysisExtra = lacking (statusScroller, statusLabel), musicExtra = lacking (musicScroller, musicLabel);
    if (analysisExtra > 0 || musicExtra > 0)
        layOutGroups (analysisExtra, musicExtra);
}

void CapituloView::placeMessage (juce::Viewport& scroller, WrappingLabel& label, juce::Rectangle<int> area)
{
    scroller.setBounds (area);
    const bool scrolls = label.textHeight (area.getWidth()) > area.getHeight();
    const int width = juce::jmax (0, area.getWidth() - (scrolls ? scroller.getScrollBarThickness() : 0));
    label.setBounds (0, 0, width, juce::jmax (area.getHeight(), scrolls ? label.textHeight (width) : 0));
}

void CapituloView::layOutGroups (int extraAnalysisHeight, int extraMusicHeight)
{
    auto area = getLocalBounds().reduced (10);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    const int W = area.getWidth(), H = area.getHeight();

    juce::Rectangle<int> g1, g2, g3, g4;
    if (W < 860)
    {
        const int topHeight = juce::jmin (H / 2, 280), musicHeight = musicGroupHeight (W);
        // What the messages need comes out of the scenes table, which keeps a few rows.
        int spare = juce::jmax (0, H - topHeight - musicHeight - 12 - minimumScenesHeight);
        const int analysisExtra = juce::jmin (extraAnalysisHeight, spare);
        spare -= analysisExtra;
        const int musicExtra = juce::jmin (extraMusicHeight, spare);

        auto top = area.removeFromTop (juce::jmin (H, topHeight + analysisExtra));
        g1 = top.removeFromLeft (W / 2);
        top.removeFromLeft (juce::jmin (8, top.getWidth()));
        g2 = top;
        area.removeFromTop (juce::jmin (6, area.getHeight()));
        g4 = area.removeFromBottom (juce::jmin (area.getHeight(), musicHeight + musicExtra));
        area.removeFromBottom (juce::jmin (6, area.getHeight()));
        g3 = area;
    }
    else
    {
        auto left = area.removeFromLeft (juce::jmin (W / 2, 420));
        area.removeFromLeft (8);
        g1 = left.removeFromTop (juce::jmin (H / 2, bookRowShown() ? 152 : 124));
        left.removeFromTop (juce::jmin (6, left.getHeight()));
        g2 = left;
        const int musicHeight = musicGroupHeight (area.getWidth());
        const int musicExtra = juce::jmin (extraMusicHeight, juce::jmax (0, H - musicHeight - 6 - minimumScenesHeight));
        g4 = area.removeFromBottom (juce::jmin (H, musicHeight + musicExtra));
        area.removeFromBottom (juce::jmin (6, area.getHeight()));
        g3 = area;
    }

    chapterGroup.setBounds (g1);
    analysisGroup.setBounds (g2);
    scenesGroup.setBounds (g3);
    musicGroup.setBounds (g4);
    layOutChapterGroup (contentOf (g1));
    layOutAnalysisGroup (contentOf (g2));
    layOutScenesGroup (contentOf (g3));
    layOutMusicGroup (contentOf (g4));
}

void CapituloView::layOutChapterGroup (juce::Rectangle<int> c)
{
    openButton.setBounds (takeRow (c, 26));
    if (bookRowShown())
    {
        auto row = takeRow (c);
        wholeBookButton.setBounds (row.removeFromRight (juce::jmax (0, juce::jmin ((row.getWidth() - 70) / 3, 130))));
        row.removeFromRight (juce::jmin (4, row.getWidth()));
        captionRow (row, bookChapterLabel, bookChapterBox);
    }
    // Two lines (34), or three where the group has room for them, so that
    // the opening hint is not cut on a narrow window.
    chapterInfoLabel.setBounds (takeRow (c, juce::jlimit (34, 54, c.getHeight() - rowHeight - 2 * rowGap)));
    captionRow (takeRow (c), readingCaption, readingBox);
}

void CapituloView::layOutAnalysisGroup (juce::Rectangle<int> c)
{
    captionRow (takeRow (c), viaCaption, viaBox);
    {
        auto row = takeRow (c);
        modelCaption.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), captionWidth)));
        modelsButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 80)));
        row.removeFromRight (juce::jmin (4, row.getWidth()));
        modelBox.setBounds (row);
    }
    captionRow (takeRow (c), serverCaption, serverEditor);
    captionRow (takeRow (c), keyCaption, keyEditor);
    captionRow (takeRow (c), cutCaption, cutBox);
    buttonPair (takeRow (c, 26), analyseButton, cancelButton);
    buttonPair (takeRow (c, 26), copyPromptButton, pasteReplyButton);
    placeMessage (statusScroller, statusLabel, c);
}

void CapituloView::layOutScenesGroup (juce::Rectangle<int> c)
{
    editScenesButton.setBounds (takeRow (c, 26).removeFromRight (juce::jmin (c.getWidth(), 150)));
    const bool roomForTone = c.getHeight() > 159;
    analysisLabel.setVisible (roomForTone);
    if (roomForTone)
        analysisLabel.setBounds (takeRow (c, 44));
    scenesTable.setBounds (c);
}

void CapituloView::layOutMusicGroup (juce::Rectangle<int> c)
{
    const bool narrow = stacksMusicGroup (c.getWidth());
    auto columnA = narrow ? c : c.removeFromLeft ((c.getWidth() - 12) / 2);
    if (! narrow)
        c.removeFromLeft (12);

    captionRow (takeRow (columnA), recipeCaption, recipeBox);
    captionRow (takeRow (columnA), tonicCaption, tonicBox);
    themesToggle.setBounds (takeRow (columnA, 22));
    const bool splitExportRow = ! narrow && c.getWidth() < minimumExportRowWidth;
    // Too narrow for three on the export row: the audio choice goes below
    // the themes choice, which leaves the music messages their two lines.
    if (splitExportRow)
        withAudioToggle.setBounds (takeRow (columnA, 22));

    auto& buttons = narrow ? columnA : c;
    generateButton.setBounds (takeRow (buttons, 26));
    auto row = takeRow (buttons, 26);
    if (! splitExportRow && row.getWidth() >= minimumExportRowWidth)
    {
        exportButton.setBounds (row.removeFromLeft (row.getWidth() / 3));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
        openFolderButton.setBounds (row.removeFromRight (row.getWidth() / 2));
        row.removeFromRight (juce::jmin (4, row.getWidth()));
        withAudioToggle.setBounds (row);
    }
    else
    {
        buttonPair (row, exportButton, openFolderButton);
        if (! splitExportRow)
            withAudioToggle.setBounds (takeRow (buttons, 22));
    }
    placeMessage (musicScroller, musicLabel, buttons);
}
