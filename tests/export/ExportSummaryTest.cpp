/*
 * Checks the export summary's per-track rows, the word chosen for each articulation code, the
 * keyswitch text listed per part, and the bounce description, in Spanish and in English under
 * ScopedLanguage. Rows come from buildExportSummaryRows, given tracks and one key-note text per
 * part. partKeyNotesText builds such texts from technique tables and the percussion map.
 * describeBounceArticulations writes the bounce notes from the tracks and a settings triple.
 */
#include "engine/NoteNames.h"
#include "export/ExportSummary.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ScopedLanguage;

    ExportTrack track (const juce::String& name, int32_t part, int32_t channel, std::vector<ScoreNote> notes)
    {
        ExportTrack t;
        t.name = name;
        t.part = part;
        t.channel = channel;
        t.notes = std::move (notes);
        return t;
    }

    // Only pitch, velocity and articulation are set; start, length and part keep ScoreNote's
    // defaults.
    ScoreNote note (int32_t pitch, int32_t velocity, uint8_t articulation)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.velocity = velocity;
        n.articulation = articulation;
        return n;
    }

    std::vector<juce::String> cells (std::initializer_list<const char*> texts)
    {
        std::vector<juce::String> result;
        for (const auto* t : texts)
            result.push_back (juce::String::fromUTF8 (t));
        return result;
    }
}

TEST (ExportSummary, RowsCountOnlyNotesWithAnArticulation)
{
    std::vector<ExportTrack> tracks;
    // Keyswitch (code 0) left out: velocities 40, 81, 80 give 40/67/81.
    tracks.push_back (track ("Violines I (largo)", 10, 2, { note (24, 100, 0), note (67, 40, 3), note (79, 81, 3), note (60, 80, 3) }));
    tracks.push_back (track ("Oboes (corto)", 1, 0, { note (26, 100, 0), note (26, 100, 0) }));
    tracks.push_back (track ("Flautas", 0, 15, { note (72, 90, 2), note (74, 91, 7) }));
    tracks.back().warnings.add ("aviso");
    tracks.back().warnings.add ("aviso");

    std::vector<juce::String> keyNotes (36);
    keyNotes[10] = "Legato=C0 ";

    const auto rows = buildExportSummaryRows (tracks, keyNotes);
    ASSERT_EQ (rows.size(), 3u);
    // The cells are: name, part + 1, counted notes, range, min/mean/max velocity, articulation
    // word, channel + 1, and the part's key notes. Part 10 shows as 11, pitches 60 to 79 give
    // C3-G4, and (40 + 81 + 80) / 3 gives the middle value 67.
    EXPECT_EQ (rows[0].cells, cells ({ "Violines I (largo)", "11", "3", "C3-G4", "40/67/81", "legato", "3", "Legato=C0 " }));
    // Keyswitch-only notes count as none, so range, velocities and word fall back to "-" and
    // zeros, while channel 0 still shows as 1.
    EXPECT_EQ (rows[1].cells, cells ({ "Oboes (corto)", "2", "0", "-", "0/0/0", "-", "1", "" }));
    // Codes 2 and 7 differ, so the word is "varias". Velocities 90 and 91 give a mean of 90, and
    // channel 15 shows as 16.
    EXPECT_EQ (rows[2].cells, cells ({ "Flautas", "1", "2", "C4-D4", "90/90/91", "varias", "16", "" }));
    // Warnings pass through with the duplicate kept.
    EXPECT_EQ (rows[2].warnings, (juce::StringArray { "aviso", "aviso" }));
    {
        const ScopedLanguage english (1);
        EXPECT_EQ (buildExportSummaryRows (tracks, keyNotes)[2].cells[5], "several");
    }
    // No tracks give no rows, whatever the key notes hold.
    EXPECT_TRUE (buildExportSummaryRows ({}, keyNotes).empty());

    struct Case { int32_t code; const char* word; };
    for (const auto& c : { Case { 1, "normal" }, Case { 4, "tremolo" }, Case { 5, "vibrato" }, Case { 6, "portamento" },
                           Case { 7, "marcato" }, Case { 9, "auto" } })
        EXPECT_STREQ (articulationWord (c.code), c.word);
}

TEST (ExportSummary, KeyNotesListTechniquesWithANoteAndEveryStrokeOfADrum)
{
    // Every part starts from the default technique list. Only entries 0 and 3 of part 3 get a
    // note: 24, shown as C0, and 26, shown as D0.
    std::vector<std::vector<TechniqueKey>> techniques (36, defaultTechniqueList());
    techniques[3][0].note = 24;  // Legato
    techniques[3][3].note = 26;  // Staccato
    const auto map = defaultPercussionMap();

    // Only techniques with a note are listed, each followed by a space. Part 4 has none, and -1
    // and 36 lie outside the 36 parts, so all three give empty text.
    EXPECT_EQ (partKeyNotesText (3, techniques, map), "Legato=C0 Staccato=D0 ");
    EXPECT_EQ (partKeyNotesText (4, techniques, map), "");
    EXPECT_EQ (partKeyNotesText (-1, techniques, map), "");
    EXPECT_EQ (partKeyNotesText (36, techniques, map), "");

    // For part 25, the five strokes read map entries 5 to 9 and are named in the current language.
    const auto drum = partKeyNotesText (25, techniques, map);
    juce::String expected;
    for (int s = 0; s < 5; ++s)
        expected << percussionStrokeName (s) << "=" << noteName (map[5 + (size_t) s]) << " ";
    EXPECT_EQ (drum, expected);
    EXPECT_TRUE (drum.startsWith ("Golpe directo="));

    const ScopedLanguage english (1);
    EXPECT_TRUE (partKeyNotesText (25, techniques, map).startsWith ("Direct hit=" + noteName (map[5])));
    EXPECT_FALSE (partKeyNotesText (25, techniques, map).contains ("Golpe"));
}

TEST (ExportSummary, BounceNotesInBothLanguages)
{
    std::vector<ExportTrack> tracks;
    tracks.push_back (track ("Flautas", 0, 0, { note (72, 90, 2) }));
    tracks.push_back (track ("Snare", 25, 9, { note (38, 90, 1) }));
    tracks.push_back (track ("Crash", 30, 9, {})); // a track without notes leaves its drum silent

    // The fields are the long/short split, vibrato controller 21 and a pitch-bend range of 2
    // semitones, each echoed in the text below.
    BounceNotesSettings split { true, 21, 2 };
    // Every drum without exported notes is listed as silent. Snare has a note and is left out,
    // while Crash has a track but no notes and stays in the list.
    const juce::String silentDrums = "Bass Drum, Tom1, Tom2, hi-hat cerrado, hi-hat abierto, Crash, Ride, Cymbals, Piatti, Triangle, Tam Tam";
    EXPECT_EQ (describeBounceArticulations ("Melvane", tracks, split),
               "BOUNCE: Melvane\n3 pistas (divididas en largas y cortas)\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n"
               "El vibrato va en el CC21 (CC1 dinamica, CC11 expresion).\n\n"
               "La afinacion va en el pitch bend, con un rango de +-2 semitonos: pon el mismo en cada patch.\n\n"
               "PERCUSION QUE SE EXPORTA: Snare\n"
               "Percusion muda en este genero: " + silentDrums + "\n"
               "  (el genero elige el set; no es una pista vacia por error)\n\n");

    // Neither vibrato nor tuning, one track per part, no title; a style
    // without percussion lists every drum as silent.
    BounceNotesSettings plain { false, 0, 0 };
    // Only the Flautas track is kept, so no drum has notes and all twelve are listed as silent.
    const std::vector<ExportTrack> orchestral (tracks.begin(), tracks.begin() + 1);
    const juce::String allDrums = "Bass Drum, Snare, Tom1, Tom2, hi-hat cerrado, hi-hat abierto, Crash, Ride, Cymbals, Piatti, Triangle, Tam Tam";
    // An empty title drops the BOUNCE line, and a count of 1 still takes the plural word.
    EXPECT_EQ (describeBounceArticulations ({}, orchestral, plain),
               "1 pistas (una por parte)\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n"
               "El vibrato no se exporta.\nLa afinacion no se exporta.\n\n"
               "Percusion muda en este genero: " + allDrums + "\n"
               "  (el genero elige el set; no es una pista vacia por error)\n\n");

    const ScopedLanguage english (1);
    // The drums' names as the English interface shows them.
    const auto inEnglish = [] (juce::String drums) { return drums.replace ("hi-hat cerrado", "closed hi-hat").replace ("hi-hat abierto", "open hi-hat"); };
    EXPECT_EQ (describeBounceArticulations ({}, orchestral, plain),
               "1 tracks (one per part)\nNotes as in Cubase: C3 = 60, C-2 = 0.\n"
               "Vibrato is not exported.\nTuning is not exported.\n\n"
               "Silent percussion in this genre: " + inEnglish (allDrums) + "\n"
               "  (the genre chooses the set; it is not an empty track by mistake)\n\n");
    EXPECT_EQ (describeBounceArticulations ("Melvane", tracks, split),
               "BOUNCE: Melvane\n3 tracks (split into long and short)\nNotes as in Cubase: C3 = 60, C-2 = 0.\n"
               "Vibrato goes on CC21 (CC1 dynamics, CC11 expression).\n\n"
               "Tuning goes in the pitch bend, with a range of +-2 semitones: set the same in each patch.\n\n"
               "PERCUSSION EXPORTED: Snare\n"
               "Silent percussion in this genre: " + inEnglish (silentDrums) + "\n"
               "  (the genre chooses the set; it is not an empty track by mistake)\n\n");
}
