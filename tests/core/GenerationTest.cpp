// Generation, variations and the A/B comparison: the phases of the
// comparison with whole generations coming back, the series' counts, seeds
// and choice, variation switching, and failures that change nothing but the
// undo history.

#include "core/ProjectEncodings.h"
#include "core/ProjectFile.h"
#include "core/StateLock.h"
#include "language/Translation.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/export/MidiReadBack.h"
#include "tests/sampler/EngineTestRig.h"

using namespace generation_kit;

namespace
{
    /** A processor with a bank of 50 presets, so that generations at other
        texture levels leave other sounds. */
    struct Generating : GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            const auto bank = testing_support::sinePresets (50).writeTo (testing_support::freshFolder ("bank").getChildFile ("p.sf2"));
            ASSERT_TRUE (p.sampler.loadBank (bank));
        }

        /** A generation at a fixed clock and texture target. */
        bool generateAt (int64_t clock, int32_t texture)
        {
            const ClockAt at (clock);
            p.textureTarget = texture;
            return p.generate();
        }

        /** The report's variation list, from its heading on. */
        juce::String variationList() const
        {
            return p.report.fromLastOccurrenceOf ("\n\nVariaciones generadas:\n", true, false);
        }
    };
}

TEST_F (Generating, PhasesOfTheComparison)
{
    EXPECT_FALSE (p.toggleAB()); // a fresh project has nothing to compare

    ASSERT_TRUE (generateAt (1111, 0));
    const auto first = p.takeGeneration();
    const auto firstFile = bytesOf (orchestraFile());
    EXPECT_FALSE (p.hasPrevious);
    EXPECT_FALSE (p.toggleAB());

    ASSERT_TRUE (generateAt (2222222, 2));
    const auto second = p.takeGeneration();
    const auto secondFile = bytesOf (orchestraFile());
    // The two generations differ in everything the comparison must carry.
    ASSERT_NE (first.piece.tempo, second.piece.tempo);
    ASSERT_FALSE (first.piece.timeline == second.piece.timeline);
    ASSERT_NE (first.piece.form, second.piece.form);
    ASSERT_NE (first.piece.sounds.presets, second.piece.sounds.presets);
    ASSERT_NE (first.scores, second.scores);
    ASSERT_NE (firstFile, secondFile);

    struct Step { bool showingPrevious; const GenerationRecord& holds; const juce::MemoryBlock& file; };
    const Step steps[] = { { true, first, firstFile }, { false, second, secondFile }, { true, first, firstFile } };
    for (const auto& step : steps)
    {
        ASSERT_TRUE (p.toggleAB());
        EXPECT_TRUE (p.hasPrevious);
        EXPECT_EQ (p.showingPrevious, step.showingPrevious);
        EXPECT_TRUE (p.takeGeneration() == step.holds);
        EXPECT_EQ (bytesOf (orchestraFile()), step.file);
        EXPECT_TRUE (midi_readback::summarise ("midicsv", orchestraFile())
                         .contains (midi_readback::tempoLine (0, step.holds.piece.timeline.sections[0].tempo)));
    }

    // A new generation while the first is shown makes the first the previous one.
    ASSERT_TRUE (generateAt (3333, 1));
    EXPECT_TRUE (p.hasPrevious);
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_TRUE (p.previousGeneration == first);
}

TEST_F (Generating, TooFewNotesRecordNoStep)
{
    p.baseMelody.notes.resize (3);
    EXPECT_FALSE (p.generate());
    EXPECT_FALSE (p.generateVariations (4));
    EXPECT_EQ (p.generationFailure, "Faltan notas (mínimo 4)");
    EXPECT_TRUE (p.undoHistory.empty());
    EXPECT_FALSE (orchestraFile().exists());
}

TEST_F (Generating, SeriesCountsSeedsAndChoice)
{
    // The driver offers every seed to the generation hook first; with -1 it
    // orchestrates as usual.
    std::vector<int32_t> seeds;
    p.generationHook = [&] (int32_t seed) { seeds.push_back (seed); return -1; };

    const std::pair<int32_t, size_t> counts[] = { { 1, 2 }, { 4, 4 }, { 10, 6 } };
    for (const auto& [asked, made] : counts)
    {
        seeds.clear();
        const ClockAt clock ((int64_t { 3 } << 32) + 0xfffff000); // the low 32 bits wrap within the series
        ASSERT_TRUE (p.generateVariations (asked));
        ASSERT_EQ (static_cast<size_t> (p.getNumVariations()), made);
        ASSERT_EQ (seeds.size(), made);
        for (size_t i = 0; i < made; ++i)
            EXPECT_EQ (static_cast<uint32_t> (seeds[i]), 0xfffff000u + static_cast<uint32_t> (i) * 7919u) << i;
    }
    EXPECT_EQ (seeds[1], 3823); // 0xfffff000 + 7919 past 2^32

    // The best overall score is active; the list marks it alone.
    const auto kept = variationsOf (p);
    size_t best = 0;
    for (size_t i = 1; i < kept.size(); ++i)
        if (kept[i].scores.overall > kept[best].scores.overall)
            best = i;
    EXPECT_EQ (p.activeVariation, static_cast<int32_t> (best));
    EXPECT_TRUE (p.takeGeneration().parts == kept[best].parts);
    EXPECT_EQ (p.tempo, kept[best].piece.tempo);
    juce::StringArray lines;
    lines.addLines (variationList().fromFirstOccurrenceOf ("Variaciones generadas:\n", false, false));
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 6);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto quality = static_cast<int> (p.getVariationScores (i) * 100.0 + 0.5);
        const juce::String expected = juce::String (i == static_cast<int> (best) ? "  * " : "    ") + "variacion "
                                    + juce::String (i + 1) + "   calidad " + juce::String (quality) + "%";
        EXPECT_EQ (lines[i], expected);
    }
    EXPECT_EQ (p.getVariationScores (6), 0.0);
    EXPECT_EQ (p.getVariationScores (-1), 0.0);
}

TEST_F (Generating, TiesGoToTheEarliestRun)
{
    // A hook that takes every call and leaves its own score: no orchestration.
    const double overall[] = { 0.4, 0.7, 0.7, 0.2 };
    size_t run = 0;
    p.generationHook = [&] (int32_t) { p.scores.overall = overall[run++ % 4]; return 1; };
    ASSERT_TRUE (p.generateVariations (4));
    EXPECT_EQ (p.activeVariation, 1);
    EXPECT_EQ (p.scores.overall, 0.7);
}

TEST_F (Generating, SelectingVariationsCarriesTheirOwnPiece)
{
    {
        const ClockAt clock (424242);
        ASSERT_TRUE (p.generateVariations (3));
    }
    const auto slots = variationsOf (p);
    const int32_t active = p.activeVariation;
    const int32_t other = active == 0 ? 1 : 0;

    p.selectVariation (other);
    EXPECT_EQ (p.activeVariation, other);
    EXPECT_EQ (p.tempo, slots[static_cast<size_t> (other)].piece.tempo);
    EXPECT_EQ (p.timeline, slots[static_cast<size_t> (other)].piece.timeline);
    EXPECT_TRUE (p.parts == slots[static_cast<size_t> (other)].parts);
    EXPECT_TRUE (midi_readback::summarise ("mido", orchestraFile())
                     .contains (midi_readback::tempoLine (0, slots[static_cast<size_t> (other)].piece.timeline.sections[0].tempo)));
    // The generation left behind took its list into its slot; coming back
    // appends another, so the report lists the variations twice.
    p.selectVariation (active);
    const juce::String heading ("\n\nVariaciones generadas:\n");
    const auto& original = slots[static_cast<size_t> (active)].report;
    EXPECT_FALSE (original.contains (heading));
    EXPECT_TRUE (p.report.startsWith (original + heading));
    EXPECT_EQ (p.report.fromFirstOccurrenceOf (heading, false, false).indexOf (heading),
               p.report.fromFirstOccurrenceOf (heading, false, false).lastIndexOf (heading));
    EXPECT_TRUE (p.report.fromFirstOccurrenceOf (heading, false, false).contains (heading));

    // An invalid index or the active one change nothing.
    const auto now = p.takeGeneration();
    p.selectVariation (3);
    p.selectVariation (-1);
    p.selectVariation (active);
    EXPECT_TRUE (p.takeGeneration() == now);
}

TEST_F (Generating, VariationChosenWhileThePreviousIsShownKeepsBoth)
{
    ASSERT_TRUE (generateAt (777, 0));
    const auto first = p.takeGeneration();
    {
        const ClockAt clock (99999);
        ASSERT_TRUE (p.generateVariations (2));
    }
    const int32_t active = p.activeVariation;
    const int32_t other = 1 - active;
    const auto activeSlot = p.takeGeneration(); // the active variation as shown, list included
    const auto otherSlot = p.getVariation (other);

    ASSERT_TRUE (p.toggleAB());
    EXPECT_TRUE (p.takeGeneration() == first);

    p.selectVariation (other);
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_TRUE (p.hasPrevious);
    EXPECT_TRUE (p.previousGeneration == first);
    EXPECT_TRUE (p.getVariation (active) == activeSlot);
    EXPECT_TRUE (p.parts == otherSlot.parts);

    ASSERT_TRUE (p.toggleAB());
    EXPECT_TRUE (p.takeGeneration() == first);
    ASSERT_TRUE (p.toggleAB());
    EXPECT_TRUE (p.parts == otherSlot.parts);
    p.selectVariation (active);
    EXPECT_TRUE (p.parts == activeSlot.parts);
    EXPECT_EQ (p.tempo, activeSlot.piece.tempo);
}

TEST_F (Generating, FailedRunsChangeNothingButTheUndoHistory)
{
    ASSERT_TRUE (generateAt (1111, 0));
    {
        const ClockAt clock (5555);
        ASSERT_TRUE (p.generateVariations (2));
    }
    ASSERT_TRUE (p.toggleAB());

    const auto current = p.takeGeneration();
    const auto previous = p.previousGeneration;
    const auto swap = p.swapGeneration;
    const auto variations = variationsOf (p);
    const auto active = p.activeVariation;
    const auto document = p.createProjectXml().toXmlString();
    const auto steps = p.undoHistory.size();

    // The output file's name is taken by a folder.
    ASSERT_TRUE (orchestraFile().deleteFile());
    ASSERT_TRUE (orchestraFile().createDirectory());
    const auto unchanged = [&]
    {
        EXPECT_TRUE (p.takeGeneration() == current);
        EXPECT_TRUE (p.previousGeneration == previous);
        EXPECT_TRUE (p.swapGeneration == swap);
        EXPECT_TRUE (variationsOf (p) == variations);
        EXPECT_EQ (p.activeVariation, active);
        EXPECT_TRUE (p.hasPrevious);
        EXPECT_TRUE (p.showingPrevious);
        EXPECT_EQ (p.createProjectXml().toXmlString(), document);
        EXPECT_TRUE (saysTheOrchestraFileIsAFolder (p.generationFailure));
    };

    EXPECT_FALSE (generateAt (8888, 2));
    p.textureTarget = 0;
    unchanged();
    EXPECT_EQ (p.undoHistory.size(), steps + 1);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("generación"));

    {
        const ClockAt clock (6666);
        EXPECT_FALSE (p.generateVariations (3));
    }
    unchanged();
    EXPECT_EQ (p.undoHistory.size(), steps + 2);
    EXPECT_EQ (p.getUndoLabel(), "variaciones");
    orchestraFile().deleteRecursively();
}

TEST_F (Generating, StashForTheBookWorkflow)
{
    p.stashGeneration();
    EXPECT_FALSE (p.hasPrevious); // nothing generated yet
    {
        const ClockAt clock (4444);
        ASSERT_TRUE (p.generateVariations (2));
    }
    const auto current = p.takeGeneration();
    p.stashGeneration();
    EXPECT_TRUE (p.hasPrevious);
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_TRUE (p.previousGeneration == current);
    EXPECT_EQ (p.getNumVariations(), 0);
    EXPECT_TRUE (p.variationParts.empty() && p.variationScores.empty() && p.variationPieces.empty());
    EXPECT_EQ (p.activeVariation, -1);
}

TEST_F (Generating, VariationsSurviveTheProjectDocument)
{
    {
        const ClockAt clock (31337);
        ASSERT_TRUE (p.generateVariations (2));
    }
    const auto document = p.createProjectXml();
    const auto element = document.getChildWithName ("Variacion");
    const auto scores = juce::StringArray::fromTokens (element.getProperty ("score").toString(), ",", {});
    ASSERT_EQ (scores.size(), 9);
    EXPECT_EQ (scores[0], juce::String (p.getVariationScores (0), 6));
    EXPECT_EQ (scores[0].fromFirstOccurrenceOf (".", false, false).length(), 6);

    MelvaneProcessor loaded { MultiSampler::StartupBank::none };
    loaded.restoreFromProjectXml (document);
    ASSERT_EQ (loaded.getNumVariations(), 2);
    EXPECT_EQ (loaded.activeVariation, p.activeVariation);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto saved = p.getVariation (static_cast<int32_t> (i));
        const auto read = loaded.getVariation (static_cast<int32_t> (i));
        EXPECT_EQ (read.report, saved.report);
        EXPECT_NEAR (read.scores.overall, saved.scores.overall, 5e-7);
        EXPECT_NEAR (read.scores.families, saved.scores.families, 5e-7);
        EXPECT_TRUE (read.parts == saved.parts); // articulation codes included
        EXPECT_TRUE (read.controllerLanes == saved.controllerLanes);
        // Each variation plays on its own tempo map, not on the current one.
        EXPECT_EQ (read.piece.tempo, saved.piece.tempo);
        EXPECT_EQ (read.piece.form, saved.piece.form);
        EXPECT_TRUE (read.piece.timeline == saved.piece.timeline);
        EXPECT_EQ (read.piece.timeline.totalBars, totalBars (saved.piece.form));
    }
    ASSERT_NE (p.getVariation (0).piece.tempo, p.getVariation (1).piece.tempo); // the check above can tell them apart
}


// The report's "project size" line measures the document without encoding
// its long lists: the measured size must be the saved text's, byte for byte,
// for a project with variations, articulations, imported tracks and lists of
// every length around the point where the document's lines break.
TEST_F (Generating, TheMeasuredProjectSizeIsTheSavedDocumentsSize)
{
    const auto sizes = [this]
    {
        // Both as saveProjectFile writes them, long texts in their elements.
        const auto written = [this]
        {
            auto xml = p.createProjectXml().createXml();
            packLongTexts (*xml);
            return (int64_t) xml->toString().getNumBytesAsUTF8();
        };
        const auto real = written();
        const SizeOnlyEncoding sizing;
        const auto measured = written();
        return std::array<int64_t, 3> { real, measured + sizing.omittedBytes(), measured };
    };

    ASSERT_TRUE (generateAt (4242, 2));
    ASSERT_TRUE ([this] { const ClockAt at (5150); return p.generateVariations (4); }());
    {
        const StateLock lock (p.stateLock);
        p.parts[0].front().articulation = 2;
        for (int count = 0; count < 16; ++count)
        {
            ImportedTrack track;
            for (int i = 0; i < count; ++i)
                track.notes.push_back ({ 60 + i, i * 240, 200, 90, 0 });
            p.importedMaterial.push_back (track);
        }
        for (int count = 0; count < 16; ++count)
            p.controllerLanes[(size_t) (20 + count)].assign ((size_t) count * 3, ControllerEvent { 0, 11, 64, 20 + count });
    }
    const auto [real, measured, layoutOnly] = sizes();
    EXPECT_EQ (measured, real);
    EXPECT_LT (layoutOnly * 4, real); // the lists were left out, not written
}

// A series run a step at a time with its engine work on a worker thread
// gives exactly what the series run in one call gives: every variation, the
// chosen one, the report, the undo step and the orchestra file.
TEST_F (Generating, AStepwiseSeriesOnAWorkerGivesTheSameVariations)
{
    const auto series = [this] (bool stepwise)
    {
        MelvaneProcessor q { MultiSampler::StartupBank::none };
        q.generationHook = nullptr;
        q.baseMelody = p.baseMelody;
        q.style = 7;
        const ClockAt at (20260);
        bool ok = false;
        int steps = 0;
        if (stepwise)
        {
            EXPECT_TRUE (q.startVariations (4, true));
            EXPECT_TRUE (q.variationsRunning());
            EXPECT_FALSE (q.startVariations (4, true)); // one series at a time
            while (q.continueVariations (false))
            {
                ++steps;
                juce::Thread::sleep (1);
            }
            ok = q.lastVariationsResult;
            EXPECT_FALSE (q.variationsRunning());
        }
        else
        {
            ok = q.generateVariations (4);
        }
        std::vector<juce::String> texts;
        for (int i = 0; i < q.getNumVariations(); ++i)
        {
            const auto v = q.getVariation (i);
            texts.push_back (dump (v.parts, v.controllerLanes, v.report));
        }
        texts.push_back (dump (q));
        texts.push_back (juce::String (q.activeVariation) + " " + q.getUndoLabel());
        juce::MemoryBlock file;
        q.lastOrchestraMidiPath.loadFileAsData (file);
        texts.push_back (juce::String::toHexString (file.getData(), (int) file.getSize()));
        return std::make_tuple (ok, texts, steps);
    };
    const auto [wholeOk, whole, noSteps] = series (false);
    const auto [stepOk, stepwise, steps] = series (true);
    ASSERT_TRUE (wholeOk);
    ASSERT_TRUE (stepOk);
    EXPECT_EQ (whole.size(), 4u + 3u);
    EXPECT_TRUE (whole == stepwise);
    EXPECT_GT (steps, 0); // the series went on between calls
}

// An operation that moves generations while a series runs on its worker
// finds the series finished first: an undo takes back exactly the series.
TEST_F (Generating, AnUndoDuringASeriesTakesBackTheWholeSeries)
{
    ASSERT_TRUE (generateAt (4242, 2));
    const auto before = dump (p);
    {
        const ClockAt at (5150);
        ASSERT_TRUE (p.startVariations (4, true));
    }
    ASSERT_TRUE (p.variationsRunning());
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (p.variationsRunning());
    EXPECT_EQ (p.getNumVariations(), 0);
    EXPECT_EQ (dump (p), before);
    EXPECT_EQ (p.getUndoLabel(), tr ("generación"));
}
