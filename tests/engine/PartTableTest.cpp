#include "engine/PartTable.h"
#include "language/Translation.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ScopedLanguage;

    struct Row
    {
        const char* spanish;
        const char* english;
        int low, high;
    };

    // The part table, row by row: stored name, English display name, range.
    const Row expectedRows[numParts] = {
        { "Flautas 1+2", "Flutes 1+2", 62, 96 },
        { "Oboes 1+2", "Oboes 1+2", 58, 93 },
        { "Clarinetes 1+2", "Clarinets 1+2", 52, 91 },
        { "Fagotes 1+2", "Bassoons 1+2", 36, 74 },
        { "Cornos 1-4", "Horns 1-4", 41, 84 },
        { "Trompetas 1-2", "Trumpets 1-2", 54, 91 },
        { "Trombones", "Trombones", 40, 79 },
        { "Tuba", "Tuba", 28, 67 },
        { "Timpani", "Timpani", 38, 57 },
        { "Arpa", "Harp", 28, 96 },
        { "Piano", "Piano", 28, 96 },
        { "Violines I", "Violins I", 55, 100 },
        { "Violines II", "Violins II", 55, 100 },
        { "Violas", "Violas", 48, 93 },
        { "Violonchelos", "Cellos", 36, 81 },
        { "Contrabajos", "Double basses", 28, 67 },
        { "Gu\xC3\xAD" "a melod\xC3\xAD" "a", "Melody guide", 60, 96 },
        { "Contrabagote", "Contrabassoon", 24, 55 },
        { "Corno ingl\xC3\xA9s", "English horn", 50, 78 },
        { "Piccolo", "Piccolo", 74, 103 },
        { "Clarinete bajo", "Bass clarinet", 34, 62 },
        { "Celesta", "Celesta", 60, 96 },
        { "\xC3\x93rgano", "Organ", 36, 91 },
        { "Coro mixto", "Mixed choir", 48, 84 },
        { "Percusi\xC3\xB3n: Bass Drum", "Percussion: Bass Drum", 36, 50 },
        { "Percusi\xC3\xB3n: Snare", "Percussion: Snare", 37, 53 },
        { "Percusi\xC3\xB3n: Tom1", "Percussion: Tom1", 38, 56 },
        { "Percusi\xC3\xB3n: Tom2", "Percussion: Tom2", 42, 59 },
        { "Percusi\xC3\xB3n: hi-hat cerrado", "Percussion: closed hi-hat", 36, 51 },
        { "Percusi\xC3\xB3n: hi-hat abierto", "Percussion: open hi-hat", 44, 58 },
        { "Percusi\xC3\xB3n: Crash", "Percussion: Crash", 49, 64 },
        { "Percusi\xC3\xB3n: Ride", "Percussion: Ride", 47, 61 },
        { "Percusi\xC3\xB3n: Cymbals", "Percussion: Cymbals", 53, 69 },
        { "Percusi\xC3\xB3n: Piatti", "Percussion: Piatti", 56, 72 },
        { "Percusi\xC3\xB3n: Triangle", "Percussion: Triangle", 52, 60 },
        { "Percusi\xC3\xB3n: Tam Tam", "Percussion: Tam Tam", 58, 73 },
    };

    std::vector<ScoreNote> notesAt (std::initializer_list<int> pitches)
    {
        std::vector<ScoreNote> notes;
        int start = 0;
        for (int p : pitches)
        {
            ScoreNote n;
            n.pitch = p;
            n.start = start;
            n.length = 120;
            n.velocity = 90;
            start += 120;
            notes.push_back (n);
        }
        return notes;
    }

    std::vector<int> pitchesOf (const std::vector<ScoreNote>& notes)
    {
        std::vector<int> pitches;
        for (const auto& n : notes)
            pitches.push_back (n.pitch);
        return pitches;
    }
}

TEST (PartTable, HoldsTheThirtySixRowsByteForByte)
{
    const auto table = partTable();
    ASSERT_EQ (table.size(), static_cast<size_t> (numParts));
    for (int i = 0; i < numParts; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (std::string (table[(size_t) i].name.toRawUTF8()), expectedRows[i].spanish);
        EXPECT_EQ (table[(size_t) i].index, i);
        EXPECT_EQ (table[(size_t) i].lowestNote, expectedRows[i].low);
        EXPECT_EQ (table[(size_t) i].highestNote, expectedRows[i].high);
        EXPECT_EQ (std::string (partName (i).toRawUTF8()), expectedRows[i].spanish);
    }
}

TEST (PartTable, DisplayNamesFollowTheInterfaceLanguage)
{
    for (int i = 0; i < numParts; ++i)
        EXPECT_EQ (std::string (partDisplayName (i).toRawUTF8()), expectedRows[i].spanish) << i;

    const ScopedLanguage english (1);
    for (int i = 0; i < numParts; ++i)
        EXPECT_EQ (std::string (partDisplayName (i).toRawUTF8()), expectedRows[i].english) << i;

    // Outside the table: never translated, although "Pista " alone has an English row.
    EXPECT_EQ (partName (36), "Pista 36");
    EXPECT_EQ (partName (-3), "Pista -3");
    EXPECT_EQ (partDisplayName (40), "Pista 40");
}

TEST (PartTable, NoteRangeTakesEachOverrideFieldThatIsSet)
{
    std::vector<PartRange> overrides (numParts);
    struct Case { int part; PartRange over; int low, high; };
    const Case cases[] = {
        { 0, { -1, -1 }, 62, 96 },
        { 0, { -1, 70 }, 62, 70 },
        { 0, { 80, 70 }, 80, 70 },   // kept unordered
        { 0, { 40, -1 }, 40, 96 },
        { 35, { -1, -1 }, 58, 73 },
        { -1, { 50, 60 }, 24, 103 }, // negative part: fallback, override ignored
        { 40, { 50, 60 }, 24, 103 }, // beyond the table and the list
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.part);
        if (c.part >= 0 && c.part < numParts)
            overrides[(size_t) c.part] = c.over;
        EXPECT_EQ (partNoteRange (c.part, overrides), std::make_pair (c.low, c.high));
    }

    // Beyond the table but within a longer override list: the fallback with the override.
    std::vector<PartRange> longer (41);
    longer[40] = { 30, -1 };
    EXPECT_EQ (partNoteRange (40, longer), std::make_pair (30, 103));

    // A short list leaves later parts at the table's range.
    EXPECT_EQ (partNoteRange (5, std::vector<PartRange> (2, PartRange { 0, 0 })), std::make_pair (54, 91));
}

TEST (PartTable, EffectiveTableOrdersEachRowsBounds)
{
    std::vector<PartRange> overrides (numParts);
    overrides[0] = { 80, 70 };
    overrides[3] = { -1, 50 };
    const auto table = effectivePartTable (overrides);
    EXPECT_EQ (table[0].lowestNote, 70);
    EXPECT_EQ (table[0].highestNote, 80);
    EXPECT_EQ (table[3].lowestNote, 36);
    EXPECT_EQ (table[3].highestNote, 50);
    EXPECT_EQ (table[7].lowestNote, 28);
    EXPECT_EQ (table[7].highestNote, 67);
}

TEST (PartTable, FoldingMovesNotesByOctavesIntoTheOverride)
{
    PartNoteLists parts;
    parts[0] = notesAt ({ 50, 110, 62, 96, 74 });
    parts[1] = notesAt ({ 66, 61, 60, 64, 67 });
    parts[2] = notesAt ({ 10, 120, 60 }); // no override: folded into the table's 52..91
    parts[24] = notesAt ({ 10, 120 });    // percussion with an override: untouched
    const auto untouched24 = parts[24];

    std::vector<PartRange> overrides (numParts);
    overrides[0] = { 62, 96 };
    overrides[1] = { 64, 60 };          // unordered: folds into 60..64
    overrides[24] = { 40, 50 };

    EXPECT_EQ (foldPartsIntoRanges (parts, overrides), 2 + 2 + 2);
    EXPECT_EQ (pitchesOf (parts[0]), (std::vector<int> { 62, 86, 62, 96, 74 }));
    // 66 (F#) has no octave within 60..64 and 67 (G) neither: both dropped.
    EXPECT_EQ (pitchesOf (parts[1]), (std::vector<int> { 61, 60, 64 }));
    EXPECT_EQ (parts[0][1].start, 120); // other fields and order kept
    EXPECT_EQ (parts[0][1].velocity, 90);
    EXPECT_EQ (pitchesOf (parts[2]), (std::vector<int> { 58, 84, 60 }));
    EXPECT_EQ (parts[24], untouched24);
}

TEST (PartTable, FoldingSurvivesExtremePitches)
{
    std::vector<std::vector<ScoreNote>> parts (3);
    parts[0] = notesAt ({ std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() });
    std::vector<PartRange> overrides (numParts);
    overrides[0] = { 62, 96 };
    EXPECT_EQ (foldPartsIntoRanges (parts, overrides), 2);
    for (const auto& n : parts[0])
    {
        EXPECT_GE (n.pitch, 62);
        EXPECT_LE (n.pitch, 96);
    }
}

TEST (PartTable, MigratesPartIndexesOfOlderLayouts)
{
    struct Case { int stored, version, expected; };
    const Case cases[] = {
        { 20, 0, 9 }, { 8, 0, 24 }, { 9, 0, 9 }, { 7, 0, 8 }, { 23, 0, 23 }, { 24, 0, 24 }, { 30, 0, 30 },
        { 5, -3, 5 }, { 8, -3, 24 },
        { 9, 1, 24 }, { 24, 1, 23 }, { 10, 1, 9 }, { 25, 1, 25 },
        { 25, 2, 25 }, { 26, 2, 28 }, { 27, 2, 30 }, { 28, 2, 34 }, { 29, 2, 29 }, { 35, 2, 35 },
        { 29, 3, 35 }, { 30, 3, 33 }, { 31, 3, 31 },
        { 30, 4, 30 }, { 8, 9, 8 }, { -1, 0, -1 }, { -5, 2, -5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (migratePartIndex (c.stored, c.version), c.expected) << c.stored << " v" << c.version;
}

TEST (PartTable, GroupsPartsIntoFamiliesAndColourGroups)
{
    const int family[numParts] = { 1, 1, 1, 1, 2, 2, 2, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 5, 5, 5,
                                   3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 };
    for (int p = 0; p < numParts; ++p)
        EXPECT_EQ (static_cast<int> (partFamily (p)), family[p]) << p;

    EXPECT_EQ (partColourGroup (17), ColourGroup::woodwinds);
    EXPECT_EQ (partColourGroup (6), ColourGroup::brass);
    EXPECT_EQ (partColourGroup (15), ColourGroup::strings);
    EXPECT_EQ (partColourGroup (16), ColourGroup::none);
    EXPECT_EQ (partColourGroup (8), ColourGroup::none);
    EXPECT_EQ (partColourGroup (30), ColourGroup::none);
}
