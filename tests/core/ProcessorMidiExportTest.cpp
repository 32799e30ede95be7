// The processor's MIDI exports: output folder, sequence header with the
// closing ritardando, the three files read back through midicsv and mido,
// and their failures.

#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/export/MidiReadBack.h"

#include <gtest/gtest.h>

using namespace midi_readback;

namespace
{
    using platform::ShellFolder;

    ScoreNote note (int32_t pitch, int32_t start, int32_t length, int32_t part, int32_t articulation = 1)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = 90;
        n.part = part;
        n.articulation = static_cast<uint8_t> (articulation);
        return n;
    }

    Section section (const char* name, int32_t bars, int32_t keyOffset, int32_t numerator, int32_t denominator,
                     int32_t modeChange)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        s.keyOffset = keyOffset;
        s.timeNumerator = numerator;
        s.timeDenominator = denominator;
        s.modeChange = modeChange;
        return s;
    }

    struct DocumentsAt
    {
        explicit DocumentsAt (const juce::File& folder) { platform::setShellFolderOverride (ShellFolder::documents, folder); }
        ~DocumentsAt() { platform::setShellFolderOverride (ShellFolder::documents, {}); }
    };

    void expectReadBack (const juce::File& file, const juce::String& expected)
    {
        EXPECT_EQ (summarise ("midicsv", file).toStdString(), expected.toStdString()) << "read by midicsv";
        EXPECT_EQ (summarise ("mido", file).toStdString(), expected.toStdString()) << "read by mido";
    }

    /** A generated piece in D major at 100 bpm: A (2 bars 4/4), B (2 bars 6/8
        in G minor), A' (2 bars 4/4), with the closing ritardando over A'. */
    struct ExportingProcessor : ::testing::Test
    {
        juce::File documents = testing_support::freshFolder ("documents");
        DocumentsAt documentsAt { documents };
        MelvaneProcessor p;

        void SetUp() override
        {
            p.baseMelody.notes = { note (62, 0, 480, 0), note (66, 480, 480, 0), note (69, 960, 960, 0), note (74, 1920, 1920, 0) };
            p.baseMelody.root = 2;
            p.baseMelody.scale = 0;
            p.tempo = 100;
            p.keyUsed = 2;
            p.currentForm.name = "prueba";
            p.currentForm.sections = { section ("A", 2, 0, 0, 0, 1), section ("B", 2, 5, 6, 8, 2), section ("A'", 2, 0, 0, 0, 1) };
            p.timeline = buildTimeline (p.currentForm, p.tempo, 4, 4, 480, 2, false);

            p.parts[0] = { note (74, 0, 960, 0, 3), note (76, 960, 96, 0, 2), note (78, 1440, 480, 0, 1) };
            p.parts[11] = { note (62, 0, 1920, 11, 3), note (64, 1920, 1920, 11, 3) };
            p.parts[24] = { note (36, 0, 120, 24), note (36, 960, 120, 24) };
            p.controllerLanes[11] = { { 0, 1, 70, 11 }, { 960, 11, 100, 11 }, { 1920, 21, 40, 11 } };
        }

        juce::File output() const { return documents.getChildFile ("Quillmere"); }

        /** The conductor track of the piece, in file order. */
        static juce::StringArray conductorLines()
        {
            return { tempoLine (0, 100), "key @0 2 major", "metre @0 4/4",
                     tempoLine (3840, 106), "key @3840 -2 minor", "metre @3840 6/8",
                     // The last section (92 bpm) slows down from its first beat: the file states
                     // the tempo that sounds there, then one a beat down to 0.7 of 92.
                     tempoLine (6720, 89), "key @6720 2 major", "metre @6720 4/4",
                     tempoLine (7200, 85), tempoLine (7680, 82), tempoLine (8160, 78), tempoLine (8640, 75),
                     tempoLine (9120, 71), tempoLine (9600, 68), tempoLine (10080, 64) };
        }

        /** The summary of a file written from export tracks. */
        static juce::String summaryOfTracks (const juce::String& sequenceName, const std::vector<ExportTrack>& tracks)
        {
            std::vector<ExpectedTrack> expected { { sequenceName, conductorLines() } };
            for (const auto& t : tracks)
            {
                ExpectedTrack track { t.name };
                track.addNotes (t.channel, t.notes);
                track.addControllers (t.channel, t.controllers);
                expected.push_back (track);
            }
            return expectedSummary (480, expected);
        }
    };
}

TEST (MidiExportFolder, DocumentsThenHomeThenCurrentFolder)
{
    const auto root = testing_support::freshFolder ("folders");
    const auto documents = root.getChildFile ("Documentos");
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (documents.createDirectory() && home.createDirectory());
    const testing_support::ScopedEnvironment env { { "HOME", home.getFullPathName().toStdString() } };

    {
        const DocumentsAt at (documents);
        EXPECT_EQ (getOutputFolder(), documents.getChildFile ("Quillmere"));
        EXPECT_TRUE (documents.getChildFile ("Quillmere").isDirectory());
    }
    {
        const DocumentsAt at (root.getChildFile ("no-documents"));
        EXPECT_EQ (getOutputFolder(), home.getChildFile ("Quillmere"));
        EXPECT_TRUE (home.getChildFile ("Quillmere").isDirectory());
        EXPECT_FALSE (root.getChildFile ("no-documents").exists());
    }
    {
        const DocumentsAt at (root.getChildFile ("no-documents"));
        const testing_support::ScopedEnvironment noHome { { "HOME", root.getChildFile ("no-home").getFullPathName().toStdString() } };
        const auto previous = juce::File::getCurrentWorkingDirectory();
        const auto current = root.getChildFile ("current");
        ASSERT_TRUE (current.createDirectory() && current.setAsCurrentWorkingDirectory());
        const auto folder = getOutputFolder();
        previous.setAsCurrentWorkingDirectory();
        EXPECT_EQ (folder, current.getChildFile ("Quillmere"));
    }
    {
        // A file named like the folder: the exports write into the documents folder itself.
        const auto blocked = root.getChildFile ("blocked");
        ASSERT_TRUE (blocked.createDirectory() && blocked.getChildFile ("Quillmere").replaceWithText ("x"));
        const DocumentsAt at (blocked);
        EXPECT_EQ (getOutputFolder(), blocked);
    }
}

TEST_F (ExportingProcessor, SequenceHeaderHoldsSectionsAndRitardando)
{
    const auto model = p.buildSequenceHeader ("Obra");
    EXPECT_EQ (model.ppq, 480);
    EXPECT_EQ (model.tempo, 100);
    EXPECT_EQ (model.tonic, 2);
    EXPECT_EQ (model.minor, 0);
    EXPECT_EQ (model.sequenceName, "Obra");
    ASSERT_EQ (model.timeSignatures.size(), 3u);
    EXPECT_EQ (model.timeSignatures[1].tick, 3840);
    EXPECT_EQ (model.timeSignatures[1].denominator, 8);
    EXPECT_EQ (model.timeSignatures[2].tick, 6720);
    // Two section tempos, then one entry per beat of the last two bars: the
    // first of them stands for the last section's own tempo at its start.
    ASSERT_EQ (model.tempoChanges.size(), 2u + 8u);
    EXPECT_EQ (model.tempoChanges[2].tick, 6720);
    EXPECT_EQ (model.tempoChanges[2].bpm, 89);
    EXPECT_EQ (model.tempoChanges.back().tick, 10080);
    EXPECT_EQ (model.tempoChanges.back().bpm, 64);
    ASSERT_EQ (model.keyChanges.size(), 3u);
    EXPECT_EQ (model.keyChanges[1].tonic, 7);
    EXPECT_EQ (model.keyMinorFlags, (std::vector<int32_t> { 0, 1, 0 }));
    EXPECT_FALSE (model.wantsExportTracks());

    const auto withOptions = p.buildBounceModel ("Obra");
    EXPECT_EQ (withOptions.barStarts, (std::vector<int32_t> { 0, 1920, 3840, 5280, 6720, 8640 }));
    EXPECT_TRUE (withOptions.fullOrchestra);
    EXPECT_TRUE (withOptions.cc7Volumes.empty());
}

TEST_F (ExportingProcessor, ShortLastSectionsStateOneTempoPerTickTheOneThatSounds)
{
    // A last scene of one, two or three bars at its own 75 bpm: the
    // ritardando's first beat falls on its start for one and two bars.
    for (const int32_t lastBars : { 1, 2, 3 })
    {
        SCOPED_TRACE (lastBars);
        p.currentForm.sections = { section ("A", 4, 0, 0, 0, 1), section ("B", lastBars, 0, 0, 0, 1) };
        p.currentForm.sections[1].tempo = 75;
        p.timeline = buildTimeline (p.currentForm, p.tempo, 4, 4, 480, 2, false);
        const int32_t lastStart = p.timeline.sections[1].start;
        ASSERT_EQ (lastStart, 4 * 1920);
        ASSERT_FALSE (p.timeline.ritardando.empty());

        ASSERT_TRUE (p.exportOrchestraMidi());
        juce::StringArray tempos;
        for (const auto& line : juce::StringArray::fromLines (summarise ("mido", output().getChildFile ("orquesta.mid"))))
            if (line.trim().startsWith ("tempo @"))
                tempos.add (line.trim());

        // Every tempo the player sounds, at every tick the file changes it.
        juce::StringArray expected { tempoLine (0, p.timeline.tempoAt (0)) };
        std::vector<int32_t> ticks { lastStart };
        for (const auto& point : p.timeline.ritardando)
            if (point.tick != lastStart)
                ticks.push_back (point.tick);
        for (const int32_t tick : ticks)
            expected.add (tempoLine (tick, p.timeline.tempoAt (tick)));
        EXPECT_EQ (tempos.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }
}

TEST_F (ExportingProcessor, BaseMelodyFileReadsBack)
{
    p.baseMelody.notes[1].part = 5; // the melody goes out as part 0 whatever its notes say
    ASSERT_TRUE (p.exportBaseMelodyMidi());
    const auto file = output().getChildFile ("melodia_base.mid");
    EXPECT_EQ (p.lastBaseMelodyMidiPath, file);

    ExpectedTrack base { "Base" };
    base.addNotes (0, p.baseMelody.notes);
    expectReadBack (file, expectedSummary (480, { { "Melodia base", conductorLines() }, base }));
    expectGolden (file, "melodia_base_fixture.mid");

    // In English the conductor is "Base melody"; the melody track stays "Base".
    setLanguage (1);
    const bool written = p.exportBaseMelodyMidi();
    setLanguage (0);
    ASSERT_TRUE (written);
    expectReadBack (file, expectedSummary (480, { { "Base melody", conductorLines() }, base }));
}

TEST_F (ExportingProcessor, HandDrawnMelodyTakesTheKeyTheGenerationFound)
{
    p.baseMelody.root = -1;
    p.keyUsed = 9;
    p.baseMelody.scale = 1; // natural minor
    p.currentForm = {};     // nothing generated yet: one tempo, one metre
    EXPECT_EQ (p.buildSequenceHeader ("x").tonic, 9);

    ASSERT_TRUE (p.exportBaseMelodyMidi());
    ExpectedTrack base { "Base" };
    base.addNotes (0, p.baseMelody.notes);
    expectReadBack (output().getChildFile ("melodia_base.mid"),
                    expectedSummary (480, { { "Melodia base", { tempoLine (0, 100), "key @0 0 minor", "metre @0 4/4" } }, base }));

    // No key found either: C.
    p.keyUsed = -1;
    EXPECT_EQ (p.buildSequenceHeader ("x").tonic, 0);
}

TEST_F (ExportingProcessor, OrchestraFileHoldsTheExportTracks)
{
    auto& techs = p.bounce.bounceTechs[0];
    techs[0].note = 24; // Legato
    techs[1].note = 25; // Long
    techs[3].note = 27; // Staccato
    p.bounce.bounceSplit = true;
    p.fullOrchestra = false;

    ASSERT_TRUE (p.exportOrchestraMidi());
    const auto file = output().getChildFile ("orquesta.mid");
    EXPECT_EQ (p.lastOrchestraMidiPath, file);

    const auto tracks = p.buildExportTracks();
    ASSERT_EQ (tracks.size(), 5u); // flutes long and short, violins long and short, bass drum
    EXPECT_EQ (tracks[0].name, "Flautas 1+2 (largo)");
    EXPECT_EQ (tracks[0].channel, 1);
    EXPECT_EQ (tracks[2].channel, 0);
    EXPECT_EQ (tracks[4].channel, 9);
    EXPECT_EQ (tracks[0].notes.size(), 4u); // two keyswitches before the legato and the normal note
    expectReadBack (file, summaryOfTracks ("Quillmere", tracks));
    expectGolden (file, "orquesta_fixture.mid");

    // All options off but the default allowed articulations: one track per part, silent ones too.
    p.bounce = BounceSettings();
    p.fullOrchestra = true;
    ASSERT_TRUE (p.exportOrchestraMidi());
    const auto all = p.buildExportTracks();
    ASSERT_EQ (all.size(), 36u);
    expectReadBack (file, summaryOfTracks ("Quillmere", all));
}

TEST_F (ExportingProcessor, BalanceGainsBecomeVolumes)
{
    p.bounce.equilibrioCC7 = true;
    p.bounce.equilibrio[11] = 6.0;
    p.bounce.equilibrio[36 + 11] = -40.0;
    const auto model = p.buildBounceModel ("x");
    ASSERT_EQ (model.cc7Volumes.size(), 108u);
    EXPECT_EQ (model.cc7Volumes[0], 100);       // 0 dB
    EXPECT_EQ (model.cc7Volumes[11], 127);      // +6 dB is 141, held at 127
    EXPECT_EQ (model.cc7Volumes[36 + 11], 10);  // -40 dB

    const auto tracks = p.buildExportTracks();
    ASSERT_FALSE (tracks.empty());
    EXPECT_EQ (tracks[0].controllers.front(), (ControllerEvent { 0, 7, 100, 0 }));
}

TEST_F (ExportingProcessor, PartFileHoldsOnlyThatPart)
{
    ASSERT_TRUE (p.exportPartMidiFile (11));
    const auto file = output().getChildFile ("pista_12.mid");
    EXPECT_EQ (p.lastBaseMelodyMidiPath, file);

    // The export tracks of the part alone: one track, its lanes, its channel.
    std::vector<std::vector<ScoreNote>> only (numParts);
    std::vector<std::vector<ControllerEvent>> lanes (numParts);
    only[11] = p.parts[11];
    lanes[11] = p.controllerLanes[11];
    juce::StringArray names;
    for (int32_t part = 0; part < numParts; ++part)
        names.add (partDisplayName (part));
    auto model = p.buildBounceModel ("x");
    model.fullOrchestra = false;
    const auto tracks = buildExportTrackList (only, names, lanes, model);
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].name, "Violines I");
    expectReadBack (file, summaryOfTracks ("Violines I", tracks));

    for (int32_t part : { 40, -1, 5, 36 })
    {
        SCOPED_TRACE (part);
        EXPECT_FALSE (p.exportPartMidiFile (part));
        EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::noNotes);
        EXPECT_FALSE (output().getChildFile (partMidiFileName (part)).exists());
    }
    EXPECT_EQ (p.lastBaseMelodyMidiPath, file);
}

TEST_F (ExportingProcessor, FailedExportsSayWhyAndKeepWhatWasThere)
{
    ASSERT_TRUE (p.exportOrchestraMidi());
    const auto file = output().getChildFile ("orquesta.mid");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // A section metre that no MIDI file can state is refused, not rounded.
    p.currentForm.sections[1].timeDenominator = 6;
    EXPECT_FALSE (p.exportOrchestraMidi());
    EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::unwritableMetre);
    EXPECT_FALSE (p.exportBaseMelodyMidi());
    EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::unwritableMetre);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (before == after);
    p.currentForm.sections[1].timeDenominator = 8;

    // The file's place is taken by a folder.
    ASSERT_TRUE (file.deleteFile() && file.createDirectory());
    p.lastOrchestraMidiPath = juce::File();
    EXPECT_FALSE (p.exportOrchestraMidi());
    EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::cannotWrite);
    EXPECT_EQ (p.lastOrchestraMidiPath, juce::File());
    EXPECT_TRUE (file.isDirectory());

    // Nothing to write.
    for (auto& part : p.parts)
        part.clear();
    EXPECT_FALSE (p.exportOrchestraMidi());
    EXPECT_EQ (p.midiExportFailure, MidiWriteFailure::noNotes);
    p.baseMelody.notes.clear();
    EXPECT_FALSE (p.exportBaseMelodyMidi());
    EXPECT_FALSE (output().getChildFile ("melodia_base.mid").exists());
}
