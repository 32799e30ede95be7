// Part codes, calibration order and target levels.

#include "meterlink/CalibrationTiming.h"
#include "meterlink/PartCodes.h"

#include <gtest/gtest.h>

#include <cmath>

// With no extra type, only indices 0..35 exist, and each maps to the same code. Split adds indices
// 36..71 with codes equal to the index, but 60 and 71 map to nothing. Layer alone puts its block
// at indices 36..71 and shifts codes by 36, as 40 gives 76.
TEST (PartCodes, EdgeTable)
{
    const TrackTypeFlags off { false, false }, split { true, false }, layer { false, true }, both { true, true };
    struct Case { TrackTypeFlags flags; int32_t index, code; };
    const Case toCode[] = {
        { off, 35, 35 }, { off, 36, -1 }, { off, -1, -1 },
        { split, 40, 40 }, { split, 60, -1 }, { split, 71, -1 }, { split, 72, -1 },
        { layer, 40, 76 }, { layer, 71, -1 },
        { both, 76, 76 }, { both, 40, 40 }, { both, 107, -1 }, { both, 108, -1 },
    };
    for (const auto& c : toCode)
        EXPECT_EQ (calibrationIndexToPartCode (c.flags, c.index), c.code) << c.index;

    // The reverse direction. A split code has no index while split is off. With layer alone, code
    // 76 comes back as index 40, while code 40 has no index.
    const Case toIndex[] = {
        { off, -1, 40 }, { split, 40, 40 }, { layer, 40, 76 }, { layer, -1, 40 }, { both, 76, 76 },
    };
    for (const auto& c : toIndex)
        EXPECT_EQ (partCodeToCalibrationIndex (c.flags, c.code), c.index) << c.code;

    // Codes 60, 108 and -1 have no index under any flags.
    for (const auto flags : { off, split, layer, both })
    {
        EXPECT_EQ (partCodeToCalibrationIndex (flags, 60), -1);
        EXPECT_EQ (partCodeToCalibrationIndex (flags, 108), -1);
        EXPECT_EQ (partCodeToCalibrationIndex (flags, -1), -1);
    }
}

TEST (PartCodes, IndexAndCodeRoundTripForEveryFlagCombination)
{
    // Each of the four words 0..3 is read as flags and must give back the same word.
    for (int bits = 0; bits < 4; ++bits)
    {
        const auto flags = trackTypeFlagsFromWord (static_cast<uint32_t> (bits));
        EXPECT_EQ (calibrationFlagsWord (flags), static_cast<uint32_t> (bits));
        // Each active type gets a block of 36 indices, so count / 36 is the number of active
        // types.
        const int32_t count = 36 * static_cast<int32_t> (activeTrackTypes (flags).size());
        EXPECT_EQ (activeTrackTypeCount (flags), count / 36);
        int32_t valid = 0;
        for (int32_t index = 0; index < count; ++index)
        {
            const int32_t code = calibrationIndexToPartCode (flags, index);
            if (code < 0)
                continue;
            ++valid;
            EXPECT_EQ (partCodeToCalibrationIndex (flags, code), index) << bits << " " << index;
        }
        for (int32_t code = 0; code < partCodeCount; ++code)
        {
            const int32_t index = partCodeToCalibrationIndex (flags, code);
            if (index >= 0)
                EXPECT_EQ (calibrationIndexToPartCode (flags, index), code);
        }
        // 36 valid indices for the base type plus 24 for each extra type. Twelve of each extra
        // block of 36 therefore map to nothing.
        EXPECT_EQ (valid, 36 + (flags.split ? 24 : 0) + (flags.layer ? 24 : 0));
    }
    // Type 0 is always listed. Split adds 1 and layer adds 2.
    EXPECT_EQ (activeTrackTypes ({ true, true }), (std::vector<int32_t> { 0, 1, 2 }));
    EXPECT_EQ (activeTrackTypes ({ false, true }), (std::vector<int32_t> { 0, 2 }));
}

TEST (PartCodes, TargetLevelsAndLoudness)
{
    // Codes outside the table, -1 and 108, get no offset.
    EXPECT_EQ (targetLevelOffset (4), 1.0);
    EXPECT_EQ (targetLevelOffset (40), -2.0);
    EXPECT_EQ (targetLevelOffset (76), -8.0);
    EXPECT_EQ (targetLevelOffset (34), -12.0);
    EXPECT_EQ (targetLevelOffset (0), -3.0);
    EXPECT_EQ (targetLevelOffset (-1), 0.0);
    EXPECT_EQ (targetLevelOffset (108), 0.0);
    // A power of 1.0 gives exactly -0.691. Zero and NaN power both give the finite -200.691 rather
    // than minus infinity or NaN.
    EXPECT_DOUBLE_EQ (loudnessFromPower (1.0), -0.691);
    EXPECT_DOUBLE_EQ (loudnessFromPower (0.0), -200.691);
    EXPECT_DOUBLE_EQ (loudnessFromPower (std::nan ("")), -200.691);
}

TEST (CalibrationTiming, SlotStarts)
{
    // The three cases fit (index + 1) × 6 × 480. Index 0 gives 2880, index 35 gives 36 × 2880 =
    // 103680 = 108 × 960, and index 40 gives 41 × 2880 = 118080.
    EXPECT_EQ (calibrationSlotStart (0, 480), 2880);
    EXPECT_EQ (calibrationSlotStart (40, 480), 118080);
    EXPECT_EQ (calibrationSlotStart (35, 480), 108 * 960);
}
