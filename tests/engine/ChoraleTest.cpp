#include "engine/Chorale.h"

#include <gtest/gtest.h>

TEST (Chorale, OpeningVoicingStacksThirdFifthAndRootUnderTheSoprano)
{
    const auto v = voiceChoraleChord (std::nullopt, 76, 0, 4, 7, 11);
    EXPECT_EQ (v, (ChoraleVoices { 76, 64, 55, 48 }));
}

TEST (Chorale, LeadingAvoidsParallelFifthsBetweenSopranoAndBass)
{
    // G major (soprano D over bass G, a twelfth) to A minor with the soprano
    // rising to E: the nearest bass A would move in parallel fifths with the
    // soprano, so the bass takes the chord's fifth E below instead.
    const ChoraleVoices previous { 74, 67, 59, 55 };
    const auto v = voiceChoraleChord (previous, 76, 9, 0, 4, 7);
    EXPECT_EQ (v.soprano, 76);
    EXPECT_EQ (v.bass, 52);
    EXPECT_FALSE (isParallelPerfect (previous.soprano, v.soprano, previous.bass, v.bass));
    EXPECT_TRUE (v.bass < v.tenor && v.tenor < v.alto && v.alto <= v.soprano);
}

TEST (Chorale, ALowSopranoFallsBackWithoutCrossingAbove)
{
    // Soprano 50: every alto collapses onto 49 and no tenor of the chord
    // fits below it, so the fallback voicing is used.
    const ChoraleVoices previous { 72, 64, 55, 48 };
    const auto v = voiceChoraleChord (previous, 50, 0, 4, 7, 11);
    EXPECT_EQ (v.alto, 49);
    EXPECT_EQ (v.tenor, 48);
    EXPECT_EQ (v.bass, 47); // one below the tenor: the fallback keeps the order it can
}

TEST (Chorale, SopranoIsTheFirstGuideNoteStartingInsideTheChord)
{
    const std::vector<ScoreNote> guide = {
        { 70, -100, 400, 90, 16, 0 },  // sounds into the chord but starts before it
        { 74, 480, 240, 90, 16, 0 },
        { 65, 240, 240, 90, 16, 0 },   // earlier in time, later in the list
    };
    EXPECT_EQ (choraleSoprano (guide, 0, 960), 74);
    EXPECT_EQ (choraleSoprano (guide, 960, 960), 72);  // nothing starts inside: 72
    EXPECT_EQ (choraleSoprano (guide, 0, 480), 65);    // 480 is the next chord's
}

TEST (Chorale, NoPairOfVoicesMovesInParallelWhereAVoicingAvoidsThemAll)
{
    // F major (A4 C4 A3 F2) to G minor under G4. Every combination of the
    // nearest tones has a parallel (alto and bass C-F to D-G, or soprano and
    // tenor A-A to G-G); alto B flat, tenor down to D and bass G lead all six
    // pairs clear.
    const ChoraleVoices previous { 69, 60, 57, 41 };
    const auto v = voiceChoraleChord (previous, 67, 7, 10, 2, -1);
    const int32_t before[] = { previous.soprano, previous.alto, previous.tenor, previous.bass };
    const int32_t after[] = { v.soprano, v.alto, v.tenor, v.bass };
    for (int upper = 0; upper < 4; ++upper)
        for (int lower = upper + 1; lower < 4; ++lower)
            EXPECT_FALSE (isParallelPerfect (before[upper], after[upper], before[lower], after[lower]))
                << "voices " << upper << " and " << lower << ": " << v.alto << " " << v.tenor << " " << v.bass;
    EXPECT_TRUE (v.bass < v.tenor && v.tenor < v.alto && v.alto <= v.soprano);
    EXPECT_TRUE (v.bass % 12 == 7 || v.bass % 12 == 2);
}
