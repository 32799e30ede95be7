// The MIDI writer, read back through midicsv and mido: conductor track,
// notes, controllers, names, failures, and a golden file.

#include "engine/NoteNames.h"
#include "export/MidiFileWriter.h"
#include "language/Translation.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"
#include "tests/export/MidiReadBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace midi_readback;

namespace
{
    // Builds a test note; velocity defaults to 100 and part to 0.
    ScoreNote note (int32_t pitch, int32_t start, int32_t length, int32_t velocity = 100, int32_t part = 0)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = velocity;
        n.part = part;
        return n;
    }

    // The fourth field is left at 0. Type 128 is not a MIDI controller: the writer turns it into
    // pitch bend (the tuning lane).
    ControllerEvent controller (int32_t tick, int32_t type, int32_t value)
    {
        return { tick, type, value, 0 };
    }

    // 535714 microseconds per quarter is 60000000 / 112, truncated: the default 112 bpm, with C
    // major and 4/4.
    const juce::String defaultConductor[] = { "tempo @0 535714", "key @0 0 major", "metre @0 4/4" };

    /** Both readers must give exactly the summary we expect. */
    void expectReadBack (const juce::File& file, const juce::String& expected)
    {
        // midicsv and mido are two separate parsers, so a file only passes if both read the same
        // events from it.
        EXPECT_EQ (summarise ("midicsv", file).toStdString(), expected.toStdString()) << "read by midicsv";
        EXPECT_EQ (summarise ("mido", file).toStdString(), expected.toStdString()) << "read by mido";
    }

    juce::File writeToFresh (const juce::String& name, const std::vector<std::vector<ScoreNote>>& notes,
                             const juce::StringArray& names, const std::vector<std::vector<ControllerEvent>>& controllers,
                             const BounceModel& model)
    {
        // Each call gets a fresh folder, so earlier runs leave nothing in the way.
        const auto file = testing_support::freshFolder ("midi").getChildFile (name);
        // Starting at cannotWrite means the check below only passes if a successful write sets the
        // failure to none.
        MidiWriteFailure failure = MidiWriteFailure::cannotWrite;
        EXPECT_TRUE (writeMidiFile (file, notes, names, controllers, model, &failure));
        EXPECT_EQ (failure, MidiWriteFailure::none);
        return file;
    }

    /** The small fixture of the golden file: a tempo map, metre and key
        changes, three named tracks and one without a name. */
    struct WriterFixture
    {
        BounceModel model;
        std::vector<std::vector<ScoreNote>> notes;
        juce::StringArray names { "Flautas 1+2", "Oboes 1+2", juce::String::fromUTF8 ("Guía melodía") };
        std::vector<std::vector<ControllerEvent>> controllers;

        WriterFixture()
        {
            model.sequenceName = "Quillmere";
            model.tonic = 2;
            // Pairs are tick and bpm; time signatures are tick, numerator, denominator; key
            // changes are tick and tonic, with keyMinorFlags giving each change's mode by
            // position.
            model.tempoChanges = { { 0, 100 }, { 3840, 90 }, { 5760, 81 }, { 6240, 72 } };
            model.timeSignatures = { { 0, 4, 4 }, { 3840, 6, 8 } };
            model.keyChanges = { { 0, 2 }, { 3840, 7 } };
            model.keyMinorFlags = { 0, 1 };

            // The note of length 0 at tick 960 and the note starting at -40 go through the
            // writer's clamping. The fourth list has no name in names, so its track is named
            // "Track 3".
            notes = {
                { note (74, 0, 480, 90, 0), note (76, 480, 480, 96, 0), note (74, 960, 0, 80, 0) },
                { note (69, 0, 960, 70, 1), note (69, 960, 960, 70, 1) },
                { note (62, 3840, 720, 100, 2), note (66, 4560, 720, 110, 2) },
                { note (50, -40, 100, 64, 3) },
            };
            // Only the first two tracks get controllers, so a shorter controller list than note
            // list must be accepted.
            controllers = {
                { controller (0, 1, 64), controller (480, 11, 90) },
                { controller (0, 21, 30), controller (0, 128, 64), controller (960, 128, 114) },
            };
        }
    };
}

TEST (MidiFileWriter, ConductorTrackAloneWhenThereAreNoTracks)
{
    BounceModel model;
    model.sequenceName = "Melvane";
    // With no tracks the file holds only the conductor track, named after sequenceName.
    const auto file = writeToFresh ("empty.mid", {}, {}, {}, model);

    ExpectedTrack conductor { "Melvane", juce::StringArray (defaultConductor, 3) };
    expectReadBack (file, expectedSummary (480, { conductor }));
}

TEST (MidiFileWriter, ConductorTrackFollowsTheModel)
{
    struct Case
    {
        const char* what;
        std::function<void (BounceModel&)> change;
        juce::StringArray meta; ///< in file order: by tick, then tempo, key, metre
    };

    // Tempo is written as microseconds per quarter, 60000000 / bpm, after clamping to 20..300 bpm:
    // 20 gives 3000000 and 300 gives 200000. The numerator goes into 1..255. A tonic of -5 becomes
    // 7, G major, one sharp. Among changes at one tick only the last sounds.
    const Case cases[] = {
        { "defaults: 112 bpm, C major, 4/4", [] (BounceModel&) {}, juce::StringArray (defaultConductor, 3) },
        { "tempo 10 is written as 20 bpm", [] (BounceModel& m) { m.tempo = 10; },
          { "tempo @0 3000000", "key @0 0 major", "metre @0 4/4" } },
        { "tempo 400 is written as 300 bpm", [] (BounceModel& m) { m.tempoChanges = { { 0, 400 } }; },
          { "tempo @0 200000", "key @0 0 major", "metre @0 4/4" } },
        { "a tempo below 1 means 112", [] (BounceModel& m) { m.tempo = 0; }, juce::StringArray (defaultConductor, 3) },
        { "tempo changes are put in tick order; a negative tick is 0",
          [] (BounceModel& m) { m.tempoChanges = { { 960, 60 }, { -30, 120 } }; },
          { "tempo @0 500000", "key @0 0 major", "metre @0 4/4", "tempo @960 1000000" } },
        { "6/8, 3/1 and a numerator of 0 or above 255",
          [] (BounceModel& m) { m.timeSignatures = { { 0, 6, 8 }, { 1440, 3, 1 }, { 7200, 0, 2 }, { 7680, 300, 32 } }; },
          { "tempo @0 535714", "key @0 0 major", "metre @0 6/8", "metre @1440 3/1", "metre @7200 1/2", "metre @7680 255/32" } },
        { "A minor has no sharps", [] (BounceModel& m) { m.tonic = 9; m.minor = 1; },
          { "tempo @0 535714", "key @0 0 minor", "metre @0 4/4" } },
        { "C minor has three flats", [] (BounceModel& m) { m.minor = 1; },
          { "tempo @0 535714", "key @0 -3 minor", "metre @0 4/4" } },
        { "F sharp major has six sharps", [] (BounceModel& m) { m.tonic = 6; },
          { "tempo @0 535714", "key @0 6 major", "metre @0 4/4" } },
        { "a tonic outside 0..11 is taken modulo 12", [] (BounceModel& m) { m.tonic = -5; },
          { "tempo @0 535714", "key @0 1 major", "metre @0 4/4" } },
        { "key changes with their own modes; a repeated signature is written once",
          [] (BounceModel& m) { m.keyChanges = { { 0, 0 }, { 1920, 9 }, { 3840, 0 }, { 5760, 4 } };
                                // A minor shares C major's 0 sharps but is still written because
                                // its mode differs; then C minor is -3 and E minor 1.
                                m.keyMinorFlags = { 0, 1, 1, 1 }; },
          { "tempo @0 535714", "key @0 0 major", "metre @0 4/4", "key @1920 0 minor", "key @3840 -3 minor", "key @5760 1 minor" } },
        { "mode flags of another length: every change takes the piece's mode",
          [] (BounceModel& m) { m.tonic = 9; m.minor = 1; m.keyChanges = { { 0, 9 }, { 1920, 4 } }; m.keyMinorFlags = { 0 }; },
          { "tempo @0 535714", "key @0 0 minor", "metre @0 4/4", "key @1920 1 minor" } },
        { "the piece's key and a first section in the other mode at tick 0: one signature, the section's",
          [] (BounceModel& m) { m.tonic = 2; m.minor = 1; m.keyChanges = { { 0, 2 }, { 1920, 7 } }; m.keyMinorFlags = { 0, 0 }; },
          { "tempo @0 535714", "key @0 2 major", "metre @0 4/4", "key @1920 1 major" } },
        { "sections of no length: the key that sounds from their tick is the last one",
          [] (BounceModel& m) { m.keyChanges = { { 0, 0 }, { 1920, 9 }, { 1920, 4 }, { 3840, 4 }, { 3840, 0 } };
                                // At 1920 the second entry, E major with 4 sharps, wins over A
                                // minor; at 3840 C major wins.
                                m.keyMinorFlags = { 0, 1, 0, 0, 0 }; },
          { "tempo @0 535714", "key @0 0 major", "metre @0 4/4", "key @1920 4 major", "key @3840 0 major" } },
        { "at one tick: tempo, then key, then metre",
          [] (BounceModel& m) { m.tempoChanges = { { 0, 120 }, { 1920, 60 } }; m.timeSignatures = { { 0, 4, 4 }, { 1920, 3, 4 } };
                                // The order within a tick is tempo, key, metre, even though the
                                // key change here has no tempo or metre of its own beside it.
                                m.keyChanges = { { 1920, 7 } }; },
          { "tempo @0 500000", "key @0 0 major", "metre @0 4/4", "tempo @1920 1000000", "key @1920 1 major", "metre @1920 3/4" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BounceModel model;
        model.sequenceName = "Quillmere";
        c.change (model);
        const auto file = writeToFresh ("conductor.mid", {}, {}, {}, model);
        expectReadBack (file, expectedSummary (480, { { "Quillmere", c.meta } }));
    }
}

TEST (MidiFileWriter, EveryKeyHasItsUsualSignatureSpelledAsTheReportsSpellIt)
{
    // mido's name of each written signature: at most six accidentals, flats
    // for D flat, A flat, E flat and B flat and their relative minors.
    const char* const majorKeys[12] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    const char* const minorKeys[12] = { "Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm" };
    const auto folder = testing_support::freshFolder ("keys");
    // The script is run once with all 24 files and prints one line per file: the file name, then
    // mido's key name.
    juce::StringArray command { testing_support::repositoryRoot().getChildFile ("tests/data/final_chord.py").getFullPathName() };
    for (const bool minor : { false, true })
        for (int32_t tonic = 0; tonic < 12; ++tonic)
        {
            BounceModel model;
            model.tonic = tonic;
            model.minor = minor ? 1 : 0;
            // Files are named mode-tonic.mid so the printed line can be matched back to its key
            // below.
            const auto file = folder.getChildFile (juce::String::formatted ("%d-%d.mid", minor ? 1 : 0, tonic));
            ASSERT_TRUE (writeMidiFile (file, { { note (60 + tonic, 0, 480) } }, { "Base" }, {}, model));
            command.add (file.getFullPathName());
        }
    const auto read = testing_support::runPython (command);
    ASSERT_TRUE (read.has_value());
    const auto lines = juce::StringArray::fromLines (read->trim());
    ASSERT_EQ (lines.size(), 24);

    std::optional<testing_support::ScopedLanguage> english;
    // Language 1 is used for English here; the optional lets that scope end before the Spanish one
    // below is made.
    english.emplace (1);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        const bool minor = fields[0].startsWith ("1-");
        const int32_t tonic = fields[0].fromFirstOccurrenceOf ("-", false, false).getIntValue();
        const juce::String expected = (minor ? minorKeys : majorKeys)[tonic];
        EXPECT_EQ (fields[1], expected) << line;
        // No key in either mode is spelled with more than six sharps or flats.
        EXPECT_LE (std::abs (keySignatureSharps (tonic, minor)), 6) << line;
        // The reports' and views' name of the key is the file's.
        EXPECT_EQ (tr (keyTonicName (tonic, minor)) + (minor ? "m" : ""), expected) << line;
    }
    english.reset();
    const testing_support::ScopedLanguage spanish (0);
    // B flat minor: "Sib" in Spanish, five flats.
    EXPECT_EQ (tr (keyTonicName (10, true)), "Sib");
    EXPECT_EQ (keySignatureSharps (10, true), -5);
    EXPECT_STREQ (keyTonicWords (1, false), "Re bemol");
    // Tonic 1 is named as D flat in major but C sharp in minor, matching the "Db" and "C#m"
    // spellings above.
    EXPECT_STREQ (keyTonicWords (1, true), "Do sostenido");
}

TEST (MidiFileWriter, NotesControllersChannelsAndNamesReadBack)
{
    const WriterFixture f;
    const auto file = writeToFresh ("fixture.mid", f.notes, f.names, f.controllers, f.model);

    // The key at 3840 is G minor, two flats, and the metre changes to 6/8 at the same tick.
    ExpectedTrack conductor { "Quillmere",
                              { tempoLine (0, 100), "key @0 2 major", "metre @0 4/4",
                                tempoLine (3840, 90), "key @3840 -2 minor", "metre @3840 6/8",
                                tempoLine (5760, 81), tempoLine (6240, 72) } };
    // Without export options the channels come from the parts: 0..3 are
    // woodwinds, the first gets its own channel and the others the next free.
    ExpectedTrack flutes { "Flautas 1+2" };
    flutes.addNotes (0, f.notes[0]);
    flutes.controls = { "cc ch 0 #1 =64 @0", "cc ch 0 #11 =90 @480" };
    ExpectedTrack oboes { "Oboes 1+2" };
    oboes.addNotes (1, f.notes[1]);
    // Vibrato goes out as controller 21; 64 is no bend, +50 cents over a
    // range of 2 semitones is a quarter of the way up.
    oboes.controls = { "cc ch 1 #21 =30 @0", "bend ch 1 8192 @0", "bend ch 1 10240 @960" };
    ExpectedTrack guide { juce::String::fromUTF8 ("Guía melodía") };
    guide.addNotes (2, f.notes[2]);
    ExpectedTrack unnamed { "Track 3" };
    unnamed.addNotes (3, f.notes[3]);

    expectReadBack (file, expectedSummary (480, { conductor, flutes, oboes, guide, unnamed }));
    // The file must also match a stored reference byte for byte, so any change in output shows up
    // here.
    expectGolden (file, "writer_fixture.mid");
}

TEST (MidiFileWriter, RepeatedNoteEndsBeforeItSoundsAgain)
{
    // A note-off and a note-on of one pitch at one tick: the off goes first,
    // or the repeated note would be cut at once.
    const auto file = writeToFresh ("repeat.mid", { { note (60, 0, 480), note (60, 480, 480) } }, { "Base" }, {}, BounceModel());
    // midicsv numbers the first track after the conductor as 2; rows are track, tick, event,
    // channel, note, velocity.
    const auto lines = midicsvLines (file);

    const int off = lines.indexOf ("2, 480, Note_off_c, 0, 60, 0");
    const int on = lines.indexOf ("2, 480, Note_on_c, 0, 60, 100");
    ASSERT_GE (off, 0) << lines.joinIntoString ("\n");
    ASSERT_GE (on, 0) << lines.joinIntoString ("\n");
    EXPECT_LT (off, on);
}

TEST (MidiFileWriter, NoteValuesAreClampedIntoMidi)
{
    const std::vector<ScoreNote> notes { note (140, 0, 100, 0), note (-5, 100, 100, 300), note (60, 200, -50, 90),
                                         note (62, -100, 50, 90) };
    const auto file = writeToFresh ("clamped.mid", { notes }, { "Base" }, {}, BounceModel());

    // Pitch 140 with velocity 0 comes out as 127 at velocity 1, and pitch -5 with velocity 300 as
    // 0 at velocity 127.
    ExpectedTrack track { "Base" };
    // Pitch into 0..127, velocity into 1..127; a note of no length lasts one
    // tick; a note before tick 0 starts and ends at 0.
    track.addNotes (0, { note (127, 0, 100, 1), note (0, 100, 100, 127), note (60, 200, -50, 90), note (62, -100, 50, 90) });
    expectReadBack (file, expectedSummary (480, { { "Melvane", juce::StringArray (defaultConductor, 3) }, track }));
}

TEST (MidiFileWriter, VibratoAndTuningLanesFollowTheOptions)
{
    struct Case
    {
        const char* what;
        int32_t vibratoController;
        int32_t bendRange;
        juce::StringArray controls;
    };
    // The input's controller 21 is rewritten to the chosen vibrato controller; only 1..127 keep
    // the lane. Controller 7 passes through unchanged. Tuning value 0 is -64 cents: over 200 cents
    // that is 8192 - 64/200 * 8192, about 5571; over 1200 cents it is about 7755.
    const Case cases[] = {
        { "defaults", 21, 2, { "cc ch 0 #21 =40 @0", "bend ch 0 5571 @0", "cc ch 0 #7 =100 @10" } },
        { "vibrato on controller 1", 1, 2, { "cc ch 0 #1 =40 @0", "bend ch 0 5571 @0", "cc ch 0 #7 =100 @10" } },
        { "vibrato controller 0 drops the vibrato lane", 0, 2, { "bend ch 0 5571 @0", "cc ch 0 #7 =100 @10" } },
        { "vibrato controller 128 drops the vibrato lane", 128, 2, { "bend ch 0 5571 @0", "cc ch 0 #7 =100 @10" } },
        { "bend range 0 drops the tuning lane", 21, 0, { "cc ch 0 #21 =40 @0", "cc ch 0 #7 =100 @10" } },
        { "bend range 12: -64 cents", 21, 12, { "cc ch 0 #21 =40 @0", "bend ch 0 7755 @0", "cc ch 0 #7 =100 @10" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BounceModel model;
        model.bounceVibratoCC = c.vibratoController;
        model.bounceBendRange = c.bendRange;
        const auto file = writeToFresh ("lanes.mid", { { note (60, 0, 480) } }, { "Base" },
                                        { { controller (0, 21, 40), controller (0, 128, 0), controller (10, 7, 100) } }, model);

        ExpectedTrack track { "Base" };
        track.addNotes (0, { note (60, 0, 480) });
        track.controls = c.controls;
        expectReadBack (file, expectedSummary (480, { { "Melvane", juce::StringArray (defaultConductor, 3) }, track }));
    }
}

TEST (MidiFileWriter, DivisionIsThePpq)
{
    BounceModel model;
    // The file's division is taken straight from ppq, and a ppq of 0 falls back to 480.
    model.ppq = 96;
    auto file = writeToFresh ("ppq96.mid", {}, {}, {}, model);
    EXPECT_TRUE (summarise ("mido", file).startsWith ("format 1 division 96 tracks 1"));

    model.ppq = 0;
    file = writeToFresh ("ppq0.mid", {}, {}, {}, model);
    EXPECT_TRUE (summarise ("midicsv", file).startsWith ("format 1 division 480 tracks 1"));
}

TEST (MidiFileWriter, UnwritableHeaderIsRefusedAndTheOldFileKept)
{
    struct Case
    {
        const char* what;
        std::function<void (BounceModel&)> change;
        MidiWriteFailure failure;
    };
    // The file stores a denominator as a power of two, so 12, 3, 0, negative values and 256 cannot
    // be written. A division of 40000 does not fit the 15 bits a ticks-per-quarter division has.
    const Case cases[] = {
        { "denominator 12", [] (BounceModel& m) { m.timeSignatures = { { 0, 4, 4 }, { 1920, 7, 12 } }; }, MidiWriteFailure::unwritableMetre },
        { "denominator 3", [] (BounceModel& m) { m.timeSignatures = { { 0, 2, 3 } }; }, MidiWriteFailure::unwritableMetre },
        { "denominator 0", [] (BounceModel& m) { m.timeSignatures = { { 0, 4, 0 } }; }, MidiWriteFailure::unwritableMetre },
        { "denominator -4", [] (BounceModel& m) { m.timeSignatures = { { 0, 4, -4 } }; }, MidiWriteFailure::unwritableMetre },
        { "denominator 256", [] (BounceModel& m) { m.timeSignatures = { { 0, 4, 256 } }; }, MidiWriteFailure::unwritableMetre },
        { "ppq 40000", [] (BounceModel& m) { m.ppq = 40000; }, MidiWriteFailure::unwritableDivision },
    };

    const auto file = testing_support::freshFolder ("refused").getChildFile ("orquesta.mid");
    // One file is shared by all cases; its text must still be there after each refusal, so a
    // refused write does not touch the target.
    ASSERT_TRUE (file.replaceWithText ("the previous file"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BounceModel model;
        c.change (model);
        MidiWriteFailure failure = MidiWriteFailure::none;
        EXPECT_FALSE (writeMidiFile (file, { { note (60, 0, 480) } }, { "Base" }, {}, model, &failure));
        EXPECT_EQ (failure, c.failure);
        EXPECT_EQ (file.loadFileAsString(), "the previous file");
    }

    // Every power of two up to 128 can be written.
    BounceModel model;
    // Adds denominators 1, 2, 4 … 128 at ticks 1920, 3840 … 245760; findUnwritableHeader checks
    // the model without writing anything.
    for (int32_t d = 1; d <= 128; d *= 2)
        model.timeSignatures.push_back ({ 1920 * d, 3, d });
    EXPECT_EQ (findUnwritableHeader (model), MidiWriteFailure::none);
}

TEST (MidiFileWriter, FailedWriteReturnsFalseAndLosesNothing)
{
    const auto folder = testing_support::freshFolder ("failed");
    const std::vector<std::vector<ScoreNote>> notes { { note (60, 0, 480) } };

    // The path is a folder: it stays one, with what it holds.
    const auto asFolder = folder.getChildFile ("orquesta.mid");
    ASSERT_TRUE (asFolder.createDirectory());
    ASSERT_TRUE (asFolder.getChildFile ("keep.txt").replaceWithText ("kept"));
    MidiWriteFailure failure = MidiWriteFailure::none;
    // A folder at the target path is not replaced; the write fails with cannotWrite.
    EXPECT_FALSE (writeMidiFile (asFolder, notes, { "Base" }, {}, BounceModel(), &failure));
    EXPECT_EQ (failure, MidiWriteFailure::cannotWrite);
    EXPECT_TRUE (asFolder.isDirectory());
    EXPECT_EQ (asFolder.getChildFile ("keep.txt").loadFileAsString(), "kept");

    // An empty folder in the way is not taken away either.
    const auto emptyFolder = folder.getChildFile ("vacia.mid");
    ASSERT_TRUE (emptyFolder.createDirectory());
    // The failure pointer is optional; the write still fails without it.
    EXPECT_FALSE (writeMidiFile (emptyFolder, notes, { "Base" }, {}, BounceModel()));
    EXPECT_TRUE (emptyFolder.isDirectory());

    // A missing parent folder.
    EXPECT_FALSE (writeMidiFile (folder.getChildFile ("no/such/folder.mid"), notes, { "Base" }, {}, BounceModel()));

    // No stray temporary files are left beside the target.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (MidiFileWriter, WriteReplacesALongerFileWhole)
{
    const auto file = testing_support::freshFolder ("replace").getChildFile ("orquesta.mid");
    // The old content is far longer than the MIDI data, so any tail left behind would make the
    // comparison fail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100000)));

    const WriterFixture f;
    ASSERT_TRUE (writeMidiFile (file, f.notes, f.names, f.controllers, f.model));

    std::vector<uint8_t> bytes;
    // buildMidiFileBytes makes the same bytes in memory that writeMidiFile puts on disk, so the
    // file must be exactly that long.
    ASSERT_TRUE (buildMidiFileBytes (f.notes, f.names, f.controllers, f.model, bytes));
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_TRUE (written.matches (bytes.data(), bytes.size()));
}
