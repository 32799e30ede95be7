/*
 * Checks the DAW export kit's text files against golden files: the setup guide, the track-map CSV,
 * the readme and the Lua project script. Each is checked first in Spanish, the default language,
 * and then in English under a ScopedLanguage of 1. One fixture of four tracks and one key-note
 * text per part feeds both the guide and the CSV. crLf turns each text into the CRLF form the
 * golden files hold. The CSV is also read back with Python's csv module, and the script is parsed
 * with luac5.4 and run against a stub API through the DawKitSupport helpers.
 */
#include "export/DawGuide.h"
#include "export/ReaperScript.h"
#include "export/TextFileWriter.h"
#include "export/TrackMapCsv.h"
#include "tests/TestEnvironment.h"
#include "tests/export/DawKitSupport.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ScopedLanguage;

    // Builds one export track. The name goes through fromUTF8 so accented literals keep their
    // characters, and isShort and isLayer default to a plain long track.
    ExportTrack track (const char* name, int32_t part, int32_t channel, std::vector<ScoreNote> notes, bool isShort = false,
                       bool isLayer = false)
    {
        ExportTrack t;
        t.name = juce::String::fromUTF8 (name);
        t.part = part;
        t.channel = channel;
        t.notes = std::move (notes);
        t.isShort = isShort;
        t.isLayer = isLayer;
        return t;
    }

    // Only pitch, velocity and articulation vary between fixture notes; every other field is the
    // same for each note.
    ScoreNote n (int32_t pitch, int32_t velocity, uint8_t articulation) { return { pitch, 0, 480, velocity, 0, articulation }; }

    /** A small export with accented names, a keyswitch, a warning and an
        empty layer track. */
    std::vector<ExportTrack> fixtureTracks()
    {
        std::vector<ExportTrack> tracks;
        // The first note of each pitched track uses articulation code 0, the keyswitch code that
        // the summary leaves out of its counts, so only the later notes are counted.
        tracks.push_back (track ("Corno inglés (largo)", 3, 3, { n (24, 100, 0), n (64, 70, 3), n (71, 90, 3) }));
        tracks.push_back (track ("Corno inglés (corto)", 3, 4, { n (26, 100, 0), n (66, 60, 2) }, true));
        // The same warning is added twice, so the golden texts fix how a repeated warning appears.
        tracks.back().warnings.add ("keyswitch D0 sobre la nota");
        tracks.back().warnings.add ("keyswitch D0 sobre la nota");
        // A short layer track with no notes still has to yield a row in the guide and in the CSV.
        tracks.push_back (track ("Violín solo (capa)", 10, 5, {}, true, true));
        // Part 25 is a percussion part: it sits on channel index 9, and key-note entry 25 lists
        // its strokes.
        tracks.push_back (track ("Snare", 25, 9, { n (38, 110, 1), n (40, 100, 1) }));
        return tracks;
    }

    std::vector<juce::String> fixtureKeyNotes()
    {
        // One entry per part, 36 in all. Only the fixture's parts 3 and 25 carry text, each ending
        // in a space as partKeyNotesText writes it.
        std::vector<juce::String> keys (36);
        keys[3] = "Legato=C0 Staccato=D0 ";
        keys[25] = "Golpe directo=D1 Golpe fuerte=E1 ";
        return keys;
    }

    juce::String crLf (const juce::String& text)
    {
        // withCrLf returns raw bytes; they are decoded with an explicit size, so the comparison
        // sees exactly the line ends written to disk.
        const auto bytes = withCrLf (text);
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    juce::String guide()
    {
        const auto tracks = fixtureTracks();
        // The settings are: split on, vibrato on CC21, and a pitch-bend range of 2, as spelled out
        // in the ExportSummary bounce-notes test.
        const auto notes = describeBounceArticulations ("Melvane", tracks, { true, 21, 2 });
        // The final true asks for the layer step that the column test looks for.
        return buildDawGuide (notes, buildExportSummaryRows (tracks, fixtureKeyNotes()), true);
    }
}

TEST (DawGuide, GoldenTextsInBothLanguages)
{
    // Spanish is the default, so the first golden file is checked before any ScopedLanguage.
    testing_support::expectGoldenText (crLf (guide()), "daw_guide_es.txt");
    const ScopedLanguage english (1);
    testing_support::expectGoldenText (crLf (guide()), "daw_guide_en.txt");
}

TEST (DawGuide, ColumnsLineUpInCharactersAndTheLayerStepComesOnlyWithLayers)
{
    const auto lines = juce::StringArray::fromLines (guide());
    std::vector<int> bars;
    for (const auto& line : lines)
        if (line.contains (" | "))
        {
            // Each line holding a separator records the character offset of every " | ". The first
            // such line sets the offsets all later ones must match, so padding counted in bytes
            // would shift the columns after an accented name.
            std::vector<int> at;
            for (int i = line.indexOf (" | "); i >= 0; i = line.indexOf (i + 1, " | "))
                at.push_back (i);
            if (bars.empty())
                bars = at;
            EXPECT_EQ (at, bars) << line;
        }
    // Seven separators means eight columns, one per summary cell.
    EXPECT_EQ (bars.size(), 7u);
    EXPECT_TRUE (guide().contains ("  -. Las pistas (capa)"));

    const auto tracks = fixtureTracks();
    // No bounce notes and the layer flag false: the step list jumps from the note about adding
    // tracks straight to step 4.
    const auto plain = buildDawGuide ({}, buildExportSummaryRows (tracks, fixtureKeyNotes()), false);
    EXPECT_TRUE (plain.contains ("No hay que anadirlas.\n  4. Tempo"));
    // With widths {3,3}, "abcd" is wider than 3 and is kept whole. The last column is not padded,
    // and the third cell, which has no width, is dropped.
    EXPECT_EQ (formatGuideRow ({ 3, 3 }, { "abcd", "x", "extra" }), "abcd | x");
    // "ñá" is two characters but four UTF-8 bytes. Padded by characters to width 5, it gets three
    // spaces before " | ".
    EXPECT_EQ (formatGuideRow ({ 5, 1 }, { juce::String::fromUTF8 ("ñá"), "y" }), juce::String::fromUTF8 ("ñá    | y"));
}

TEST (TrackMapCsv, GoldenTextsReadByPythonWithTenFieldsOnEveryLine)
{
    const auto folder = testing_support::freshFolder ("csv");
    // The fixture's four tracks plus the five added below make nine data rows. With the header,
    // Python must read ten records of ten fields each.
    auto tracks = fixtureTracks();
    // Names a spreadsheet would run or a naive reader would split.
    tracks.push_back (track ("=HYPERLINK(\"x\")", 0, 0, { n (60, 80, 1) }));
    tracks.push_back (track ("Cuerdas, graves", 1, 1, { n (50, 80, 1) }));
    tracks.push_back (track ("-3 dB", 2, 2, { n (50, 80, 1) }));
    tracks.push_back (track ("@suma", 4, 6, {}));
    tracks.push_back (track ("+1", 5, 7, {}));

    // Both languages write the same two files, so each pass overwrites the previous pass's map.csv
    // and none.csv.
    for (int language : { 0, 1 })
    {
        const ScopedLanguage chosen (language);
        const auto csv = buildTrackMapCsv (tracks, fixtureKeyNotes());
        testing_support::expectGoldenText (crLf (csv), language == 0 ? "daw_map_es.csv" : "daw_map_en.csv");

        const auto file = folder.getChildFile ("map.csv");
        ASSERT_TRUE (writeTextFileCrLf (file, csv));
        EXPECT_EQ (testing_support::csvFieldCounts (file), "10 10 10 10 10 10 10 10 10 10\n");

        const auto none = folder.getChildFile ("none.csv");
        ASSERT_TRUE (writeTextFileCrLf (none, buildTrackMapCsv ({}, fixtureKeyNotes())));
        // With no tracks, the map still has a header and one placeholder row: track 1, channel 1,
        // long, with zero counts.
        EXPECT_EQ (testing_support::csvFieldCounts (none), "10 10\n");
        EXPECT_TRUE (buildTrackMapCsv ({}, {}).endsWith (language == 0 ? "\n1,Pista 1,,1,largas,,0,0,0,0\n"
                                                                        : "\n1,Track 1,,1,long,,0,0,0,0\n"));
    }

    struct Case { const char* text; const char* field; };
    // A leading =, +, - or @ gets an apostrophe so a spreadsheet reads the field as text, but a
    // lone "-" is kept as is. A comma or quote makes the whole field quoted, with inner quotes
    // doubled. For "=a,b" the apostrophe is added before quoting.
    for (const auto& c : { Case { "=1+1", "'=1+1" }, Case { "+1", "'+1" }, Case { "-1", "'-1" }, Case { "@a", "'@a" },
                           Case { "-", "-" }, Case { "a,b", "\"a,b\"" }, Case { "di \"x\"", "\"di \"\"x\"\"\"" },
                           Case { "=a,b", "\"'=a,b\"" }, Case { "", "" }, Case { "Violas", "Violas" } })
        EXPECT_EQ (csvField (c.text), c.field) << c.text;
}

TEST (DawReadMe, GoldenTextsInBothLanguages)
{
    // A fixed stamp keeps the readme stable for the golden files; the default stamp is checked
    // only at its start and end.
    const juce::String stamp = "Melvane build Jan  1 2026 12:00:00 partes=36";
    testing_support::expectGoldenText (crLf (buildDawReadMe (stamp)), "daw_leeme_es.txt");
    const ScopedLanguage english (1);
    testing_support::expectGoldenText (crLf (buildDawReadMe (stamp)), "daw_leeme_en.txt");
    EXPECT_TRUE (defaultDawBuildStamp().startsWith ("Melvane build "));
    EXPECT_TRUE (defaultDawBuildStamp().endsWith (" partes=36"));
}

TEST (ReaperScript, HostilePathsAndNamesArriveUnchangedInTheCalls)
{
    const auto folder = testing_support::freshFolder ("lua");
    // The path and names hold Lua long-bracket closers, quotes, backslashes, newlines, control
    // bytes and text that would end a string and make a call. Any escaping slip either breaks
    // parsing or changes what the stub records.
    const juce::String path = juce::String::fromUTF8 ("/tmp/a]]b\"c\\d\ne'f]=]g\\n/orquesta ñ.mid");
    const juce::StringArray names { juce::String::fromUTF8 ("Violín ]] \"1\""), "a\\b\nc\rd\te", "x\") os.exit(3) --",
                                    juce::String::fromUTF8 ("\x01\x7f" "0") };
    const auto script = folder.getChildFile ("orchestra_reaper.lua");
    ASSERT_TRUE (writeTextFileCrLf (script, buildReaperScript (path, names)));

    // -p parses without running, so a syntax error shows up here with luac's own message.
    const auto [output, code] = testing_support::runCommand ("luac5.4 -p " + script.getFullPathName().quoted());
    EXPECT_EQ (code, 0) << output;

    juce::String error;
    // error is filled only when lua5.4 exits non-zero. The recorded calls are read back as
    // length-prefixed fields, one call per line.
    const auto calls = testing_support::runReaperScript (script, &error);
    ASSERT_TRUE (error.isEmpty()) << error;

    // The expected calls delete the tracks "old 1" and "old 2", then insert and name one track per
    // name, each text exactly as given. After the undo block and the refresh, "track" entries list
    // the names that were left.
    std::vector<std::vector<std::string>> expected {
        { "Undo_BeginBlock" }, { "DeleteTrack", "old 1" }, { "DeleteTrack", "old 2" },
    };
    for (int i = 0; i < names.size(); ++i)
    {
        expected.push_back ({ "InsertTrackAtIndex", std::to_string (i) });
        expected.push_back ({ "P_NAME", std::to_string (i), names[i].toStdString() });
    }
    expected.push_back ({ "SetOnlyTrackSelected", "0" });
    // The media is inserted with mode 0 onto track 0, which was selected just before.
    expected.push_back ({ "InsertMedia", path.toStdString(), "0" });
    expected.push_back ({ "Undo_EndBlock", "Melvane - crear proyecto", "-1" });
    expected.push_back ({ "UpdateArrange" });
    for (int i = 0; i < names.size(); ++i)
        expected.push_back ({ "track", std::to_string (i), names[i].toStdString() });
    EXPECT_EQ (calls, expected);

    // Quote, backslash and newline are each escaped with a backslash.
    EXPECT_EQ (luaStringLiteral ("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
    // Byte 2 followed by the digit 7 becomes \002 and then 7. The full three-digit escape keeps
    // Lua from reading the 7 as part of the code.
    EXPECT_EQ (luaStringLiteral (juce::String::fromUTF8 ("\x02" "7")), "\"\\0027\"");
}
