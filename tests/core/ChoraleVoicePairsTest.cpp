// The chorale's voice leading as the exported file holds it: pieces in D
// minor whose middle section moves to E and comes home, over several seeds,
// every texture, full orchestra and the style's ensemble, read back by
// python3-mido (tests/data/chorale_voice_pairs.py). No two of the four
// voices move in parallel fifths or octaves, section seams included, where
// a voicing of the chord under the same soprano avoids them all: the
// tests' own melodies, and the melody and form the generation bench
// orchestrates, whose home-key section opens with the soprano low under a
// high close in E minor.

#include "bench/BenchSupport.h"
#include "tests/core/GenerationTestKit.h"
#include "engine/BarMap.h"
#include "engine/Harmony.h"
#include "engine/OrchestrationPlan.h"
#include "engine/PartTable.h"
#include "engine/Styles.h"

#include <cstdio>
#include <functional>

namespace
{
    using namespace generation_kit;

    /** The sixteen-note C major phrase a tone up. */
    Melody dMajorMelody()
    {
        auto m = baseMelody();
        for (auto& n : m.notes)
            n.pitch += 2;
        return m;
    }

    juce::var chorale (const MelvaneProcessor& p, const juce::File& file, const juce::String& label)
    {
        auto* entry = new juce::DynamicObject();
        juce::var result (entry);
        entry->setProperty ("path", file.getFullPathName());
        entry->setProperty ("label", label);

        auto* voices = new juce::DynamicObject();
        voices->setProperty ("soprano", partDisplayName (11));
        voices->setProperty ("alto", partDisplayName (12));
        voices->setProperty ("tenor", partDisplayName (13));
        voices->setProperty ("bass", partDisplayName (14));
        entry->setProperty ("chorale", juce::var (voices));

        Melody melody = p.baseMelody;
        const PieceMetre metre = pieceMetreOf (melody);
        melody.ppq = metre.ppq;
        melody.timeNumerator = metre.numerator;
        melody.timeDenominator = metre.denominator;
        const auto bars = buildBarMap (p.currentForm, metre.ppq, metre.numerator, metre.denominator);

        juce::Array<juce::var> seams;
        for (const auto& span : sectionTickSpans (p.currentForm, bars))
            seams.add (span.start);
        entry->setProperty ("seams", seams);
        entry->setProperty ("closing", bars.barStart (bars.barCount() - 1));

        entry->setProperty ("chords", chordRows (harmonizeMelody (melody, 0, p.keyUsed, p.currentForm)));
        return result;
    }

    /** Generates the chorale (style 0) with the processor's melody and form
        for every seed, every texture, full orchestra and the ensemble, each
        run's clock fixed to its seed's, and keeps a copy of each exported
        file with its manifest entry (labelled "orchestra|ensemble texture T
        seed S"). */
    void generateChorales (MelvaneProcessor& p, const juce::File& kept, std::initializer_list<int> seeds,
                           const std::function<int64_t (int)>& clockOf, juce::Array<juce::var>& files)
    {
        p.style = 0;
        p.structureApplied = false;
        for (const bool full : { true, false })
            for (int32_t texture = -1; texture <= textureTutti; ++texture)
                for (const int seed : seeds)
                {
                    p.fullOrchestra = full;
                    p.textureTarget = texture;
                    const ClockAt clock (clockOf (seed));
                    ASSERT_TRUE (p.generate()) << p.generationFailure;
                    const auto label = juce::String::formatted ("%s texture %d seed %d", full ? "orchestra" : "ensemble",
                                                                texture, seed);
                    const auto copy = kept.getChildFile (label.replaceCharacter (' ', '-') + ".mid");
                    ASSERT_TRUE (p.lastOrchestraMidiPath.copyFileTo (copy));
                    files.add (chorale (p, copy, label));
                }
    }

    /** The reader's answer for the files (its "figures", "problems" and
        "voicings"), or a fatal failure. */
    void readChorales (const juce::File& kept, const juce::Array<juce::var>& files, juce::var& result)
    {
        auto* manifest = new juce::DynamicObject();
        manifest->setProperty ("files", files);
        const auto manifestFile = kept.getChildFile ("manifest.json");
        ASSERT_TRUE (manifestFile.replaceWithText (juce::JSON::toString (juce::var (manifest))));

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "/usr/bin/python3",
                                                        juce::File (QUILLMERE_TEST_DATA).getChildFile ("chorale_voice_pairs.py").getFullPathName(),
                                                        manifestFile.getFullPathName() },
                                    juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        result = juce::JSON::parse (output);
        ASSERT_TRUE (result.isObject()) << output;
        std::printf ("[chorale pairs] %s\n", juce::JSON::toString (result["figures"], true).toRawUTF8());
    }

    void expectNoAvoidableParallels (const juce::var& result)
    {
        for (const char* pair : { "S-A", "S-T", "S-B", "A-T", "A-B", "T-B" })
            EXPECT_EQ (static_cast<int> (result["figures"]["avoidable"][pair]), 0)
                << pair << ": " << juce::JSON::toString (result["problems"], true);
    }
}

TEST_F (GeneratingProcessor, ChoraleVoicesMoveWithoutAvoidableParallelsAcrossSectionSeams)
{
    const auto kept = testing_support::freshFolder ("chorale-pairs");
    juce::Array<juce::var> files;
    // Every predefined form with a section a tone up that comes home.
    const int32_t forms[] = { 0, 2, 3, 4, 5, 6 };
    for (int seed = 1; seed <= 8; ++seed)
    {
        p.formIndex = forms[(size_t) seed % std::size (forms)];
        p.baseMelody = seed % 2 == 1 ? dMinorMelody() : dMajorMelody();
        ASSERT_NO_FATAL_FAILURE (generateChorales (p, kept, { seed }, [] (int s) { return 1000 + 7 * s; }, files));
    }

    juce::var result;
    ASSERT_NO_FATAL_FAILURE (readChorales (kept, files, result));
    const auto figures = result["figures"];
    EXPECT_EQ (static_cast<int> (figures["files"]), 64);
    EXPECT_GT (static_cast<int> (figures["chords"]), 64 * 10);
    EXPECT_GT (static_cast<int> (figures["seam chords"]), 64);
    expectNoAvoidableParallels (result);
}

TEST_F (GeneratingProcessor, ChoraleOfTheBenchMelodyComesHomeWithoutAvoidableParallels)
{
    // generate_bench's melody and form, its seed the run's clock: seed 11,
    // style "1 Coral Bach", tutti is in D minor, in E from bar 12, E minor
    // from bar 18 and home in D minor at bar 24.
    const auto kept = testing_support::freshFolder ("chorale-bench");
    p.baseMelody = bench::fixedMelody();
    p.formIndex = MelvaneProcessor (MultiSampler::StartupBank::none).formIndex;
    juce::Array<juce::var> files;
    ASSERT_NO_FATAL_FAILURE (generateChorales (p, kept, { 9, 11, 17 }, [] (int s) { return s; }, files));

    // The voices of seed 11 tutti, full orchestra, as the file holds them:
    // at 23:1 B4 B3 G3 E3 (the soprano rising to D5 at 23:3 over them), and
    // at 24:1, where the key comes home, the soprano drops to D4.
    const auto label = juce::String ("orchestra texture 2 seed 11");
    const int32_t homecoming = 23 * 1920;
    bool watched = false;
    for (auto& entry : files)
        if (entry["label"].toString() == label)
        {
            EXPECT_TRUE (entry["seams"].getArray()->contains (homecoming)) << juce::JSON::toString (entry["seams"]);
            entry.getDynamicObject()->setProperty ("watch", juce::Array<juce::var> { homecoming - 1920, homecoming });
            watched = true;
        }
    ASSERT_TRUE (watched);

    juce::var result;
    ASSERT_NO_FATAL_FAILURE (readChorales (kept, files, result));
    const auto figures = result["figures"];
    EXPECT_EQ (static_cast<int> (figures["files"]), 24);
    EXPECT_GT (static_cast<int> (figures["seam chords"]), 24);
    const auto heard = result["voicings"][label.toRawUTF8()];
    ASSERT_EQ (heard.size(), 2) << juce::JSON::toString (result["voicings"]);
    EXPECT_TRUE (heard[0].toString().endsWith ("-> B4/B3/G3/E3")) << heard[0].toString();
    EXPECT_TRUE (heard[1].toString().startsWith ("D5/B3/G3/E3 -> D4/")) << heard[1].toString();
    EXPECT_NE (heard[1].toString(), "D5/B3/G3/E3 -> D4/A3/F3/D3") << "alto and bass in parallel fifths";
    expectNoAvoidableParallels (result);
}
