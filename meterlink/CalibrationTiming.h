#pragma once

#include <cstdint>

// The timing contract between the calibration MIDI file and the meters'
// calibration listener, in beats of a 120 bpm file: a sync note for every
// track at beat 0, then calibration index k alone from beat 6 x (k + 1).

constexpr int32_t calibrationTempoBpm = 120;
constexpr int32_t calibrationBeatsPerSlot = 6;    ///< grid of the notes after the sync
constexpr double calibrationSyncWindowBeats = 4.0; ///< the sync hit must fall within this
constexpr double calibrationGridToleranceBeats = 1.5;
constexpr double calibrationMeasureFromBeats = 1.5; ///< after the note's onset
constexpr double calibrationMeasureToBeats = 3.5;
constexpr double calibrationMeasureSlackBeats = 0.1;
constexpr double calibrationJumpToleranceBeats = 0.25; ///< a larger jump of the host's position restarts
constexpr double calibrationTimeoutBeats = 12.0;   ///< after the last slot
constexpr double calibrationJudgeWindowSeconds = 0.05; ///< the listener judges levels over windows this long

/** Start tick of calibration index k's note: (6k + 6) x ppq. */
constexpr int64_t calibrationSlotStart (int32_t index, int32_t ppq) noexcept
{
    return (static_cast<int64_t> (calibrationBeatsPerSlot) * index + calibrationBeatsPerSlot) * ppq;
}
