// The orchestration driver through the processor: the seed's tempo and
// length, reproducible output in one process and across two, the style's
// ensemble, imported tracks, the sounds it sets up, the generation hook, and
// failures that leave the project as it was.

#include "engine/BarMap.h"
#include "engine/OrchestrationPasses.h"
#include "engine/OrchestrationPlan.h"
#include "engine/PartInstruments.h"
#include "engine/Styles.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/export/MidiReadBack.h"
#include "tests/sampler/EngineTestRig.h"

#include <cstdlib>
#include <set>

using namespace generation_kit;

namespace
{
    using Driver = GeneratingProcessor;

    /** Parts a style may fill without the full orchestra: its ensemble, the
        guide, the soloists of the form and the percussion. */
    std::set<int32_t> allowedParts (int32_t style, const Form& form)
    {
        // Collects the style's ensemble, part 16 (the guide), every section soloist, and all parts
        // from firstPercussionPart up to numParts.
        std::set<int32_t> allowed;
        for (const auto part : styleEnsemble (style))
            allowed.insert (part);
        allowed.insert (16);
        for (const auto& s : form.sections)
            if (s.soloPart >= 0)
                allowed.insert (s.soloPart);
        for (int32_t p = firstPercussionPart; p < numParts; ++p)
            allowed.insert (p);
        return allowed;
    }

    // Each pitch becomes a 480-tick note at velocity 70, with starts 960 ticks apart. An empty
    // list gives a track with no notes.
    ImportedTrack trackOf (std::initializer_list<int32_t> pitches)
    {
        ImportedTrack track;
        int32_t start = 0;
        for (const auto pitch : pitches)
        {
            track.notes.push_back ({ pitch, start, 480, 70, 0 });
            start += 960;
        }
        return track;
    }

    // The parent test sets this to tell the child process where to write.
    constexpr const char* childOutputVariable = "QUILLMERE_DRIVER_CHILD_OUT";

    /** Seed 1234 in a fresh processor; its dump and MIDI file go into a folder. */
    void writeSeed1234 (const juce::File& folder)
    {
        // The test reads the MIDI file back from folder/Quillmere/orquesta.mid, so the file is
        // written under the given folder while this object lives.
        const DocumentsAt at (folder);
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        // With no hook, orchestrate composes the piece itself instead of handing the seed to the
        // hook.
        p.generationHook = nullptr;
        p.baseMelody = baseMelody();
        p.style = 4;
        p.formIndex = 1;
        ASSERT_TRUE (p.orchestrate (1234));
        // The dump is written without a Unicode header and with "\n" line ends, so it compares
        // byte for byte with dump() in the parent.
        ASSERT_TRUE (folder.getChildFile ("dump.txt").replaceWithText (dump (p), false, false, "\n"));
    }
}

TEST_F (Driver, Seed1234GivesItsTempoAndLength)
{
    ASSERT_TRUE (p.orchestrate (1234));
    EXPECT_TRUE (p.generationFailure.empty());
    EXPECT_EQ (p.tempo, 88);
    EXPECT_EQ (p.currentForm.name, "Sonata 56");
    // The form's own bar count and the timeline's must agree at 108.
    EXPECT_EQ (totalBars (p.currentForm), 108);
    EXPECT_EQ (p.timeline.totalBars, 108);
    EXPECT_EQ (p.keyUsed, 0);
    EXPECT_TRUE (p.pieceScales.empty());

    EXPECT_TRUE (p.report.startsWith ("Estilo: Cine Moderno\nTonalidad base: Do mayor\nForma: Sonata 56\n"
                                      "Tempo indicado: 88 BPM, 108 compases (~")) << p.report;
    EXPECT_TRUE (p.report.contains ("\nPlantilla: completa (24 partes, 16 canales)\n"));
    EXPECT_TRUE (p.report.contains ("\nPlan de desarrollo:\n  Expo A: tema literal + ritmo original"));
    EXPECT_TRUE (p.report.contains ("\nANALISIS\n"));
    EXPECT_TRUE (p.report.contains ("\nPeso del proyecto al guardar: "));
    EXPECT_TRUE (p.report.endsWith (" KB\n"));

    ASSERT_TRUE (orchestraFile().existsAsFile());
    EXPECT_EQ (p.lastOrchestraMidiPath, orchestraFile());
    // The file's tempo map opens at the first section's tempo.
    EXPECT_TRUE (midi_readback::summarise ("mido", orchestraFile()).contains (midi_readback::tempoLine (0, 88)));
    EXPECT_FALSE (p.parts[16].empty());
    EXPECT_FALSE (p.controllerLanes[16].empty());
}

TEST_F (Driver, SameSeedTwiceIsByteIdentical)
{
    ASSERT_TRUE (p.orchestrate (1234));
    const auto first = dump (p);
    const auto firstFile = bytesOf (orchestraFile());
    // Regenerating in the same processor must not be affected by state left over from the first
    // run.
    ASSERT_TRUE (p.orchestrate (1234));
    EXPECT_EQ (dump (p), first);
    EXPECT_EQ (bytesOf (orchestraFile()), firstFile);

    // A second processor in this process.
    const auto other = testing_support::freshFolder ("other");
    // A fresh processor with the same settings must match, so the output depends only on the
    // settings and the seed.
    writeSeed1234 (other);
    EXPECT_EQ (other.getChildFile ("dump.txt").loadFileAsString(), first);
    EXPECT_EQ (bytesOf (other.getChildFile ("Quillmere").getChildFile ("orquesta.mid")), firstFile);

    // Another seed makes another piece.
    ASSERT_TRUE (p.orchestrate (1235));
    // A neighbouring seed changes the dump, so the match above is not an artefact of a
    // seed-independent result.
    EXPECT_NE (dump (p), first);
}

TEST_F (Driver, SameSeedInAnotherProcessIsByteIdentical)
{
    ASSERT_TRUE (p.orchestrate (1234));
    const auto out = testing_support::freshFolder ("child");
    // The variable is set only while env lives, so the child inherits it and later tests don't.
    const testing_support::ScopedEnvironment env { { childOutputVariable, out.getFullPathName().toStdString() } };

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Reruns this executable with only the disabled child test. The second flag is needed because
    // gtest skips DISABLED_ tests otherwise.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DriverChild.DISABLED_WritesSeed1234" }));
    const auto output = child.readAllProcessOutput();
    // A non-zero exit means the child's assertions failed; its output is printed to show why.
    ASSERT_EQ (child.getExitCode(), 0u) << output;

    EXPECT_EQ (out.getChildFile ("dump.txt").loadFileAsString(), dump (p));
    EXPECT_EQ (bytesOf (out.getChildFile ("Quillmere").getChildFile ("orquesta.mid")), bytesOf (orchestraFile()));
}

// Run by the test above in a process of its own.
TEST (DriverChild, DISABLED_WritesSeed1234)
{
    const char* folder = std::getenv (childOutputVariable);
    // Run by hand, without the parent's variable, the test fails instead of writing somewhere
    // unknown.
    ASSERT_NE (folder, nullptr);
    writeSeed1234 (juce::File (folder));
}

TEST_F (Driver, SeedZeroTakesTheClock)
{
    ASSERT_TRUE (p.orchestrate (1234));
    const auto seeded = dump (p);
    {
        // The high word 7 is dropped, leaving 1234, so seed 0 must reproduce the seed-1234 piece
        // exactly.
        const ClockAt clock ((int64_t { 7 } << 32) + 1234); // only the low 32 bits seed
        ASSERT_TRUE (p.orchestrate (0));
    }
    EXPECT_EQ (dump (p), seeded);
}

TEST_F (Driver, PartsOutsideTheStylesEnsembleAreEmpty)
{
    // Without the full orchestra only the parts from allowedParts may hold notes.
    p.fullOrchestra = false;
    for (const int32_t style : { 0, 4, 9, 13, 14, 20 })
    {
        p.style = style;
        p.formIndex = 3;
        ASSERT_TRUE (p.orchestrate (4321)) << style;
        const auto allowed = allowedParts (style, p.currentForm);
        for (int32_t part = 0; part < numParts; ++part)
            if (allowed.count (part) == 0)
                EXPECT_TRUE (p.parts[static_cast<size_t> (part)].empty()) << "style " << style << " part " << part;
        // The report names the reduced line-up with the ensemble's part count.
        EXPECT_TRUE (p.report.contains ("Plantilla: del genero (" + juce::String (styleEnsemble (style).size()) + " partes)\n"));
    }

    // Style 14: every section's soloist plays in it, beside the guide. The
    // shaping moves starts by a few ms after the line-ups, so a note written
    // on a section's first tick may start just before it: the edges are left out.
    p.style = 14;
    p.formIndex = 1;
    ASSERT_TRUE (p.orchestrate (4321));
    // Section spans are measured in 480 ppq, 4/4 bars, the same units as the parts' note starts.
    const auto spans = sectionTickSpans (p.currentForm, buildBarMap (p.currentForm, 480, 4, 4));
    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto solo = p.currentForm.sections[i].soloPart;
        ASSERT_GE (solo, 0);
        std::set<int32_t> playing;
        for (int32_t part = 0; part < numParts; ++part)
            for (const auto& n : p.parts[static_cast<size_t> (part)])
                if (n.start >= spans[i].start + 120 && n.start < spans[i].end - 120)
                    playing.insert (part);
        EXPECT_EQ (playing, (std::set<int32_t> { solo, 16 })) << "section " << i;
    }
}

TEST_F (Driver, ImportedTracksLandInParts17To23)
{
    p.importedMaterial.push_back (trackOf ({ 60, 64, 67, 72 }));      // part 17 (24..55): two octaves down
    p.importedMaterial.push_back (trackOf ({}));                      // no notes: no part
    p.importedMaterial.push_back (trackOf ({ 20, 30, 40 }));          // part 18 (50..78): three octaves up
    for (int i = 0; i < 6; ++i)
        p.importedMaterial.push_back (trackOf ({ 62, 65 }));          // parts 19..23, then no room

    ASSERT_TRUE (p.orchestrate (1234));
    // Seven tracks have notes and fit parts 17 to 23. The empty track takes no part, and the last
    // two tracks are left without one.
    EXPECT_EQ (p.reincorporatedParts, (std::vector<int32_t> { 17, 18, 19, 20, 21, 22, 23 }));
    EXPECT_EQ (p.reincorporatedCount, 7);

    std::multiset<int32_t> part17, part18;
    for (const auto& n : p.parts[17])
        part17.insert (n.pitch);
    for (const auto& n : p.parts[18])
        part18.insert (n.pitch);
    // The arrangement's own doublings may share these parts.
    for (const auto pitch : { 36, 40, 43, 48 })
        EXPECT_GE (part17.count (pitch), 1u) << pitch;
    for (const auto pitch : { 56, 66, 76 })
        EXPECT_GE (part18.count (pitch), 1u) << pitch;

    EXPECT_TRUE (p.report.contains (juce::String::fromUTF8 (
        "\nMaterial propio del MIDI importado: 9 capas, 7 reincorporadas a la orquestación "
        "(2 sin sitio: la plantilla tiene 24 partes)\n")));

    // With imports switched off, the tracks stay in the project, but the report says they are not
    // used and no part receives them.
    p.useImported = false;
    ASSERT_TRUE (p.orchestrate (1234));
    EXPECT_TRUE (p.reincorporatedParts.empty());
    EXPECT_EQ (p.reincorporatedCount, 0);
    EXPECT_TRUE (p.report.contains (juce::String::fromUTF8 (
        "\nMaterial propio del MIDI importado: 9 capas, no se usan en esta generación\n")));
}

TEST_F (Driver, SoundsFollowTheStyleAndTexture)
{
    // A bank of 50 sine presets lets preset numbers up to 49 be set and read back.
    const auto bank = testing_support::sinePresets (50).writeTo (testing_support::freshFolder ("bank").getChildFile ("p.sf2"));
    ASSERT_TRUE (p.sampler.loadBank (bank));
    p.style = 1;
    p.textureTarget = 2;
    ASSERT_TRUE (p.orchestrate (99));

    for (int32_t part = 0; part < numParts; ++part)
    {
        SCOPED_TRACE (part);
        // Parts 12 to 14 are left out of the generic rule and are checked against fixed presets 5,
        // 7 and 9 after the loop.
        if (part < 12 || part > 14)
            EXPECT_EQ (p.sampler.getPartPreset (part), partInstrument (part, 1, 2));
        // Parts 11 to 13 get a layer mix of 0 whatever their row says. Others take the row's mix,
        // and their layer preset is checked only when that mix is above 0.001.
        const bool layerless = part >= 11 && part <= 13;
        const auto row = partInstrumentRow (part);
        EXPECT_EQ (p.sampler.getPartLayerMix (part), layerless ? 0.0f : row.layerMix);
        if (! layerless && row.layerMix > 0.001f)
            EXPECT_EQ (p.sampler.getPartLayerPreset (part), row.layerInstrument);
        // Each part's gain comes from the texture (2 here) and the clarity score, whether or not
        // instruments are set automatically.
        EXPECT_EQ (p.sampler.getPartGain (part), orchestraPartGains (2, p.scores.clarity)[static_cast<size_t> (part)]);
    }
    EXPECT_EQ (p.sampler.getPartPreset (12), 5);
    EXPECT_EQ (p.sampler.getPartPreset (13), 7);
    EXPECT_EQ (p.sampler.getPartPreset (14), 9);
    EXPECT_EQ (p.sampler.getPartLayerPreset (11), -1);

    // Without automatic instruments the presets stay; the gains still follow.
    p.autoInstruments = false;
    // A hand-set preset that must survive regeneration when automatic instruments are off.
    p.sampler.setPartPreset (1, 44);
    p.textureTarget = 0;
    ASSERT_TRUE (p.orchestrate (99));
    EXPECT_EQ (p.sampler.getPartPreset (1), 44);
    // The gain for texture 0 shows gains are still rewritten.
    EXPECT_EQ (p.sampler.getPartGain (15), orchestraPartGains (0, p.scores.clarity)[15]);
}

TEST_F (Driver, GenerationHookTakesTheCallFirst)
{
    std::vector<int32_t> offered;
    int32_t answer = 1;
    p.generationHook = [&] (int32_t seed) { offered.push_back (seed); return answer; };

    EXPECT_TRUE (p.orchestrate (55));
    // A hook answer of 1 counts as success, but the driver writes neither the guide part nor the
    // MIDI file.
    EXPECT_TRUE (p.parts[16].empty()); // the hook composed instead
    EXPECT_FALSE (orchestraFile().exists());
    {
        const ClockAt clock (9876);
        answer = 0;
        // Seed 0 takes the clock, so the hook is offered 9876. An answer of 0 fails with the
        // message below.
        EXPECT_FALSE (p.orchestrate (0));
    }
    EXPECT_EQ (p.generationFailure, "No se ha podido componer la música.");

    answer = -1; // no chapter plan: the driver goes on with the same seed
    {
        const ClockAt clock (1234);
        EXPECT_TRUE (p.orchestrate (0));
    }
    // Each call offers the hook its seed first: 55 as given, then the two clock seeds.
    EXPECT_EQ (offered, (std::vector<int32_t> { 55, 9876, 1234 }));
    // After a -1 answer the driver composes with seed 1234 and gets that seed's tempo.
    EXPECT_EQ (p.tempo, 88);
    EXPECT_TRUE (p.generationFailure.empty());
}

TEST_F (Driver, TooFewNotesChangeNothing)
{
    ASSERT_TRUE (p.orchestrate (1234));
    const auto before = p.takeGeneration();
    // Three notes are below the minimum of four, so orchestrate must fail before changing the
    // generation.
    p.baseMelody.notes.resize (3);
    EXPECT_FALSE (p.orchestrate (77));
    EXPECT_EQ (p.generationFailure, "Faltan notas (mínimo 4)");
    EXPECT_TRUE (p.takeGeneration() == before);
}

TEST_F (Driver, UnwritableMidiFileLeavesTheProjectAsItWas)
{
    const auto bank = testing_support::sinePresets (50).writeTo (testing_support::freshFolder ("bank").getChildFile ("p.sf2"));
    ASSERT_TRUE (p.sampler.loadBank (bank));
    p.textureTarget = 0;
    ASSERT_TRUE (p.orchestrate (1234));
    const auto before = p.takeGeneration();
    const auto document = p.createProjectXml().toXmlString();
    const auto path = p.lastOrchestraMidiPath;

    // The output file's name is taken by a folder.
    ASSERT_TRUE (orchestraFile().deleteFile());
    // A folder with the output file's name makes the MIDI write fail after the piece is composed.
    ASSERT_TRUE (orchestraFile().createDirectory());
    p.style = 8;
    p.textureTarget = 2;
    EXPECT_FALSE (p.orchestrate (99));
    EXPECT_TRUE (saysTheOrchestraFileIsAFolder (p.generationFailure));
    EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::cannotWrite);
    // The failed run must restore the earlier generation as well as report the write failure.
    EXPECT_TRUE (p.takeGeneration() == before);
    // Style and texture return to the values of the first run, because the project XML includes
    // them and would differ otherwise.
    p.style = 4;
    p.textureTarget = 0;
    EXPECT_EQ (p.createProjectXml().toXmlString(), document);
    EXPECT_EQ (p.lastOrchestraMidiPath, path);
    EXPECT_TRUE (orchestraFile().isDirectory());
    // Removes the folder so later tests can write the orchestra file again.
    orchestraFile().deleteRecursively();
}
