// What a finished piece sounds like, measured on the file the user gets:
// every style, every texture and several seeds are generated through the
// processor, and each "orquesta.mid" is read back by an outside reader
// (python3-mido, tests/data/orchestra_soundness.py): no note outside its
// part's range, no pitch struck again while it sounds, the chorale's voices
// ordered and free of avoidable outer parallels and of unasked sevenths, its
// closing chord a root-position tonic under the guide's last note, and the
// brass of the style's ensemble sounding in the loud sections.

#include "tests/core/GenerationTestKit.h"
#include "engine/BarMap.h"
#include "engine/Harmony.h"
#include "engine/OrchestrationPlan.h"
#include "engine/Styles.h"

#include <chrono>
#include <cstdio>

namespace
{
    using namespace generation_kit;

    constexpr int32_t firstBrassPart = 4, lastBrassPart = 7;
    const char* const textureNames[] = { "auto", "air", "balanced", "tutti" };

    /** The seed's melody: the C major phrase, the D minor one, or the C major
        phrase an octave down (a guide below its range to be folded). */
    Melody melodyFor (int seed)
    {
        switch (seed % 3)
        {
            case 0: return baseMelody();
            case 1: return dMinorMelody();
            default:
            {
                auto m = baseMelody();
                for (auto& n : m.notes)
                    n.pitch -= 12;
                return m;
            }
        }
    }

    Form shortStructure()
    {
        Form form;
        form.name = "short";
        const struct { const char* name; int32_t bars, keyOffset, level; } rows[] = {
            { "A", 4, 0, 1 }, { "B", 4, 7, 2 }, { "A'", 4, 0, 0 }, { "Coda", 4, 0, 2 } };
        for (const auto& r : rows)
        {
            Section s;
            s.name = r.name;
            s.bars = r.bars;
            s.keyOffset = r.keyOffset;
            s.dynamicLevel = r.level;
            form.sections.push_back (s);
        }
        return form;
    }

    juce::var pair (int a, int b)
    {
        juce::Array<juce::var> v;
        v.add (a);
        v.add (b);
        return v;
    }

    /** What the checker needs to know about one generated file. */
    juce::var describe (const MelvaneProcessor& p, const juce::File& file, const juce::String& label, int32_t style,
                        int32_t texture)
    {
        auto* entry = new juce::DynamicObject();
        juce::var result (entry);
        entry->setProperty ("path", file.getFullPathName());
        entry->setProperty ("label", label);
        entry->setProperty ("style", style);

        Melody melody = p.baseMelody;
        const PieceMetre metre = pieceMetreOf (melody);
        melody.ppq = metre.ppq;
        melody.timeNumerator = metre.numerator;
        melody.timeDenominator = metre.denominator;
        entry->setProperty ("ppq", metre.ppq);

        auto* ranges = new juce::DynamicObject();
        const auto overrides = const_cast<MelvaneProcessor&> (p).copyPartRanges();
        for (int32_t part = 0; part < numOrchestralParts; ++part)
        {
            const auto [a, b] = partNoteRange (part, overrides);
            ranges->setProperty (partDisplayName (part), pair (std::min (a, b), std::max (a, b)));
        }
        entry->setProperty ("ranges", juce::var (ranges));

        juce::Array<juce::var> brass, anyBrass;
        for (const auto part : styleEnsemble (style))
            if (part >= firstBrassPart && part <= lastBrassPart)
                brass.add (partDisplayName (part));
        for (int32_t part = firstBrassPart; part <= lastBrassPart; ++part)
            anyBrass.add (partDisplayName (part));
        entry->setProperty ("brass", brass);
        entry->setProperty ("anyBrass", anyBrass);
        // The thinned and the full texture keep every part; the others choose.
        entry->setProperty ("everyBrass", texture == textureAir || texture == textureTutti);

        juce::Array<juce::var> loud;
        const auto bars = buildBarMap (p.currentForm, metre.ppq, metre.numerator, metre.denominator);
        const auto spans = sectionTickSpans (p.currentForm, bars);
        for (size_t i = 0; i < spans.size(); ++i)
        {
            const auto& s = p.currentForm.sections[i];
            if (! isChamberStyle (style) && s.soloPart < 0 && s.dynamicLevel >= 2)
                loud.add (pair (spans[i].start, spans[i].end));
        }
        entry->setProperty ("loud", loud);

        if (style == 0)
        {
            auto* voices = new juce::DynamicObject();
            voices->setProperty ("soprano", partDisplayName (11));
            voices->setProperty ("alto", partDisplayName (12));
            voices->setProperty ("tenor", partDisplayName (13));
            voices->setProperty ("bass", partDisplayName (14));
            voices->setProperty ("guide", partDisplayName (16));
            entry->setProperty ("chorale", juce::var (voices));

            const auto chords = harmonizeMelody (melody, style, p.keyUsed, p.currentForm);
            entry->setProperty ("chords", chordRows (chords));
            if (! chords.empty())
            {
                const auto t = chordTones (chords.back());
                entry->setProperty ("tonic", t[0]);
                entry->setProperty ("tonicThird", t[1]);
                entry->setProperty ("tonicFifth", t[2]);
            }
        }
        return result;
    }

    juce::String runChecker (const juce::File& manifest)
    {
        juce::ChildProcess process;
        const juce::StringArray command { "/usr/bin/python3",
                                          juce::File (QUILLMERE_TEST_DATA).getChildFile ("orchestra_soundness.py").getFullPathName(),
                                          manifest.getFullPathName() };
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        return output;
    }
}

TEST_F (GeneratingProcessor, EveryStyleAndTextureExportsASoundPiece)
{
    const auto kept = testing_support::freshFolder ("soundness");
    juce::Array<juce::var> files;
    const auto started = std::chrono::steady_clock::now();
    int failures = 0;

    for (int32_t style = 0; style < numStyles; ++style)
        for (int32_t texture = -1; texture <= textureTutti; ++texture)
        {
            // The chorale's rules are checked on more pieces than the rest.
            const int seeds = style == 0 ? 6 : 2;
            for (int seed = 0; seed < seeds; ++seed)
            {
                p.style = style;
                p.textureTarget = texture;
                p.baseMelody = melodyFor (seed + style);
                // The shortest predefined form (fitted to the drawn length, a
                // loud coda), or a structure of four short sections of the
                // user's own (two loud, one calm, one in another key).
                p.formIndex = 0;
                p.structureApplied = seed % 2 == 1;
                p.structure = shortStructure();
                const ClockAt clock (7000 + 97 * style + 13 * (texture + 1) + seed);
                if (! p.generate())
                {
                    ++failures;
                    ADD_FAILURE() << "style " << style << " texture " << texture << " seed " << seed << ": "
                                  << p.generationFailure;
                    continue;
                }
                const auto label = juce::String::formatted ("style %d %s seed %d", style + 1,
                                                            textureNames[texture + 1], seed);
                const auto copy = kept.getChildFile (label.replaceCharacter (' ', '-') + ".mid");
                ASSERT_TRUE (orchestraFile().copyFileTo (copy));
                files.add (describe (p, copy, label, style, texture));
            }
        }
    ASSERT_EQ (failures, 0);

    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("files", files);
    const auto manifestFile = kept.getChildFile ("manifest.json");
    ASSERT_TRUE (manifestFile.replaceWithText (juce::JSON::toString (juce::var (manifest))));

    const auto generated = std::chrono::steady_clock::now();
    const auto output = runChecker (manifestFile);
    const auto seconds = [] (auto from, auto to) { return std::chrono::duration<double> (to - from).count(); };
    std::printf ("[soundness] %d files generated in %.1f s, read back in %.1f s\n", files.size(),
                 seconds (started, generated), seconds (generated, std::chrono::steady_clock::now()));
    const auto result = juce::JSON::parse (output);
    ASSERT_TRUE (result.isObject()) << output;
    const auto figures = result["figures"];
    std::printf ("[soundness] %s\n", juce::JSON::toString (figures, true).toRawUTF8());

    EXPECT_EQ (static_cast<int> (figures["files"]), files.size());
    EXPECT_GT (static_cast<int> (figures["notes"]), 100000);
    EXPECT_GT (static_cast<int> (figures["chorale chords"]), 200);
    EXPECT_GE (static_cast<int> (figures["final chords"]), 6);
    EXPECT_GT (static_cast<int> (figures["loud sections"]), 100);
    for (const char* zero : { "out of range", "overlaps", "chorale disordered", "chorale avoidable parallels",
                              "chorale unasked sevenths", "final chords wrong", "loud sections without brass",
                              "brass parts missing in loud sections" })
        EXPECT_EQ (static_cast<int> (figures[zero]), 0) << zero << ": "
                                                        << juce::JSON::toString (result["problems"], true);
}

