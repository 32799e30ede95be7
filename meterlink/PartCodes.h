#pragma once

#include <cstdint>
#include <vector>

// Track codes of the balance, compiled into both plug-ins so that they number
// the tracks of the calibration identically. PartCode = trackType x 36 + part:
// trackType 0 the part's single (or long) track, 1 its short track, 2 its
// layer track; types 1 and 2 exist only for the orchestral parts 0..23. Valid
// codes: 0..35, 36..59, 72..95 (code values 0..107).

constexpr int32_t partCodeCount = 108;
constexpr int32_t partsPerTrackType = 36;
constexpr int32_t orchestralPartsWithTracks = 24;

/** Which track types the calibration file holds. */
struct TrackTypeFlags
{
    bool split = false; ///< short tracks (calibrationFlags bit 0)
    bool layer = false; ///< layer tracks (calibrationFlags bit 1)
};

/** The flags of a calibrationFlags word: other bits ignored. */
TrackTypeFlags trackTypeFlagsFromWord (uint32_t word) noexcept;
/** (layer ? 2 : 0) | (split ? 1 : 0). */
uint32_t calibrationFlagsWord (TrackTypeFlags flags) noexcept;

/** [0], then 1 when split, then 2 when layer. */
std::vector<int32_t> activeTrackTypes (TrackTypeFlags flags);
/** The size of activeTrackTypes, without building it (audio thread). */
int32_t activeTrackTypeCount (TrackTypeFlags flags) noexcept;

/** The PartCode at a calibration order index; -1 for an index outside the
    order or a gap (parts 24..35 of the short and layer types). Any thread. */
int32_t calibrationIndexToPartCode (TrackTypeFlags flags, int32_t index) noexcept;
/** The calibration order index of a PartCode; -1 for an invalid code or a
    track type that is not active. Any thread. */
int32_t partCodeToCalibrationIndex (TrackTypeFlags flags, int32_t code) noexcept;

/** True for 0..35, 36..59 and 72..95. */
bool isValidPartCode (int32_t code) noexcept;

/** Target level of a track relative to the others, dB: the part's offset,
    3 dB lower for a short track and 9 dB lower for a layer track; 0 for a
    code outside 0..107. */
double targetLevelOffset (int32_t code) noexcept;

/** ITU-R BS.1770 loudness of a K-weighted mean square (the mean power):
    10 log10(max(power, 1e-20)) - 0.691 LUFS. A NaN power reads as silence. */
double loudnessFromPower (double power) noexcept;

/** The meter's name for the same formula. */
inline double loudnessFromMeanSquare (double meanSquare) noexcept { return loudnessFromPower (meanSquare); }
