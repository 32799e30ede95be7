/*
 * Checks the score helpers against partTable: pitchClass wraps any integer into 0..11, partRange
 * gives a part's note span (at least an octave, with 36..84 for an index outside the table), and
 * nearestPitchInPart and foldIntoPartRange place pitches inside that span. The triad helpers build
 * chords from scale steps or a chromatic root. addPartNote files notes into a ChapterParts by part
 * index, dropping some and clamping velocities.
 */
#include "book/ScoreHelpers.h"
#include "engine/PartTable.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (ScoreHelpers, PitchClassesAndRanges)
{
    // The wrap never goes negative: -1 gives 11 and 26 gives 2, so callers can pass offsets below
    // zero or above an octave.
    EXPECT_EQ (corvel::pitchClass (-1), 11);
    EXPECT_EQ (corvel::pitchClass (26), 2);
    // Index -1 and index 36 both fall back to 36..84.
    EXPECT_EQ (corvel::partRange (-1), (std::pair<int32_t, int32_t> { 36, 84 }));
    EXPECT_EQ (corvel::partRange (36), (std::pair<int32_t, int32_t> { 36, 84 }));
    for (const auto& info : partTable())
    {
        const auto [low, high] = corvel::partRange (info.index);
        EXPECT_EQ (low, info.lowestNote);
        // The top of the span is raised to at least one octave above the lowest note, so every
        // part has a full octave to place a pitch class in.
        EXPECT_EQ (high, std::max (info.highestNote, info.lowestNote + 12));
    }

    // Callers pass key + 12, b + 7 or MIDI pitches: all normalised.
    for (int32_t part : { 0, 11, 15, 8, 10 })
        for (int32_t pc : { 2, 14, -10, 62 })
        {
            // Pitch classes 14, -10 and 62 all reduce to 2, so each call must return the same note
            // as a plain 2, inside the part's span.
            const int32_t p = corvel::nearestPitchInPart (pc, 60, part);
            const auto [low, high] = corvel::partRange (part);
            EXPECT_EQ (corvel::pitchClass (p), 2);
            EXPECT_GE (p, low);
            EXPECT_LE (p, high);
            EXPECT_EQ (p, corvel::nearestPitchInPart (2, 60, part));
        }
    // A tie goes to the lower note: 60 lies between 54 and 66 for pitch class 6.
    EXPECT_EQ (corvel::nearestPitchInPart (6, 60, 10), 54);

    const auto [low, high] = corvel::partRange (11);
    // low - 25 is raised by whole octaves until it reaches the span: +24 gives low - 1, still
    // below, so +36 is needed.
    EXPECT_EQ (corvel::foldIntoPartRange (low - 25, 11), low - 25 + 36);
    EXPECT_LE (corvel::foldIntoPartRange (200, 11), high);
    EXPECT_GE (corvel::foldIntoPartRange (200, 11), low);
}

TEST (ScoreHelpers, TriadsAndNotes)
{
    const std::vector<int32_t> major { 0, 2, 4, 5, 7, 9, 11 };
    // Degree 1 over tonic 2 takes scale steps 1, 3 and 5 (2, 4 and 7 semitones), giving 4, 7 and
    // 11, a minor third at the bottom.
    const auto ii = corvel::scaleTriad (2, major, 1); // E minor in D
    EXPECT_EQ (ii.pitchClasses, (std::vector<int32_t> { 4, 7, 11 }));
    EXPECT_TRUE (ii.minor);
    // Degree -1 wraps to the scale's last step, 11, then takes steps 1 and 3 of the next octave,
    // giving 11, 2 and 5, flagged minor.
    const auto below = corvel::scaleTriad (0, major, -1); // B diminished, an octave down
    EXPECT_EQ (below.pitchClasses, (std::vector<int32_t> { 11, 2, 5 }));
    EXPECT_TRUE (below.minor);
    // With five steps, degree 3 takes steps 3, 5 and 7; 5 and 7 wrap to steps 0 and 2, giving 7, 0
    // and 4.
    const auto penta = corvel::scaleTriad (0, { 0, 2, 4, 7, 9 }, 3); // G C E from the scale's own steps
    EXPECT_EQ (penta.pitchClasses, (std::vector<int32_t> { 7, 0, 4 }));
    // Root 10 + 4 = 14 folds to 2, and the major third and fifth give 6 and 9.
    const auto chromatic = corvel::majorTriadAt (10, 4);
    EXPECT_EQ (chromatic.pitchClasses, (std::vector<int32_t> { 2, 6, 9 }));
    EXPECT_FALSE (chromatic.minor);

    // Of the five notes only two are kept: part 36 and part -1 are outside the 36 parts, and the
    // first note is dropped for its zero fourth argument. Velocity 300 clamps to 127 and -4 to 1.
    corvel::ChapterParts parts (36);
    corvel::addPartNote (parts, 3, 50, 0, 0, 90);
    corvel::addPartNote (parts, 36, 50, 0, 10, 90);
    corvel::addPartNote (parts, -1, 50, 0, 10, 90);
    corvel::addPartNote (parts, 3, 50, 0, 10, 300);
    corvel::addPartNote (parts, 3, 50, 10, 10, -4);
    ASSERT_EQ (parts[3].size(), 2u);
    EXPECT_EQ (parts[3][0].velocity, 127);
    EXPECT_EQ (parts[3][1].velocity, 1);
    EXPECT_EQ (parts[3][0].part, 3);
}
