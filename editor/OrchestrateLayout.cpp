/*
 * Lays out the listen-and-edit view and keeps it in step with playback. The left column is laid
 * out at its own size inside a scrolling viewport. It holds the sound group, the base group, the
 * generate and variations rows, and the DAW group, stacked from the top. The right side holds the
 * report box above the piano-roll group. Column carves rows from the top of an area without
 * running past its end. timerCallback polls rendering, the bank panel and the transport, and calls
 * resized again whenever the reading line appears or disappears.
 */
#include "editor/OrchestrateView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace
{
    /** Narrowest mix slider worth drawing beside its layer box, px. */
    constexpr int minimumMixWidth = 80;

    /** Rows and gaps taken from the top of an area: never more than is left. */
    struct Column
    {
        juce::Rectangle<int> area;
        // Asking for more than is left returns only what remains, down to zero height, so rows at
        // the end of a short area collapse instead of spilling outside it.
        juce::Rectangle<int> row (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); }
        void gap (int g) { area.removeFromTop (juce::jmin (g, area.getHeight())); }
    };

    /** A group's content: its bounds less 10 left and right, 8 top and
        bottom, and 16 more at the top for the heading. */
    juce::Rectangle<int> contentOf (const juce::GroupComponent& group)
    {
        auto r = group.getBounds().reduced (10, 8);
        r.removeFromTop (juce::jmin (16, r.getHeight()));
        return r;
    }

    void labelAndControl (juce::Rectangle<int> row, juce::Component& label, juce::Component& control)
    {
        // The label takes at most 108 px, then a 4 px gap, and the control takes the rest: a 200
        // px row gives label 108, gap 4, control 88.
        label.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 108)));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
        control.setBounds (row);
    }
}

// lw is the width to lay the column at, already narrowed for a scroll bar when one shows. The rows
// below ask for 603 px of height in all.
void MelvaneEditor::OrchestrateView::layOutLeftColumn (int lw)
{
    leftColumn.setSize (lw, leftColumnHeight);
    Column left { leftColumn.getLocalBounds() };

    soundGroup.setBounds (left.row (298));
    left.gap (6);
    {
        Column c { contentOf (soundGroup) };
        // Both paired rows split at the same half, so the right-hand controls line up down the
        // group.
        const int half = c.area.getWidth() / 2;
        auto r = c.row (14);
        styleLabel.setBounds (r.removeFromLeft (half));
        structureLabel.setBounds (r);
        c.gap (4);
        r = c.row (26);
        styleBox.setBounds (r.removeFromLeft (half));
        structureBox.setBounds (r.withTrimmedLeft (8));
        c.gap (4);
        r = c.row (24);
        fullOrchestraToggle.setBounds (r.removeFromLeft (half));
        textureBox.setBounds (r.withTrimmedLeft (6));
        c.gap (4);
        autoInstrumentsToggle.setBounds (c.row (24));
        c.gap (4);
        r = c.row (24);
        learnStyleToggle.setBounds (r.removeFromLeft (half));
        reuseMultitrackToggle.setBounds (r.withTrimmedLeft (5));
        c.gap (4);
        r = c.row (22);
        forgetStyleButton.setBounds (r.removeFromRight (juce::jmin (r.getWidth(), 118)));
        learnedNotesLabel.setBounds (r.withTrimmedRight (6));
        c.gap (4);
        labelAndControl (c.row (24), articulationLabel, articulationBox);
        // Each pair gets a 4 px gap and then a 24 px label-and-control row, in this order.
        const std::pair<juce::Label*, juce::Slider*> sliders[] =
            { { &reverbLabel, &reverbSlider }, { &volumeLabel, &volumeSlider }, { &releaseLabel, &releaseSlider } };
        for (const auto& [label, slider] : sliders)
        {
            c.gap (4);
            labelAndControl (c.row (24), *label, *slider);
        }
    }

    baseGroup.setBounds (left.row (117));
    left.gap (6);
    {
        Column c { contentOf (baseGroup) };
        const int cw = c.area.getWidth();
        auto r = c.row (28);
        // Import takes 48% of the content width and capture takes the rest after a 5 px gap: cw
        // 260 gives 124, gap 5, then 131.
        importButton.setBounds (r.removeFromLeft (juce::jmin (cw, (int) (0.48 * cw))));
        r.removeFromLeft (juce::jmin (5, r.getWidth()));
        captureButton.setBounds (r);
        c.gap (5);
        labelAndControl (c.row (24), midiInputLabel, midiInputBox);
        c.gap (4);
        editBaseToggle.setBounds (c.row (24));
    }

    {
        auto r = left.row (30);
        // Split from the column width lw, not the group content, so the two buttons span the whole
        // column with a 4 px gap: lw 300 gives two of 148.
        const int w = (lw - 4) / 2;
        generateButton.setBounds (r.removeFromLeft (w));
        playOrchestraButton.setBounds (r.withTrimmedLeft (4).withWidth (w));
        left.gap (5);
        r = left.row (26);
        variationsButton.setBounds (r.removeFromRight (juce::jmin (lw, 132)));
        variationsBox.setBounds (r.withTrimmedRight (5));
        left.gap (8);
    }

    dawGroup.setBounds (left.row (107));
    {
        Column c { contentOf (dawGroup) };
        const int cw = c.area.getWidth();
        dragAllButton.setBounds (c.row (28));
        c.gap (1);
        // The tempo label and the render bar share one 14 px row and are placed on top of each
        // other.
        const auto tempoRow = c.row (14);
        cubaseTempoLabel.setBounds (tempoRow);
        renderBar.setBounds (tempoRow);
        c.gap (4);
        auto r = c.row (28);
        // Three buttons of (cw - 8) / 3 with 4 px gaps. r already starts after the first button,
        // so the third is trimmed by 8 + w. For cw 240, w is 77 and the buttons start at 0, 81 and
        // 162.
        const int w = (cw - 8) / 3;
        stemsButton.setBounds (r.removeFromLeft (w));
        reaperButton.setBounds (r.withTrimmedLeft (4).removeFromLeft (w));
        wavButton.setBounds (r.withTrimmedLeft (8 + w).removeFromLeft (w));
    }
}

void MelvaneEditor::OrchestrateView::resized()
{
    auto area = getLocalBounds().reduced (10);
    // 46% of the width, held between 240 and 300 but never wider than the area: 800 gives 300, 500
    // gives 240, 200 gives 200.
    const int lw = juce::jmin (area.getWidth(), juce::jlimit (240, 300, 46 * area.getWidth() / 100));
    auto leftArea = area.removeFromLeft (lw);
    area.removeFromLeft (juce::jmin (8, area.getWidth()));
    Column right { area };

    statusLabel.setBounds (leftArea.removeFromBottom (juce::jmin (statusHeightFor (lw), leftArea.getHeight())));
    leftArea.removeFromBottom (juce::jmin (2, leftArea.getHeight()));
    leftViewport.setBounds (leftArea);
    // When the column is taller than the viewport, it is laid out narrower by the scroll bar and 2
    // px, so the column and the bar fit side by side within lw.
    const bool scrolls = leftArea.getHeight() < leftColumnHeight;
    layOutLeftColumn (scrolls ? juce::jmax (0, lw - leftViewport.getScrollBarThickness() - 2) : lw);
    // This overrides the height set in layOutLeftColumn, so the column at least fills the viewport
    // when nothing scrolls.
    leftColumn.setSize (leftColumn.getWidth(), juce::jmax (leftColumnHeight, leftArea.getHeight()));

    reportGroup.setBounds (right.row (juce::jmin (right.area.getHeight(), 132)));
    reportEditor.setBounds (contentOf (reportGroup));
    right.gap (6);
    rollGroup.setBounds (right.area);
    {
        Column c { contentOf (rollGroup) };
        const int cw = c.area.getWidth();
        const int third = cw / 3;
        auto r = c.row (14);
        // The content's left edge; the mix slider is placed from it further down.
        const int x0 = r.getX();
        partLabel.setBounds (r.removeFromLeft (third));
        r.removeFromLeft (juce::jmin (4, r.getWidth()));
        instrumentLabel.setBounds (r.removeFromLeft (juce::jmin (r.getWidth(), third)));
        noteLengthLabel.setBounds (r);
        c.gap (4);
        r = c.row (26);
        // The boxes take the x and width of the labels above them, so each stands under its
        // heading.
        partBox.setBounds (partLabel.getX(), r.getY(), partLabel.getWidth(), r.getHeight());
        instrumentBox.setBounds (instrumentLabel.getX(), r.getY(), instrumentLabel.getWidth(), r.getHeight());
        noteLengthBox.setBounds (noteLengthLabel.getX() + 4, r.getY(), juce::jmax (0, noteLengthLabel.getWidth() - 4), r.getHeight());
        c.gap (5);

        r = c.row (24);
        bankLabel.setBounds (r.removeFromLeft (juce::jmin (cw, 108)));
        r.removeFromLeft (juce::jmin (4, r.getWidth()));
        // The width left for the bank button after the label and gap; the layer row sizes itself
        // from it.
        const int bw = r.getWidth();
        bankButton.setBounds (r);
        // The download bar takes the bank button's place at 10 px high and centred.
        // refreshBankPanel shows one or the other while a download runs.
        downloadBar.setBounds (r.withSizeKeepingCentre (bw, 10));
        if (downloadButton.isVisible())
        {
            c.gap (4);
            downloadButton.setBounds (c.row (24).withTrimmedLeft (juce::jmin (cw, 112)));
        }
        c.gap (4);
        r = c.row (24);
        layerLabel.setBounds (r.withWidth (juce::jmin (cw, 108)));
        // bw minus the 110 px layer box and a gap of up to 6, floored at 0. bw 300 gives 184. bw
        // 100 gives 100 - 110 + 10 = 0.
        int mixWidth = juce::jmax (0, bw - 110 - juce::jmin (bw - 110, 6));
        if (mixWidth >= minimumMixWidth)
        {
            layerBox.setBounds (r.removeFromRight (juce::jmin (bw, 110)));
            // It starts 112 + 6 px from the left edge. With bw = cw - 112 it ends at x0 + cw -
            // 110, exactly where the layer box begins.
            layerMixSlider.setBounds (x0 + 112 + juce::jmin (bw - 110, 6), r.getY(), mixWidth, r.getHeight());
        }
        else
        {
            // Too narrow for the layer and its mix side by side: the mix
            // takes the row below, as wide as the bank button.
            layerBox.setBounds (bankButton.getX(), r.getY(), bw, r.getHeight());
            c.gap (4);
            mixWidth = bw;
            layerMixSlider.setBounds (c.row (24).withX (bankButton.getX()).withWidth (bw));
        }
        // A narrow window leaves no room for the value box; the value then
        // shows in a bubble while dragging.
        const auto box = mixWidth >= 46 + 40 ? juce::Slider::TextBoxRight : juce::Slider::NoTextBox;
        // Only a change of position resets the text box, so repeated layouts leave the slider
        // alone.
        if (layerMixSlider.getTextBoxPosition() != box)
            layerMixSlider.setTextBoxStyle (box, false, 46, 18);
        c.gap (4);
        // The reading line takes a 36 px row above the roll only while visible; timerCallback lays
        // the view out again when that changes.
        if (readingLabel.isVisible())
        {
            readingLabel.setBounds (c.row (36));
            c.gap (4);
        }
        pianoRoll.setBounds (c.area);
    }
}

void MelvaneEditor::OrchestrateView::timerCallback()
{
    checkRender();
    refreshBankPanel();

    // A paused transport counts as active, so the play button stays lit and the position stays
    // drawn.
    const bool active = processor->transport.playing.load() || processor->transport.paused.load();
    pianoRoll.getPlayButton().setToggleState (active, juce::dontSendNotification);

    // Painted again only when the play position moved: at the window's
    // larger sizes a roll repainted ten times a second keeps a laptop busy.
    const int position = active ? (int) processor->transport.position.load() : -1;
    // A stopped transport gives -1, which differs from any tick, so stopping clears the drawn
    // position once.
    if (position != pianoRoll.playPosition)
    {
        pianoRoll.playPosition = position;
        pianoRoll.repaint();
    }

    juce::String text;
    // The reading text is asked for only when the roll is not editable. It uses the play position
    // while active, otherwise the cursor tick; with no text the line hides.
    if (readingTextProvider && ! pianoRoll.editable)
        text = readingTextProvider (active ? position : pianoRoll.cursorTick);
    if (text != readingLabel.getText())
        readingLabel.setText (text, juce::dontSendNotification);
    // The label's visibility no longer matches its text, so it is flipped and the roll is laid out
    // again to gain or give up the row.
    if (readingLabel.isVisible() == text.isEmpty())
    {
        readingLabel.setVisible (text.isNotEmpty());
        resized();
    }
}
