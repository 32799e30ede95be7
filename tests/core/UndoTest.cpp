#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"
#include "tests/TestEnvironment.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** A millisecond counter the test sets by hand; the real one comes back
        at the end. */
    struct ManualClock
    {
        uint32_t now = 0;
        ManualClock()  { platform::setMillisecondCounterSource ([this] { return now; }); }
        ~ManualClock() { platform::setMillisecondCounterSource ({}); }
    };

    std::vector<juce::String> labels (const MelvaneProcessor& p)
    {
        std::vector<juce::String> result;
        for (const auto& step : p.undoHistory.all())
            result.push_back (step.label);
        return result;
    }

    /** True when another thread cannot take the lock right now. */
    bool lockedForOtherThreads (platform::CriticalSection& section)
    {
        bool taken = false;
        std::thread other ([&] {
            taken = section.tryEnter();
            if (taken)
                section.exit();
        });
        other.join();
        return ! taken;
    }

    ScoreNote note (int pitch, int start, int part = 0)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = 240;
        n.part = part;
        return n;
    }
}

TEST (Undo, SeventeenPushesKeepTheNewestSixteen)
{
    ManualClock clock;
    MelvaneProcessor p;
    for (int i = 0; i < 17; ++i)
    {
        clock.now = static_cast<uint32_t> (i * 5000);
        EXPECT_TRUE (p.pushUndoStep ("paso " + juce::String (i)));
    }
    const auto kept = labels (p);
    ASSERT_EQ (kept.size(), 16u);
    EXPECT_EQ (kept.front(), "paso 1"); // the first label pushed is gone
    EXPECT_EQ (kept.back(), "paso 16");
    EXPECT_EQ (p.undoHistory.bytes(), 16u * undoFixedBytes);
}

TEST (Undo, RepeatedLabelMergesWithinTheWindowMeasuredFromTheRecordedStep)
{
    struct Case { const char* what; std::vector<uint32_t> times; bool coalesce; std::vector<bool> recorded; };
    const uint32_t nearWrap = 0xFFFFFF00u; // 256 ms before the counter wraps to 0
    const Case cases[] = {
        { "0, 500, 1000 ms merged",     { 0, 500, 1000 }, true,  { true, false, true } },
        { "0, 500, 1000 ms not merged", { 0, 500, 1000 }, false, { true, true, true } },
        { "899 merges, 900 does not",   { 100, 999, 1000 }, true, { true, false, true } },
        { "across the counter's wrap",  { nearWrap, nearWrap + 600u, nearWrap + 1000u }, true, { true, false, true } },
    };
    for (const auto& c : cases)
    {
        ManualClock clock;
        MelvaneProcessor p;
        for (size_t i = 0; i < c.times.size(); ++i)
        {
            clock.now = c.times[i];
            EXPECT_EQ (p.pushUndoStep ("tempo", c.coalesce), c.recorded[i]) << c.what << ", push " << i;
        }
    }
}

TEST (Undo, DifferentLabelOrAnUndoInBetweenIsNeverMerged)
{
    ManualClock clock;
    MelvaneProcessor p;
    EXPECT_TRUE (p.pushUndoStep ("tempo", true));
    clock.now = 100;
    EXPECT_TRUE (p.pushUndoStep (juce::String::fromUTF8 ("compás"), true));

    // After an undo the step the run started with is gone; the next change
    // needs a step of its own to be undoable.
    EXPECT_TRUE (p.undo());
    clock.now = 200;
    EXPECT_TRUE (p.pushUndoStep (juce::String::fromUTF8 ("compás"), true));
    EXPECT_EQ (labels (p), (std::vector<juce::String> { "tempo", juce::String::fromUTF8 ("compás") }));

    MelvaneProcessor fresh; // an empty label at time 0 merges into nothing
    clock.now = 0;
    EXPECT_TRUE (fresh.pushUndoStep ({}, true));
}

TEST (Undo, AnOversizedStepStaysAloneInTheHistory)
{
    ManualClock clock;
    MelvaneProcessor p;
    p.pushUndoStep ("a");
    p.pushUndoStep ("b");

    // 24 MiB of estimated size needs (25165824 - 1400) / 24 notes of a list
    // kept as it is (the imported tracks; the generated parts are packed);
    // one more note puts the step over the limit.
    const size_t notes = (maxUndoBytes - undoFixedBytes) / undoBytesPerNote + 1;
    {
        const StateLock lock (p.stateLock);
        p.importedMaterial.resize (1);
        p.importedMaterial[0].notes.assign (notes, note (60, 0, 0));
    }
    EXPECT_TRUE (p.pushUndoStep ("enorme"));
    EXPECT_EQ (labels (p), std::vector<juce::String> { "enorme" });
    EXPECT_EQ (p.undoHistory.bytes(), undoFixedBytes + undoBytesPerNote * notes);
    EXPECT_GT (p.undoHistory.bytes(), maxUndoBytes);

    // A small step afterwards pushes the large one out and stays with nothing else.
    {
        const StateLock lock (p.stateLock);
        p.importedMaterial.clear();
    }
    EXPECT_TRUE (p.pushUndoStep ("c"));
    EXPECT_EQ (labels (p), std::vector<juce::String> { "c" });
    EXPECT_EQ (p.undoHistory.bytes(), undoFixedBytes);
}

TEST (Undo, EmptyHistoryReturnsFalseAndCallsNoHook)
{
    MelvaneProcessor p;
    int calls = 0;
    p.stateRestoredHook = [&] { ++calls; };
    EXPECT_FALSE (p.undo());
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (p.getUndoLabel(), "");
}

TEST (Undo, RestoresTheProjectAndSwitchesTheComparisonOff)
{
    ManualClock clock;
    MelvaneProcessor p;

    Form edited;
    edited.sections.resize (2);
    edited.sections[1].name = "Puente";
    {
        const StateLock lock (p.stateLock);
        p.baseMelody.notes = { note (60, 0), note (62, 480), note (64, 960), note (65, 1440) };
        p.baseMelody.timeNumerator = 3;
        p.style = 9;
        p.parts[11] = { note (72, 0, 11) };
        p.controllerLanes[11] = { { 0, 11, 64, 11 } };
        p.report = "primero";
        p.currentForm = predefinedForm (1);
        p.timeline = buildTimeline (p.currentForm, 100, 4, 4, 480, 0, false);
        p.pieceScales = { 0, 1 };
    }
    const auto before = p.createProjectXml().toXmlString();
    const auto timelineBefore = p.timeline;

    EXPECT_TRUE (p.pushUndoStep (tr ("generación")));
    EXPECT_TRUE (p.pushUndoStep ("estilo"));
    {
        const StateLock lock (p.stateLock);
        p.baseMelody.notes.pop_back();
        p.baseMelody.timeNumerator = 6;
        p.style = 2;
        p.tempo = 60;
        p.structure = edited;
        p.structureApplied = true;
        p.parts[11].clear();
        p.controllerLanes[11].push_back ({ 480, 11, 100, 11 });
        p.report = "segundo";
        p.currentForm = predefinedForm (3);
        p.timeline = buildTimeline (p.currentForm, 60, 6, 8, 480, 2, true);
        p.pieceScales = { 5 };
        p.bounce.bounceLead = 55;
        p.bounce.equilibrio[7] = -4.5;
        p.bounce.rangos[3] = { 40, 80 };
        p.percussionMap[0] = 99;
        p.hasPrevious = true;
        p.showingPrevious = true;
    }

    int calls = 0;
    bool lockHeldInHook = false;
    p.stateRestoredHook = [&] {
        ++calls;
        lockHeldInHook = lockedForOtherThreads (p.stateLock);
    };

    EXPECT_TRUE (p.undo());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (lockHeldInHook);
    EXPECT_FALSE (p.hasPrevious);
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_EQ (p.getUndoLabel(), tr ("generación")); // the label of the step below
    EXPECT_EQ (p.createProjectXml().toXmlString(), before);
    EXPECT_EQ (p.baseMelody.notes.size(), 4u);
    EXPECT_EQ (p.baseMelody.timeNumerator, 3);
    EXPECT_EQ (p.style, 9);
    EXPECT_EQ (p.tempo, 112);
    EXPECT_TRUE (p.structure.sections.empty());
    EXPECT_FALSE (p.structureApplied);
    EXPECT_EQ (p.parts[11].size(), 1u);
    EXPECT_EQ (p.controllerLanes[11].size(), 1u);
    EXPECT_EQ (p.report, "primero");
    EXPECT_EQ (p.currentForm, predefinedForm (1));
    EXPECT_EQ (p.timeline, timelineBefore);
    EXPECT_EQ (p.pieceScales, (std::vector<int32_t> { 0, 1 }));
    EXPECT_EQ (p.bounce, BounceSettings {});
    EXPECT_EQ (p.percussionMap, defaultPercussionMap());

    EXPECT_TRUE (p.undo());
    EXPECT_FALSE (p.undo());
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (p.undoHistory.bytes(), 0u);
}

TEST (Undo, StructureOperationsRecordTheirSteps)
{
    ManualClock clock;
    MelvaneProcessor p;

    // An untouched structure applies the predefined form the tab shows, as one step.
    p.formIndex = 3;
    p.markStructureApplied();
    EXPECT_TRUE (p.structureApplied);
    EXPECT_EQ (p.structure, predefinedForm (3));
    EXPECT_EQ (p.getUndoLabel(), tr ("estructura aplicada"));
    EXPECT_TRUE (p.undo());
    EXPECT_FALSE (p.structureApplied);
    EXPECT_TRUE (p.structure.sections.empty());
    EXPECT_TRUE (p.undoHistory.empty());

    const std::pair<int, int> indexes[] = { { 9, 6 }, { -3, 0 }, { 2, 2 } };
    for (const auto& [index, expected] : indexes)
    {
        p.formIndex = index;
        p.structureApplied = true;
        p.applyPredefinedForm();
        EXPECT_EQ (p.structure, predefinedForm (expected)) << index;
        EXPECT_FALSE (p.structureApplied);
    }
    EXPECT_TRUE (p.undoHistory.empty()); // applying a predefined form records no step

    p.markStructureApplied();
    EXPECT_TRUE (p.structureApplied);
    EXPECT_EQ (p.getUndoLabel(), tr ("estructura aplicada"));

    p.revertToPredefinedForm();
    EXPECT_FALSE (p.structureApplied);
    EXPECT_EQ (p.structure, predefinedForm (2)); // the structure itself stays
    EXPECT_EQ (p.getUndoLabel(), tr ("vuelta a la forma predefinida"));

    EXPECT_TRUE (p.undo());
    EXPECT_TRUE (p.structureApplied);
}

TEST (Undo, PutsBackTheSamplerChoicesOfEveryPartAndItsLevels)
{
    using testing_support::SoundFontWriter;
    SoundFontWriter writer;
    const int sample = writer.addSample ("Sine", SoundFontWriter::sine (440.0, 44100, 4410), 44100, 69, 0, 4400);
    const int instrument = writer.addInstrument ("Sine", { { 0, 127, 0, 127, sample, {} } });
    for (int program = 0; program < 4; ++program)
        writer.addPreset ("Preset " + juce::String (program), 0, program, { instrument });
    const auto bank = writer.writeTo (testing_support::freshFolder ("undo-bank").getChildFile ("four.sf2"));

    ManualClock clock;
    MelvaneProcessor p;
    ASSERT_TRUE (p.sampler.loadBank (bank));
    p.sampler.setPartPreset (3, 2);
    p.sampler.setPartLayer (3, 1, 0.5f);
    p.sampler.setPartArticulation (30, 4);
    p.sampler.setPartGain (12, 0.25f);
    p.sampler.setReverbMix (0.4f);

    ASSERT_TRUE (p.pushUndoStep ("cargar receta"));
    p.sampler.setPartPreset (3, 0);
    p.sampler.setPartLayer (3, -1, 0.0f);
    p.sampler.setPartArticulation (30, 1);
    p.sampler.setPartGain (12, 1.5f);
    p.sampler.setReverbMix (0.9f);
    p.sampler.setMasterGain (0.5f);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.sampler.getPartPreset (3), 2);
    EXPECT_EQ (p.sampler.getPartLayerPreset (3), 1);
    EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (3), 0.5f);
    EXPECT_EQ (p.sampler.getPartArticulation (30), 4);
    EXPECT_FLOAT_EQ (p.sampler.getPartGain (12), 0.25f);
    EXPECT_FLOAT_EQ (p.sampler.getReverbMix(), 0.4f);
    EXPECT_FLOAT_EQ (p.sampler.getMasterGain(), 1.0f);
}

namespace
{
    /** An applied structure of bars bars in sections of 8. */
    Form longStructure (int32_t bars)
    {
        Form form;
        for (int32_t placed = 0; placed < bars; placed += 8)
        {
            Section s;
            s.name = "A";
            s.bars = std::min (8, bars - placed);
            s.dynamicLevel = (placed / 8) % 3;
            form.sections.push_back (s);
        }
        return form;
    }

    /** Every variation of the processor, in order. */
    std::vector<GenerationRecord> variationsOf (MelvaneProcessor& p)
    {
        std::vector<GenerationRecord> all;
        for (int32_t i = 0; i < p.getNumVariations(); ++i)
            all.push_back (p.getVariation (i));
        return all;
    }
}

using UndoOfPieces = generation_kit::GeneratingProcessor;

// A long piece: the history keeps sixteen steps of it under the 24 MiB cap,
// and each undo gives the notes, lanes and report back exactly.
TEST_F (UndoOfPieces, SixteenStepsOfA1536BarPieceAreKeptAndComeBackExactly)
{
    ManualClock clock;
    const generation_kit::ClockAt at (31337);
    {
        const StateLock lock (p.stateLock);
        p.structure = longStructure (1536);
        p.structureApplied = true;
    }
    ASSERT_TRUE (p.generate());
    ASSERT_EQ (p.timeline.totalBars, 1536);
    const auto first = generation_kit::dump (p);
    {
        const generation_kit::ClockAt later (31338);
        ASSERT_TRUE (p.generate()); // a second piece: the history's newest step holds the first
    }
    const auto second = generation_kit::dump (p);
    ASSERT_NE (first, second);
    for (int i = 0; i < 15; ++i)
    {
        clock.now += 5000;
        ASSERT_TRUE (p.pushUndoStep ("paso " + juce::String (i)));
    }
    EXPECT_EQ (p.undoHistory.size(), 16u);
    EXPECT_LE (p.undoHistory.bytes(), maxUndoBytes);

    for (int i = 0; i < 15; ++i)
    {
        {
            const StateLock lock (p.stateLock);
            for (auto& part : p.parts)
                part.clear();
            p.controllerLanes[4].clear();
            p.report = "otro";
        }
        ASSERT_TRUE (p.undo());
        ASSERT_EQ (generation_kit::dump (p), second) << "undo " << i;
    }
    ASSERT_TRUE (p.undo()); // the step the second generation pushed
    EXPECT_EQ (generation_kit::dump (p), first);
}

// A series of variations comes back whole with its undo step: every
// variation's notes, lanes, scores and report, and the active one.
TEST_F (UndoOfPieces, VariationsComeBackWholeAfterAnUndo)
{
    ManualClock clock;
    {
        const generation_kit::ClockAt at (777);
        ASSERT_TRUE (p.generateVariations (4));
    }
    ASSERT_TRUE (p.selectVariation (p.activeVariation == 0 ? 1 : 0));
    {
        // The active variation edited: its list differs from its slot's.
        const StateLock lock (p.stateLock);
        p.parts[0].push_back ({ 61, 0, 120, 70, 0, 2 });
    }
    const auto series = variationsOf (p);
    const auto active = p.activeVariation;
    const auto shown = generation_kit::dump (p);
    ASSERT_EQ (series.size(), 4u);

    clock.now += 5000;
    {
        const generation_kit::ClockAt at (999);
        ASSERT_TRUE (p.generate()); // clears the variations
    }
    EXPECT_EQ (p.getNumVariations(), 0);
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.activeVariation, active);
    EXPECT_EQ (generation_kit::dump (p), shown);
    const auto back = variationsOf (p);
    ASSERT_EQ (back.size(), series.size());
    for (size_t i = 0; i < series.size(); ++i)
        EXPECT_TRUE (back[i] == series[i]) << "variation " << i;
}
