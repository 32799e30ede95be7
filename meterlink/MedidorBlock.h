#pragma once

#include <cstddef>
#include <cstdint>

// The shared-memory block through which the main plug-in and its meters meet:
// a header and 128 meter slots, every field one naturally aligned 32-bit
// little-endian word. The layout is a wire format shared with other
// processes (and other builds): fields are declared as raw words and read and
// written only through SlotWords.h, floats as their IEEE-754 bit patterns.

constexpr uint32_t medidorMagic = 0x4D454433;   ///< bytes 33 44 45 4D: "3DEM"
constexpr int medidorSlotCount = 128;
constexpr int medidorBandCount = 31;            ///< third-octave bands, 1000 x 2^((k - 17) / 3) Hz
constexpr uint32_t calibrationFlagSplit = 1u;   ///< the calibration file has separate short tracks
constexpr uint32_t calibrationFlagLayer = 2u;   ///< the calibration file has layer tracks
/** Set with the other two by every calibration file written since the block
    was made. A new block (a new session) has none: its flags then say
    nothing of the file the DAW plays, which may hold short and layer tracks. */
constexpr uint32_t calibrationFlagWritten = 4u;

/** One meter's slot: 52 words. Types of the words as the meter and the main
    plug-in read them: u32, i32 or f32. */
struct MedidorSlot
{
    uint32_t inUse;            ///< u32: 1 while a meter holds the slot
    uint32_t heartbeat;        ///< u32: steadyMillis of the meter's last beat (every 500 ms)
    uint32_t servedCode;       ///< i32: PartCode whose correction the meter applies, -1 none
    uint32_t measuredCode;     ///< i32: PartCode of the last completed measurement, -1 none
    uint32_t calibrationState; ///< i32: the meter's calibration listener state 0..5
    uint32_t measuredLufs;     ///< f32: loudness of the last measurement, -1000 none
    uint32_t levelLufs;        ///< f32: running loudness, -200 silent
    uint32_t appliedGainDb;    ///< f32: correction gain the meter applies
    uint32_t commandSeq;       ///< u32: incremented by the main plug-in after a command
    uint32_t cmdGainDb;        ///< f32: commanded gain
    uint32_t bandLevelsDb[medidorBandCount]; ///< f32 x 31: band levels of the last measurement, band 0 lowest
    uint32_t bandsValid;       ///< u32: 1 when bandLevelsDb holds a measurement
    uint32_t cmdHighPassHz;    ///< f32: commanded high-pass (0 = off)
    uint32_t cmdBodyHz;        ///< f32: commanded body band centre
    uint32_t cmdBodyDb;        ///< f32: commanded body band gain
    uint32_t cmdBrightHz;      ///< f32: commanded brightness shelf corner
    uint32_t cmdBrightDb;      ///< f32: commanded brightness shelf gain
    uint32_t cmdEqOn;          ///< u32: commanded equaliser switch
    uint32_t usedHighPassHz;   ///< f32: high-pass in use
    uint32_t usedBodyDb;       ///< f32: body gain in use
    uint32_t usedBrightDb;     ///< f32: brightness gain in use
    uint32_t usedEqOn;         ///< u32: 1 while the meter's equaliser is on
};

struct MedidorSharedBlock
{
    uint32_t magic;            ///< medidorMagic once stamped
    uint32_t calibrationFlags; ///< calibrationFlagSplit | calibrationFlagLayer of the last calibration file
    MedidorSlot slots[medidorSlotCount];
    /** u32: steadyMillis of the main plug-in's last reading of the slots, 0
        never. Last, so that a block of an earlier build (26,632 bytes, made
        before this word) is only grown by the next opener, its slots where
        they were. */
    uint32_t mainReadBeat;
};

constexpr size_t medidorSlotBytes = 208;
constexpr size_t medidorBlockBytes = 26636;

static_assert (sizeof (MedidorSlot) == medidorSlotBytes);
static_assert (offsetof (MedidorSlot, inUse) == 0);
static_assert (offsetof (MedidorSlot, heartbeat) == 4);
static_assert (offsetof (MedidorSlot, servedCode) == 8);
static_assert (offsetof (MedidorSlot, measuredCode) == 12);
static_assert (offsetof (MedidorSlot, calibrationState) == 16);
static_assert (offsetof (MedidorSlot, measuredLufs) == 20);
static_assert (offsetof (MedidorSlot, levelLufs) == 24);
static_assert (offsetof (MedidorSlot, appliedGainDb) == 28);
static_assert (offsetof (MedidorSlot, commandSeq) == 32);
static_assert (offsetof (MedidorSlot, cmdGainDb) == 36);
static_assert (offsetof (MedidorSlot, bandLevelsDb) == 40);
static_assert (offsetof (MedidorSlot, bandsValid) == 164);
static_assert (offsetof (MedidorSlot, cmdHighPassHz) == 168);
static_assert (offsetof (MedidorSlot, cmdBodyHz) == 172);
static_assert (offsetof (MedidorSlot, cmdBodyDb) == 176);
static_assert (offsetof (MedidorSlot, cmdBrightHz) == 180);
static_assert (offsetof (MedidorSlot, cmdBrightDb) == 184);
static_assert (offsetof (MedidorSlot, cmdEqOn) == 188);
static_assert (offsetof (MedidorSlot, usedHighPassHz) == 192);
static_assert (offsetof (MedidorSlot, usedBodyDb) == 196);
static_assert (offsetof (MedidorSlot, usedBrightDb) == 200);
static_assert (offsetof (MedidorSlot, usedEqOn) == 204);
static_assert (sizeof (MedidorSharedBlock) == medidorBlockBytes);
static_assert (offsetof (MedidorSharedBlock, magic) == 0);
static_assert (offsetof (MedidorSharedBlock, calibrationFlags) == 4);
static_assert (offsetof (MedidorSharedBlock, slots) == 8);
static_assert (offsetof (MedidorSharedBlock, mainReadBeat) == 26632);
static_assert (alignof (MedidorSharedBlock) == 4);
static_assert (sizeof (float) == 4);
