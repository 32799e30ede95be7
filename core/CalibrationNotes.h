#pragma once

#include "engine/PartTable.h"
#include "engine/PercussionMap.h"
#include "engine/ScoreTypes.h"
#include "meterlink/PartCodes.h"

#include <array>
#include <cstdint>
#include <vector>

// The notes of the calibration MIDI file that the meters listen to: a sync
// note of every track at tick 0, then each track alone in its slot of the
// calibration order, (6k + 6) quarter notes after the sync, at 120 bpm.
// Plain functions of their inputs; message thread.

/** Velocity of every calibration note. */
constexpr int32_t calibrationVelocity = 80;

/** The note a part is calibrated on: parts 0..23 at 45 % of their range
    (overrides applied, bounds put in order), parts 24..35 the first stroke
    of their drum in the map, 60 for anything else. */
int32_t calibrationPitch (int32_t part, const PercussionMap& map, const std::vector<PartRange>& overrides);

/** Eight staccato notes of pitch, q / 4 long, every half beat from start. */
void calibrationShortRun (std::vector<ScoreNote>& list, int32_t pitch, int64_t start, int32_t ppq);

/** The 36 note lists of the parts' own tracks (the short runs included, which
    the export model moves to the short tracks when it splits). The melody
    guide (16) gets none. */
std::array<std::vector<ScoreNote>, numParts> calibrationLongNotes (const PercussionMap& map, TrackTypeFlags flags,
                                                                   int32_t ppq, const std::vector<PartRange>& overrides);

/** The 36 layer-track lists: empty unless layer is on, then a sync note and a
    short run in the layer slot for each orchestral part except the guide. */
std::array<std::vector<ScoreNote>, numParts> calibrationLayerNotes (TrackTypeFlags flags, int32_t ppq,
                                                                    const std::vector<PartRange>& overrides,
                                                                    const PercussionMap& map);

/** Modulation 64 and expression 100 at tick 0 for parts 0..23. */
std::array<std::vector<ControllerEvent>, numParts> calibrationControllers();
