/*
 * Checks the processor's bounce settings: their defaults and reset, how a new percussion map is
 * applied, repaired or refused and carried into existing notes, the per-part range overrides, and
 * the labels of balance tracks. The ProcessorWithDrums fixture fills the current parts, one kept
 * variation and the stashed previous generation with snare and bass-drum notes, so a map change
 * can be seen moving them. Labels are checked in the default language and, through ScopedLanguage,
 * in English.
 */
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ScopedLanguage;

    // A note of the given part and pitch with a fixed length of 120; all other fields keep
    // ScoreNote's defaults.
    ScoreNote percussionNote (int part, int pitch)
    {
        ScoreNote n;
        n.part = part;
        n.pitch = pitch;
        n.length = 120;
        return n;
    }

    // The map is flat, with drum d, stroke s at index d * numStrokes + s. It returns a reference
    // so tests can write into the map.
    int& at (PercussionMap& map, int drum, int stroke) { return map[(size_t) (drum * numStrokes + stroke)]; }

    /** A processor with snare notes on their directo (38) and fuerte (41), a
        bass-drum fuerte (38), one kept variation and the generation stashed
        for A/B each holding a snare directo. */
    struct ProcessorWithDrums : ::testing::Test
    {
        MelvaneProcessor p;

        void SetUp() override
        {
            // Part 25 holds the snare and part 24 the bass drum. The bass drum's 38 shares its
            // number with the snare's directo, which shows that a remap touches only its own drum.
            p.parts[25] = { percussionNote (25, 38), percussionNote (25, 41) };
            p.parts[24] = { percussionNote (24, 38) };
            p.variationParts.resize (2);
            p.variationParts[1][25] = { percussionNote (25, 38) };
            p.previousGeneration.parts[25] = { percussionNote (25, 38) };
            p.hasPrevious = true;
        }
    };
}

TEST (BounceSettings, ProcessorStartsWithEveryDefault)
{
    MelvaneProcessor p;
    const auto& b = p.bounce;
    EXPECT_FALSE (b.bounceSplit);
    EXPECT_EQ (b.bounceLead, 10);
    EXPECT_EQ (b.bounceDur, 20);
    EXPECT_FALSE (b.bounceOneChannel);
    EXPECT_EQ (b.bounceVibratoCC, 21);
    EXPECT_EQ (b.bounceBendRange, 2);
    EXPECT_FALSE (b.bounceCapa);
    EXPECT_FALSE (b.equilibrioCC7);
    EXPECT_TRUE (b.ecualizar);
    // 36 ranges, one per part, each starting at -1, -1, meaning no override.
    ASSERT_EQ (b.rangos.size(), 36u);
    for (int part = 0; part < numParts; ++part)
    {
        EXPECT_EQ (b.bounceAllowed[(size_t) part], 255);
        EXPECT_EQ (b.bounceTechs[(size_t) part], defaultTechniqueList());
        EXPECT_TRUE (b.bounceSpans[(size_t) part].empty());
        EXPECT_EQ (b.rangos[(size_t) part], (PartRange { -1, -1 }));
    }
    for (int code = 0; code < numBalanceTrackCodes; ++code)
    {
        EXPECT_EQ (b.equilibrio[(size_t) code], 0.0);
        EXPECT_EQ (b.eq[(size_t) code], EqRow());
    }
    EXPECT_EQ (p.getPercussionMap(), defaultPercussionMap());
    EXPECT_EQ (p.percussionMapRepairs, 0);
    EXPECT_FALSE (p.percussionMapUnreadable);

    // Two settings are changed, then initBounceSettings has to bring the whole struct back to a
    // default BounceSettings.
    p.bounce.bounceLead = 99;
    p.bounce.bounceTechs[3][0].note = 24;
    p.initBounceSettings();
    EXPECT_EQ (p.bounce, BounceSettings());
}

TEST_F (ProcessorWithDrums, NewMapMovesPercussionNotesOfPartsAndVariations)
{
    auto map = p.getPercussionMap();
    // Moves the snare's directo from 38 to 40.
    at (map, 1, 0) = 40;
    const auto result = p.setPercussionMap (map);

    EXPECT_EQ (result.change, PercussionMapChange::applied);
    EXPECT_EQ (result.map, map);
    EXPECT_EQ (p.getPercussionMap(), map);
    // Part 25's 38 becomes 40 while its 41 stays. Part 24's 38 is untouched, and the variation and
    // previous generation follow the snare's change.
    EXPECT_EQ (p.parts[25][0].pitch, 40);
    EXPECT_EQ (p.parts[25][1].pitch, 41);
    EXPECT_EQ (p.parts[24][0].pitch, 38);           // the bass drum's fuerte is not the snare's
    EXPECT_EQ (p.variationParts[1][25][0].pitch, 40);
    EXPECT_EQ (p.previousGeneration.parts[25][0].pitch, 40);
    EXPECT_EQ (p.percussionMapRepairs, 0);
}

TEST_F (ProcessorWithDrums, MapWithANoteOutsideMidiIsRepairedAndCounted)
{
    auto map = p.getPercussionMap();
    at (map, 1, 0) = 40;
    // -1 is outside MIDI's 0..127, so this entry is put back to its default 49, while the valid
    // change at (1, 0) is still applied.
    at (map, 7, 2) = -1;
    const auto result = p.setPercussionMap (map);

    EXPECT_EQ (result.change, PercussionMapChange::repaired);
    EXPECT_EQ (p.percussionMapRepairs, 1);
    EXPECT_EQ (at (p.percussionMap, 7, 2), 49);     // Ride muteado back to its default
    EXPECT_EQ (at (p.percussionMap, 1, 0), 40);
    EXPECT_EQ (result.map, p.getPercussionMap());
    EXPECT_EQ (p.parts[25][0].pitch, 40);

    // 128 is just above the range; a second repair brings the count to 2.
    at (map, 7, 2) = 128;
    p.setPercussionMap (map);
    EXPECT_EQ (p.percussionMapRepairs, 2);
}

TEST_F (ProcessorWithDrums, MapWithTwoStrokesOfOneDrumOnOneNoteIsRefused)
{
    const auto before = p.getPercussionMap();
    auto map = before;
    at (map, 1, 0) = 41;                               // Snare directo onto its own fuerte
    const auto result = p.setPercussionMap (map);

    // Both snare strokes would then play note 41, so the map is refused. The result reports drum
    // 1, strokes 0 and 1, and nothing changes.
    EXPECT_EQ (result.change, PercussionMapChange::refusedSharedNote);
    ASSERT_TRUE (result.sharedNote.has_value());
    EXPECT_EQ (result.sharedNote->drum, 1);
    EXPECT_EQ (result.sharedNote->firstStroke, 0);
    EXPECT_EQ (result.sharedNote->secondStroke, 1);
    EXPECT_EQ (result.sharedNote->note, 41);
    EXPECT_EQ (result.map, before);
    EXPECT_EQ (p.getPercussionMap(), before);
    EXPECT_EQ (p.parts[25][0].pitch, 38);              // the two strokes stay apart
    EXPECT_EQ (p.parts[25][1].pitch, 41);
    EXPECT_EQ (p.percussionMapRepairs, 0);

    // The same note on two different drums is fine.
    map = before;
    // Drum 0's stroke 0 moves to 51; sharing a note across different drums is accepted.
    at (map, 0, 0) = 51;
    EXPECT_EQ (p.setPercussionMap (map).change, PercussionMapChange::applied);
}

TEST (BounceSettings, RangeOverridesAreCopiedAndSetForOrchestralPartsOnly)
{
    MelvaneProcessor p;
    // Only orchestral parts take overrides: 24 and up, -1 and 36 are refused.
    EXPECT_TRUE (p.setPartRange (2, { 40, 300 }));
    EXPECT_TRUE (p.setPartRange (0, { 80, 70 }));      // unordered is kept
    EXPECT_FALSE (p.setPartRange (24, { 40, 50 }));
    EXPECT_FALSE (p.setPartRange (-1, { 40, 50 }));
    EXPECT_FALSE (p.setPartRange (36, { 40, 50 }));

    const auto ranges = p.copyPartRanges();
    ASSERT_EQ (ranges.size(), 36u);
    // 300 is clamped to 127. The unordered 80, 70 is stored as given, and only effectivePartTable
    // reads its lowest note as 70.
    EXPECT_EQ (ranges[2], (PartRange { 40, 127 }));
    EXPECT_EQ (ranges[0], (PartRange { 80, 70 }));
    EXPECT_EQ (ranges[24], (PartRange { -1, -1 }));
    EXPECT_EQ (effectivePartTable (ranges)[0].lowestNote, 70);
}

TEST (BounceSettings, TrackLabelsNameTheBalanceTracks)
{
    MelvaneProcessor p;
    const auto horns = partDisplayName (4);
    // Track codes past the parts name the same part: 40 is part 4's short track and 76 its layer
    // track.
    EXPECT_EQ (p.bounceTrackLabel (40), horns + " (corto)");
    EXPECT_EQ (p.bounceTrackLabel (76), horns + " (capa)");
    EXPECT_EQ (p.bounceTrackLabel (0), partDisplayName (0));

    // With split on, parts 0 and 23 gain "(largo)" but part 30 doesn't.
    p.bounce.bounceSplit = true;
    EXPECT_EQ (p.bounceTrackLabel (0), partDisplayName (0) + " (largo)");
    EXPECT_EQ (p.bounceTrackLabel (23), partDisplayName (23) + " (largo)");
    EXPECT_EQ (p.bounceTrackLabel (30), partDisplayName (30));

    const ScopedLanguage english (1);
    EXPECT_EQ (p.bounceTrackLabel (40), "Horns 1-4 (short)");
    EXPECT_EQ (p.bounceTrackLabel (89), "Contrabassoon (layer)");
    EXPECT_EQ (p.bounceTrackLabel (16), "Melody guide (long)");
}
