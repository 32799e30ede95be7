// The chorale's voice leading as the exported file holds it: pieces in D
// minor whose middle section moves to E and comes home, over several seeds,
// every texture, full orchestra and the style's ensemble, read back by
// python3-mido (tests/data/chorale_voice_pairs.py). No two of the four
// voices move in parallel fifths or octaves, section seams included, where
// a voicing of the chord under the same soprano avoids them all.

#include "tests/core/GenerationTestKit.h"
#include "engine/BarMap.h"
#include "engine/Harmony.h"
#include "engine/OrchestrationPlan.h"
#include "engine/PartTable.h"
#include "engine/Styles.h"

#include <cstdio>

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
}

TEST_F (GeneratingProcessor, ChoraleVoicesMoveWithoutAvoidableParallelsAcrossSectionSeams)
{
    const auto kept = testing_support::freshFolder ("chorale-pairs");
    juce::Array<juce::var> files;
    p.style = 0;
    p.structureApplied = false;
    // Every predefined form with a section a tone up that comes home.
    const int32_t forms[] = { 0, 2, 3, 4, 5, 6 };
    for (const bool full : { true, false })
        for (int32_t texture = -1; texture <= textureTutti; ++texture)
            for (int seed = 1; seed <= 8; ++seed)
            {
                p.fullOrchestra = full;
                p.formIndex = forms[(size_t) seed % std::size (forms)];
                p.baseMelody = seed % 2 == 1 ? dMinorMelody() : dMajorMelody();
                p.textureTarget = texture;
                const ClockAt clock (1000 + 7 * seed);
                ASSERT_TRUE (p.generate()) << p.generationFailure;
                const auto label = juce::String::formatted ("%s texture %d seed %d", full ? "orchestra" : "ensemble",
                                                            texture, seed);
                const auto copy = kept.getChildFile (label.replaceCharacter (' ', '-') + ".mid");
                ASSERT_TRUE (orchestraFile().copyFileTo (copy));
                files.add (chorale (p, copy, label));
            }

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
    const auto result = juce::JSON::parse (output);
    ASSERT_TRUE (result.isObject()) << output;
    const auto figures = result["figures"];
    std::printf ("[chorale pairs] %s\n", juce::JSON::toString (figures, true).toRawUTF8());

    EXPECT_EQ (static_cast<int> (figures["files"]), 64);
    EXPECT_GT (static_cast<int> (figures["chords"]), 64 * 10);
    EXPECT_GT (static_cast<int> (figures["seam chords"]), 64);
    for (const char* pair : { "S-A", "S-T", "S-B", "A-T", "A-B", "T-B" })
        EXPECT_EQ (static_cast<int> (figures["avoidable"][pair]), 0) << pair << ": "
                                                                     << juce::JSON::toString (result["problems"], true);
}
