/*
 * Tests how MIDI fed to processBlock while a capture runs becomes the processor's base melody once
 * finishMidiCapture is called. The Capture fixture resets and enables the LearnedStyle singleton
 * and prepares the processor at 48 kHz. It counts calls to learnedStyleChangedHook and starts a
 * capture before each test, so every test begins recording. The block helper turns sample
 * positions into a MidiBuffer. Sample positions become ticks at 50 samples a tick (48000 / 960),
 * and the tick counter carries from one block to the next.
 */
#include "core/MelvaneProcessor.h"
#include "engine/LearnedStyle.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using juce::MidiMessage;

namespace
{
    /** A processor without a bank at 48 kHz, capturing; blocks are fed to
        processBlock with events at given sample positions. */
    struct Capture : ::testing::Test
    {
        static constexpr double rate = 48000.0;
        // At 50 samples a tick, one block spans 655.36 ticks, so a test that reaches later ticks
        // must feed several blocks.
        static constexpr int blockSize = 32768;
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        int hookCalls = 0;

        void SetUp() override
        {
            // LearnedStyle is a process-wide singleton. Resetting it here and in TearDown keeps
            // what one test teaches out of the next test's saveText comparisons.
            LearnedStyle::resetInstance();
            LearnedStyle::instance().setEnabled (true);
            p.prepareToPlay (rate, blockSize);
            // Tests expect this to fire once for a capture that caught notes and never for one
            // that caught none.
            p.learnedStyleChangedHook = [this] { ++hookCalls; };
            p.startMidiCapture (480, 4);
        }

        void TearDown() override { LearnedStyle::resetInstance(); }

        // Each call advances the capture clock by size samples, even with no events. That is how
        // the later tests place ticks past one block.
        void block (const std::vector<std::pair<int, MidiMessage>>& events = {}, int size = blockSize)
        {
            juce::MidiBuffer midi;
            for (const auto& [position, message] : events)
                midi.addEvent (message, position);
            juce::AudioBuffer<float> audio (2, size);
            p.processBlock (audio, midi);
        }

        /** Sample position of a tick at 960 ticks per second (120 bpm, 480 ppq). */
        static int at (int tick) { return tick * 50; }

        static MidiMessage on (int note, int velocity = 100) { return MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
        static MidiMessage off (int note) { return MidiMessage::noteOff (1, note); }
    };
}

TEST_F (Capture, SamplesBecomeTicksAtTwiceThePpqPerSecond)
{
    // 24000 samples / 50 gives tick 480, the note's start.
    block ({ { 24000, on (64, 90) } });
    // Pitch 67 has no open note, so this velocity-0 note-on neither creates nor ends a note. The
    // 64 is left without a note-off.
    block ({ { 0, on (67, 0) } });   // a note-on of velocity 0 is a note-off
    p.finishMidiCapture();

    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    const auto& n = p.baseMelody.notes[0];
    EXPECT_EQ (n.start, 480);
    EXPECT_EQ (n.pitch, 64);
    EXPECT_EQ (n.velocity, 90);
    EXPECT_EQ (n.length, 480); // its note-off never came
    EXPECT_EQ (n.part, 0);
}

TEST_F (Capture, NoteOffsSetTheLatestNoteOfTheirPitch)
{
    // Tracing the events: the off at tick 300 ends the second 60 (started at 100), giving 200. The
    // 62 held from 400 to 410 is raised to 60. The off for 70 matches nothing.
    block ({ { at (0), on (60) }, { at (100), on (60) }, { at (300), off (60) },
             { at (400), on (62) }, { at (410), off (62) }, { at (500), off (70) } });
    p.finishMidiCapture();

    ASSERT_EQ (p.baseMelody.notes.size(), 3u);
    EXPECT_EQ (p.baseMelody.notes[0].length, 480); // the first 60 keeps its default
    EXPECT_EQ (p.baseMelody.notes[1].length, 200);
    EXPECT_EQ (p.baseMelody.notes[2].length, 60);  // 10 ticks held: the shortest length
}

TEST_F (Capture, BarsHoldTheLastNoteEndWithFourAtLeast)
{
    struct Case { int end, bars; };
    // The expected bar counts round the last note's end up to whole bars of 1920 ticks (4 × 480).
    // 9700 is just past five bars, so 6. 7700 is just past four, so 5. 4000 gives 3, which is
    // raised to 4.
    for (const auto& c : { Case { 4000, 4 }, Case { 9700, 6 }, Case { 100, 4 }, Case { 7700, 5 } })
    {
        // Restarting resets the tick counter and drops the previous case's notes.
        p.startMidiCapture (480, 4);
        // Ticks beyond one block: the counter carries the earlier blocks.
        const int endSample = at (c.end);
        block ({ { 0, on (60) } });
        // Each block starts at sample; the block that contains endSample carries the note-off at
        // its offset. For end 4000, endSample is 200000, and the block starting at 196608 puts the
        // off at 3392.
        for (int sample = blockSize; sample <= endSample; sample += blockSize)
            block (sample + blockSize > endSample ? std::vector<std::pair<int, MidiMessage>> { { endSample - sample, off (60) } }
                                                  : std::vector<std::pair<int, MidiMessage>> {});
        // For end 100, endSample is 5000, which is inside the first block, so the loop never runs
        // and no note-off is sent. The note keeps its default 480 and still gives 4 bars.
        if (endSample < blockSize)
            block ({}); // nothing more
        p.finishMidiCapture();
        ASSERT_FALSE (p.baseMelody.notes.empty());
        EXPECT_EQ (p.baseMelody.bars, c.bars) << c.end;
    }
}

TEST_F (Capture, AChordTeachesOnlyItsHighestNote)
{
    // Chord 67-60-64 at once, then 69 and 71: the statistics see 67, 69, 71.
    block ({ { at (0), on (67) }, { at (0), on (60) }, { at (0), on (64) },
             { at (480), on (69) }, { at (960), on (71) }, { at (1440), on (72) } });
    p.finishMidiCapture();

    // The melody keeps all six notes, the chord included; only the taught line is reduced to the
    // top voice.
    EXPECT_EQ (p.baseMelody.notes.size(), 6u);
    EXPECT_EQ (hookCalls, 1);

    // A separate instance taught the top line directly gives the reference text. Fields are pitch,
    // start, length, velocity, part, and lengths are 480 because no note-off came.
    LearnedStyle expected;
    expected.learnFromNotes ({ { 67, 0, 480, 100, 0 }, { 69, 480, 480, 100, 0 }, { 71, 960, 480, 100, 0 },
                               { 72, 1440, 480, 100, 0 } }, 480);
    EXPECT_EQ (LearnedStyle::instance().saveText(), expected.saveText());
}

TEST_F (Capture, NoNotesLeaveAnEmptyMelodyAndNothingLearned)
{
    p.learn = true;
    // A note-off with no open note and a controller change make no notes.
    block ({ { 10, off (60) }, { 20, MidiMessage::controllerEvent (1, 1, 64) } });
    p.finishMidiCapture();
    EXPECT_TRUE (p.baseMelody.notes.empty());
    EXPECT_EQ (p.baseMelody.bars, 0);
    EXPECT_EQ (p.baseMelody.root, -1);
    EXPECT_EQ (hookCalls, 0);
}

TEST_F (Capture, EventsOutsideACaptureAreNotKeptAndAStartDiscardsLeftovers)
{
    // Ends the capture that SetUp started, so the next block is processed while idle.
    p.finishMidiCapture();
    block ({ { 0, on (60) } });               // idle: not captured
    p.startMidiCapture (480, 4);
    block ({ { at (480), on (62) } });
    p.finishMidiCapture();
    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    EXPECT_EQ (p.baseMelody.notes[0].pitch, 62);
    // Without the restart the counter would read 655 ticks from the idle block plus 480.
    EXPECT_EQ (p.baseMelody.notes[0].start, 480); // the counter restarted at the start
}

TEST_F (Capture, StartingOverRecordsTheOldMelodyAsAnUndoStepOnceNotesArrive)
{
    block ({ { 0, on (60) } });
    EXPECT_TRUE (p.finishMidiCapture());
    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    // The count is taken after the first capture, so only steps added by the second take show up
    // below.
    const auto steps = p.undoHistory.size(); // a step already when the capture taught the style
    p.startMidiCapture (480, 4);
    EXPECT_EQ (p.baseMelody.notes.size(), 1u) << "the melody stays while the capture runs";
    EXPECT_EQ (p.undoHistory.size(), steps) << "starting a capture records nothing";
    block ({ { 0, on (64) }, { at (480), on (65) } });
    EXPECT_TRUE (p.finishMidiCapture());
    EXPECT_EQ (p.baseMelody.notes.size(), 2u);
    EXPECT_EQ (p.getUndoLabel(), "melodía base");
    ASSERT_TRUE (p.undo());
    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    EXPECT_EQ (p.baseMelody.notes[0].pitch, 60);
}

TEST_F (Capture, ACaptureThatCatchesNoNoteKeepsTheMelodyAndItsHistory)
{
    block ({ { 0, on (60) }, { at (480), on (62) } });
    ASSERT_TRUE (p.finishMidiCapture());
    // A known label on top makes any extra or lost step visible through getUndoLabel.
    p.pushUndoStep ("antes");
    const auto melodyBefore = p.createProjectXml().toXmlString();
    const auto stepsBefore = p.undoHistory.size();

    // Nothing played; then only a pedal and a stray note-off.
    for (const auto& events : { std::vector<std::pair<int, MidiMessage>> {},
                                std::vector<std::pair<int, MidiMessage>> { { 10, off (60) }, { 20, MidiMessage::controllerEvent (1, 64, 127) } } })
    {
        p.startMidiCapture (480, 4);
        block (events);
        // A take with no note returns false and must leave the melody, the project XML and the
        // undo stack untouched.
        EXPECT_FALSE (p.finishMidiCapture());
        EXPECT_EQ (p.createProjectXml().toXmlString(), melodyBefore);
        EXPECT_EQ (p.undoHistory.size(), stepsBefore);
        EXPECT_EQ (p.getUndoLabel(), "antes");
    }
}

TEST_F (Capture, ANoteOffPublishedAfterTheFinishBeganStillEndsItsNote)
{
    block ({ { at (0), on (65) } });

    // The audio thread has begun a block while capturing, and publishes its
    // note-off only after the message thread has started to finish.
    ASSERT_TRUE (p.captureRing.beginBlock (p.captureOn));
    auto finished = std::async (std::launch::async, [this] { p.finishMidiCapture(); });
    // The 50 ms timeout shows the finish is blocked on the open block rather than already done.
    EXPECT_EQ (finished.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);
    p.captureRing.push (at (100), off (65), rate);
    p.captureRing.endBlock (blockSize, rate);
    finished.get();

    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    // The note-on's block moved the counter 32768 / 50 = 655 ticks, and the off lands 100 ticks
    // into the next one, so the note runs 0 to 755.
    EXPECT_EQ (p.baseMelody.notes[0].length, blockSize / 50 + 100);
}

TEST_F (Capture, AFullRingDropsTheRestOfTheBlock)
{
    std::vector<std::pair<int, MidiMessage>> events;
    for (int i = 0; i < midiCaptureCapacity + 100; ++i)
        events.push_back ({ i % blockSize, on (40 + i % 40) });
    block (events);
    p.finishMidiCapture();
    // Of the capacity + 100 note-ons, the ring keeps one fewer than its capacity, and the rest of
    // the block is dropped.
    EXPECT_EQ (p.baseMelody.notes.size(), (size_t) midiCaptureCapacity - 1);
}

TEST_F (Capture, UndoingACaptureTakesBackWhatItTaught)
{
    p.learn = true;
    block ({ { at (0), on (60) }, { at (480), on (64) }, { at (960), on (67) } });
    p.finishMidiCapture();
    const auto afterFirst = LearnedStyle::instance().saveText();

    // A second take over the first: one undo step, and its lesson with it.
    p.startMidiCapture (480, 4);
    block ({ { at (0), on (72) }, { at (480), on (71) }, { at (960), on (69) }, { at (1440), on (67) } });
    // The second take both replaces the melody and teaches the style in one undo step.
    p.finishMidiCapture();
    ASSERT_NE (LearnedStyle::instance().saveText(), afterFirst);
    EXPECT_EQ (p.getUndoLabel(), "melodía base");

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.baseMelody.notes.size(), 3u);
    // Undo restores the learned statistics as well as the three-note melody.
    EXPECT_EQ (LearnedStyle::instance().saveText(), afterFirst);
}
