#include "meterlink/PartCodes.h"

#include <array>
#include <cmath>

namespace
{
    /** Target level offsets of the 36 parts (track type 0), dB. */
    constexpr std::array<int8_t, partsPerTrackType> partOffsets {
        -3, -3, -3, -3,   // flutes, oboes, clarinets, bassoons
        1,                // horns
        2, 2,             // trumpets, trombones
        0, 0,             // tuba, timpani
        -4,               // harp
        -2,               // piano
        0, 0, 0, 0, 0, 0, // strings, melody guide
        -3, -3,           // contrabassoon, English horn
        -2,               // piccolo
        -3,               // bass clarinet
        -6,               // celesta
        -2,               // organ
        -1,               // mixed choir
        0,                // bass drum
        -1,               // snare
        -2, -2,           // toms
        -8,               // closed hi-hat
        -6,               // open hi-hat
        -4,               // crash
        -8,               // ride
        -4, -4,           // cymbals, piatti
        -12,              // triangle
        -4                // tam tam
    };

    /** The active track type at a position of activeTrackTypes, -1 past its end. */
    int32_t activeTypeAt (TrackTypeFlags flags, int32_t position) noexcept
    {
        int32_t types[3] = { 0, 0, 0 };
        int32_t count = 1;
        if (flags.split)
            types[count++] = 1;
        if (flags.layer)
            types[count++] = 2;
        return position >= 0 && position < count ? types[position] : -1;
    }
}

TrackTypeFlags trackTypeFlagsFromWord (uint32_t word) noexcept
{
    return { (word & 1u) != 0, (word & 2u) != 0 };
}

uint32_t calibrationFlagsWord (TrackTypeFlags flags) noexcept
{
    return (flags.layer ? 2u : 0u) | (flags.split ? 1u : 0u);
}

std::vector<int32_t> activeTrackTypes (TrackTypeFlags flags)
{
    std::vector<int32_t> types { 0 };
    if (flags.split)
        types.push_back (1);
    if (flags.layer)
        types.push_back (2);
    return types;
}

int32_t activeTrackTypeCount (TrackTypeFlags flags) noexcept
{
    return 1 + (flags.split ? 1 : 0) + (flags.layer ? 1 : 0);
}

int32_t calibrationIndexToPartCode (TrackTypeFlags flags, int32_t index) noexcept
{
    if (index < 0 || index >= partsPerTrackType * activeTrackTypeCount (flags))
        return -1;
    const int32_t type = activeTypeAt (flags, index / partsPerTrackType);
    const int32_t part = index % partsPerTrackType;
    if (type != 0 && part >= orchestralPartsWithTracks)
        return -1;
    return part + partsPerTrackType * type;
}

bool isValidPartCode (int32_t code) noexcept
{
    if (code < 0 || code >= partCodeCount)
        return false;
    return code / partsPerTrackType == 0 || code % partsPerTrackType < orchestralPartsWithTracks;
}

int32_t partCodeToCalibrationIndex (TrackTypeFlags flags, int32_t code) noexcept
{
    if (! isValidPartCode (code))
        return -1;
    const int32_t type = code / partsPerTrackType;
    for (int32_t position = 0; position < activeTrackTypeCount (flags); ++position)
        if (activeTypeAt (flags, position) == type)
            return code % partsPerTrackType + partsPerTrackType * position;
    return -1;
}

double targetLevelOffset (int32_t code) noexcept
{
    if (code < 0 || code >= partCodeCount)
        return 0.0;
    const int32_t type = code / partsPerTrackType;
    const double offset = partOffsets[static_cast<size_t> (code % partsPerTrackType)];
    return offset - (type == 1 ? 3.0 : type == 2 ? 9.0 : 0.0);
}

double loudnessFromPower (double power) noexcept
{
    // fmax of a NaN power gives the floor: NaN must never become a level.
    return 10.0 * std::log10 (std::fmax (power, 1e-20)) - 0.691;
}
