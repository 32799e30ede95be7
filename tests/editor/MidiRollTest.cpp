/*
 * Tests the piano-roll component by sending it synthetic mouse, wheel and key events, then reading
 * its public state. Most behaviours are table cases of a name, a run step and a check step, each
 * applied to a fresh 652 x 444 roll, so no case sees another's notes, zoom or callbacks. showNotes
 * puts the roll in view mode, where keys are ignored, and editNotes in edit mode. When the owner
 * sets applyEdit, each edit passes through it and the list it returns is what the roll shows. The
 * separate tests cover the drag threshold, that round-trip through the owner and the spacing of
 * the ruler's bar numbers.
 */
#include "editor/MidiRoll.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

using editor_kit::mouseAt;
using editor_kit::pressAndRelease;

namespace
{
    // Builds a note at velocity 90, leaving ScoreNote's other members at their defaults.
    ScoreNote note (int pitch, int start, int length)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = 90;
        return n;
    }

    // A roll 652 x 444: the grid is 600 x 400 from (52, 44).
    constexpr int gridLeft = 52, gridTop = 44, gridW = 600;

    // One table case: run drives the roll and check asserts on it, both on the same roll.
    struct RollCase
    {
        const char* name;
        std::function<void (MidiRoll&)> run;
        std::function<void (MidiRoll&)> check;
    };
}

TEST (MidiRoll, BehavesAsDocumented)
{
    const RollCase cases[] =
    {
        { "a note to tick 9600 sets the length; an empty list has four bars",
          [] (MidiRoll& r) { r.showNotes ({ note (60, 0, 9600) }, 480, 4); },
          [] (MidiRoll& r)
          {
              // A note ending at tick 9600 sets the length; with no notes the length falls back to
              // four bars, 7680 = 4 x 4 x 480.
              EXPECT_EQ (r.totalTicks(), 9600);
              r.showNotes ({}, 480, 4);
              EXPECT_EQ (r.totalTicks(), 7680);
          } },
        { "a click at the top row creates a note at the window's top, at least 120 ticks, from tick 0",
          [] (MidiRoll& r)
          {
              r.editNotes ({}, 480, 4);
              // A requested length of 60 is below the 120-tick minimum, so the created note gets
              // 120.
              r.newNoteLength = 60;
              // Two pixels below the grid's top is the default window's highest row, pitch 72, and
              // five pixels from its left edge snaps to tick 0.
              pressAndRelease (r, { gridLeft + 5, gridTop + 2 });
          },
          [] (MidiRoll& r)
          {
              ASSERT_EQ (r.shownNotes().size(), 1u);
              const auto& n = r.shownNotes()[0];
              EXPECT_EQ (n.pitch, 72);
              EXPECT_EQ (n.start, 0);
              EXPECT_EQ (n.length, 120);
              EXPECT_EQ (n.velocity, 90);
              EXPECT_EQ (n.part, 0);
              EXPECT_EQ (r.selectedNote, 0);
          } },
        { "a created note is never above 96",
          [] (MidiRoll& r)
          {
              r.editNotes ({}, 480, 4);
              // A window of 100..112 lies wholly above 96, so a click in its top row is clamped to
              // 96.
              r.lowPitch = 100;
              r.highPitch = 112;
              // x 300 is halfway across the 600-pixel grid, so halfway through 7680 ticks: 3840,
              // already on the 120-tick sixteenth grid.
              pressAndRelease (r, { gridLeft + 300, gridTop + 2 });
          },
          [] (MidiRoll& r)
          {
              ASSERT_EQ (r.shownNotes().size(), 1u);
              EXPECT_EQ (r.shownNotes()[0].pitch, 96);
              EXPECT_EQ (r.shownNotes()[0].start, 3840); // the middle of 7680 ticks, on the sixteenth grid
          } },
        { "right-click on a note deletes it and clears the selection; on empty space nothing",
          [] (MidiRoll& r)
          {
              r.editNotes ({ note (66, 0, 1920), note (64, 3840, 480) }, 480, 4);
              // The selection is on the other note, yet deleting the first must still clear it.
              r.selectedNote = 1;
              const auto b = r.noteBounds (r.shownNotes()[0], r.totalTicks());
              pressAndRelease (r, b.getCentre().toInt(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
              // Near the grid's bottom right no note lies, so this right-click deletes nothing.
              pressAndRelease (r, { gridLeft + 550, gridTop + 380 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
          },
          [] (MidiRoll& r)
          {
              ASSERT_EQ (r.shownNotes().size(), 1u);
              EXPECT_EQ (r.shownNotes()[0].pitch, 64);
              EXPECT_EQ (r.selectedNote, -1);
          } },
        { "Shift-up from 95 stops at 96; left from tick 60 stops at 0",
          [] (MidiRoll& r)
          {
              r.editNotes ({ note (95, 60, 480) }, 480, 4);
              r.selectedNote = 0;
              // Shift-up from 95 and left from tick 60 both run into the limits, 96 and 0; a key
              // the roll does not use returns false.
              EXPECT_TRUE (r.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
              EXPECT_TRUE (r.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
              EXPECT_FALSE (r.keyPressed (juce::KeyPress ('a')));
          },
          [] (MidiRoll& r)
          {
              EXPECT_EQ (r.shownNotes()[0].pitch, 96);
              EXPECT_EQ (r.shownNotes()[0].start, 0);
          } },
        { "keys do nothing in view mode",
          [] (MidiRoll& r)
          {
              // showNotes means view mode, so the arrow key is not consumed and the pitch stays.
              r.showNotes ({ note (60, 0, 480) }, 480, 4);
              r.selectedNote = 0;
              EXPECT_FALSE (r.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
          },
          [] (MidiRoll& r) { EXPECT_EQ (r.shownNotes()[0].pitch, 60); } },
        { "Ctrl-wheel in on a 480-tick view keeps 480; out past the length shows the whole piece",
          [] (MidiRoll& r)
          {
              r.showNotes ({ note (60, 0, 9600) }, 480, 4);
              r.visibleTicks = 480;
              r.scrollTick = 960;
              // Ctrl turns the wheel into zoom around the grid's middle; the same delta is used in
              // both directions.
              const juce::MouseWheelDetails in { 0.0f, 0.234375f, false, false, false };
              r.mouseWheelMove (mouseAt (r, { gridLeft + 300, 200 }, juce::ModifierKeys::ctrlModifier), in);
              // A 480-tick view is the narrowest: zooming in further leaves it unchanged.
              EXPECT_EQ (r.visibleTicks, 480);
              const juce::MouseWheelDetails out { 0.0f, -0.234375f, false, false, false };
              r.visibleTicks = 9000;
              r.mouseWheelMove (mouseAt (r, { gridLeft + 300, 200 }, juce::ModifierKeys::ctrlModifier), out);
          },
          [] (MidiRoll& r)
          {
              // Zooming out from 9000 past the 9600-tick length gives 0, the whole-piece view, and
              // scrolls back to tick 0.
              EXPECT_EQ (r.visibleTicks, 0);
              EXPECT_EQ (r.scrollTick, 0);
          } },
        { "dragging 40 px down the keyboard strip from a 12-semitone window on 66 gives 55..77",
          [] (MidiRoll& r)
          {
              r.showNotes ({}, 480, 4);
              // The press at x 20 is on the keyboard strip left of the grid; the drag runs 40
              // pixels down, from y 200 to y 240.
              pressAndRelease (r, { 20, 200 }, {}, { { 20, 240 } });
          },
          [] (MidiRoll& r)
          {
              // From 12 semitones around 66, the window becomes 55..77: 22 semitones wide and
              // still centred on 66, since 55 + 77 = 132 = 2 x 66.
              EXPECT_EQ (r.lowPitch, 55);
              EXPECT_EQ (r.highPitch, 77);
          } },
        { "a click in the ruler sets the cursor on the nearest beat and seeks",
          [] (MidiRoll& r)
          {
              r.showNotes ({}, 480, 4);
              r.onSeek = [&r] (int tick) { r.getProperties().set ("sought", tick); };
              pressAndRelease (r, { gridLeft + 40, 30 }); // 40 / 600 of 7680 = 512 ticks
          },
          [] (MidiRoll& r)
          {
              // 512 ticks rounds to the nearest beat, 480, and the seek callback gets that same
              // tick; seeking is false again after the release.
              EXPECT_EQ (r.cursorTick, 480);
              EXPECT_EQ ((int) r.getProperties()["sought"], 480);
              EXPECT_FALSE (r.seeking);
          } },
        { "a roll narrower than 90 px hides its transport buttons",
          [] (MidiRoll& r) { r.setSize (89, 200); },
          [] (MidiRoll& r)
          {
              // At 89 pixels the play button is hidden, and 90 is the smallest width that shows
              // it.
              EXPECT_FALSE (r.getPlayButton().isVisible());
              r.setSize (90, 200);
              EXPECT_TRUE (r.getPlayButton().isVisible());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiRoll roll;
        // Sized so the grid is 600 x 400 from (52, 44), which matches the constants that the
        // cases' clicks rely on.
        roll.setSize (gridLeft + gridW, 444);
        c.run (roll);
        c.check (roll);
    }
}

TEST (MidiRoll, DragStartsPastSixPixelsAndNeverMovesTheNote)
{
    // 6 pixels of travel stays below the drag threshold and 7 passes it, so filesForDrag is asked
    // only once, for 7.
    for (const int travel : { 6, 7 })
    {
        MidiRoll roll;
        roll.setSize (gridLeft + gridW, 444);
        roll.editNotes ({ note (66, 0, 1920) }, 480, 4);
        int asked = 0;
        // Returning false refuses the drag, so the note must stay where it was and no note may be
        // added.
        roll.filesForDrag = [&asked] (juce::StringArray&) { ++asked; return false; };

        const auto body = roll.noteBounds (roll.shownNotes()[0], roll.totalTicks()).getCentre().toInt();
        pressAndRelease (roll, body, {}, { body + juce::Point<int> (travel, 0) });

        EXPECT_EQ (asked, travel >= 7 ? 1 : 0) << travel;
        EXPECT_EQ (roll.shownNotes()[0].start, 0);
        EXPECT_EQ (roll.shownNotes()[0].pitch, 66);
        EXPECT_EQ (roll.shownNotes().size(), 1u) << "a failed drag creates no note";
    }
}

TEST (MidiRoll, EditsGoThroughTheOwnerAndTheOwnersAnswerIsShown)
{
    MidiRoll roll;
    roll.setSize (gridLeft + gridW, 444);
    roll.editNotes ({ note (60, 0, 480) }, 480, 4);

    std::vector<ScoreNote> ownerList { note (60, 0, 480) };
    int edits = 0, changes = 0;
    // The owner applies each change to its own list and returns that list, which the roll then
    // shows before calling onNotesChanged.
    roll.applyEdit = [&] (const MidiRoll::NoteChange& change) { ++edits; change (ownerList); return ownerList; };
    roll.onNotesChanged = [&] { ++changes; };

    roll.selectedNote = 0;
    // Shift-right moves the note from tick 0 to 1920, one bar of 4 x 480.
    roll.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (ownerList[0].start, 1920);
    EXPECT_EQ (roll.shownNotes(), ownerList);

    // Resizing by the right edge snaps the end to the sixteenth grid, at least 120 ticks long.
    const auto b = roll.noteBounds (roll.shownNotes()[0], roll.totalTicks());
    // One pixel inside the note's right end, which must count as its resize edge.
    const juce::Point<int> edge ((int) b.getRight() - 1, (int) b.getCentreY());
    ASSERT_TRUE (roll.isOnRightEdge ((float) edge.x, (float) edge.y));
    // Dragging the edge to the grid's middle, tick 3840, puts the end there, so the note starting
    // at 1920 becomes 1920 long.
    pressAndRelease (roll, edge, {}, { { gridLeft + gridW / 2, edge.y } });
    EXPECT_EQ (ownerList[0].length, 3840 - 1920);
    EXPECT_EQ (ownerList.size(), 1u) << "a resize creates no note on release";
    // One edit for the move and one for the resize, each followed by one change notice.
    EXPECT_EQ (edits, 2);
    EXPECT_EQ (changes, 2);
}

TEST (MidiRoll, RulerNumbersOfLongPiecesNeverRunTogether)
{
    // 1,536 bars of 4/4: the whole piece, then 48 bars from bar 1000 on, then
    // bars of alternating 2/4 and 7/4 (uneven spacing), at two widths.
    constexpr int bar = 4 * 480, bars = 1536;
    MidiRoll roll;
    // A single note in the last bar makes the piece 1536 bars long.
    roll.showNotes ({ note (60, (bars - 1) * bar, bar) }, 480, 4);

    std::vector<int> uneven;
    // Bars alternate 2 and 7 beats of 480, so they start at ticks 0, 960, 4320, 5280 and so on.
    for (int b = 0, tick = 0; b < bars; ++b)
    {
        uneven.push_back (tick);
        tick += (b % 2 == 0 ? 2 : 7) * 480;
    }

    struct View { const char* name; int width, scroll, visible; bool unevenBars; };
    const View views[] = {
        { "whole piece", 652, 0, 0, false },
        { "from bar 1000", 652, 999 * bar, 48 * bar, false },
        { "narrow, from bar 1000", 400, 999 * bar, 48 * bar, false },
        { "uneven bars", 652, 0, 300 * bar, true },
    };
    for (const auto& v : views)
    {
        SCOPED_TRACE (v.name);
        roll.setBarStarts (v.unevenBars ? uneven : std::vector<int> {});
        roll.setSize (v.width, 444);
        roll.scrollTick = v.scroll;
        roll.visibleTicks = v.visible;
        // Each number's area must start at least 3 pixels past the previous number's right end, so
        // adjacent numbers always keep a gap.
        const auto numbers = roll.rulerNumbers();
        ASSERT_GE (numbers.size(), 2u);
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_GE (numbers[i].area.getX(), numbers[i - 1].area.getRight() + 3.0f)
                << numbers[i - 1].bar << " and " << numbers[i].bar << " touch";
        // Scrolled to tick 999 x bar, the first number shown must be bar 1000 or later, which the
        // check treats as bars counted from 1.
        if (v.scroll > 0)
            EXPECT_GE (numbers.front().bar, 1000);
    }
}
