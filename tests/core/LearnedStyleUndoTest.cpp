#include "core/MelvaneProcessor.h"
#include "engine/LearnedStyle.h"

#include <gtest/gtest.h>
#include "tests/TestEnvironment.h"
#include "tests/engine/EngineFixtures.h"

namespace
{
    std::vector<ScoreNote> risingThirds (int pairs)
    {
        std::vector<ScoreNote> notes;
        for (int i = 0; i <= pairs; ++i)
        {
            ScoreNote n;
            n.pitch = i % 2 == 0 ? 60 : 64;
            n.start = i * 480;
            n.length = 480;
            notes.push_back (n);
        }
        return notes;
    }

    class LearnedStyleUndo : public testing_support::LearnedStyleReset
    {
    };

    /** A one-track MIDI file of quarter notes at 480 ticks per quarter. */
    juce::File writeMelody (const juce::String& name, const std::vector<int>& pitches)
    {
        juce::MidiMessageSequence track;
        for (size_t i = 0; i < pitches.size(); ++i)
        {
            const double start = 480.0 * static_cast<double> (i);
            track.addEvent (juce::MidiMessage::noteOn (1, pitches[i], static_cast<juce::uint8> (90)), start);
            track.addEvent (juce::MidiMessage::noteOff (1, pitches[i]), start + 480.0);
        }
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        static const auto folder = testing_support::freshFolder ("learned-style");
        const auto path = folder.getChildFile (name);
        path.deleteFile();
        juce::FileOutputStream out (path);
        file.writeTo (out);
        return path;
    }
}

TEST_F (LearnedStyleUndo, ForgettingIsAnUndoableStepThatCallsTheHook)
{
    MelvaneProcessor p;
    auto& style = LearnedStyle::instance();
    style.learnFromNotes (risingThirds (50), 480);
    const auto learned = style.saveText();

    int hookCalls = 0;
    p.learnedStyleChangedHook = [&] { ++hookCalls; };
    p.forgetLearnedStyle();

    EXPECT_EQ (style.sampleCount(), 0);
    EXPECT_TRUE (style.isEnabled()) << "forgetting keeps the learning switch";
    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (p.getUndoLabel(), "olvidar tu estilo");

    p.forgetLearnedStyle();   // a second forget right away is its own step, not merged
    EXPECT_EQ (p.undoHistory.size(), 2u);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (style.sampleCount(), 0) << "the second step was taken from already empty statistics";
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (style.saveText(), learned);
    EXPECT_DOUBLE_EQ (style.intervalProbability (60, 4), 1.0) << "restored habits act again";
}

TEST_F (LearnedStyleUndo, UndoTakesBackOnlyWhatItsOwnStepChanged)
{
    // Two plug-in instances share the program's statistics.
    const auto thirds = writeMelody ("thirds.mid", { 60, 64, 60, 64, 60, 64, 60, 64 });
    const auto steps = writeMelody ("steps.mid", { 62, 63, 65, 67, 65, 63, 62, 60, 58 });
    auto& style = LearnedStyle::instance();

    // The statistics each lesson, and both, leave on their own.
    const auto taught = [&] (std::vector<juce::File> files)
    {
        reset();
        MelvaneProcessor learner;
        for (const auto& f : files)
            EXPECT_TRUE (learner.importMidiFile (f));
        const auto text = style.saveText();
        reset();
        return text;
    };
    const auto onlySteps = taught ({ steps });
    const auto onlyThirds = taught ({ thirds });
    const auto both = taught ({ thirds, steps });
    ASSERT_NE (onlySteps, both);

    MelvaneProcessor a, b;
    ASSERT_TRUE (a.importMidiFile (thirds));
    ASSERT_TRUE (b.importMidiFile (steps));
    EXPECT_EQ (style.saveText(), both);

    // A step that changed no statistics leaves them alone.
    ASSERT_TRUE (a.pushUndoStep ("tempo"));
    ASSERT_TRUE (a.undo());
    EXPECT_EQ (style.saveText(), both);

    // Undoing a's import takes back a's lesson only.
    ASSERT_TRUE (a.undo());
    EXPECT_EQ (a.getUndoLabel(), "");
    EXPECT_EQ (style.saveText(), onlySteps);

    // b forgets, a learns again, b undoes its forget: both lessons are there.
    b.forgetLearnedStyle();
    EXPECT_EQ (style.sampleCount(), 0);
    ASSERT_TRUE (a.importMidiFile (thirds));
    ASSERT_TRUE (b.undo());
    EXPECT_EQ (b.getUndoLabel(), "importar MIDI");
    EXPECT_EQ (style.saveText(), both);
    EXPECT_DOUBLE_EQ (style.intervalProbability (60, 4), 1.0) << "restored habits act again";

    // And b's own import goes last, leaving a's.
    ASSERT_TRUE (b.undo());
    EXPECT_EQ (style.saveText(), onlyThirds);
}
