#include "core/CalibrationNotes.h"

#include "engine/Arithmetic.h"
#include "meterlink/CalibrationTiming.h"

#include <algorithm>

namespace
{
    constexpr uint8_t articulationNormal = 1;
    constexpr uint8_t articulationStaccato = 2;

    ScoreNote calibrationNote (int32_t part, int32_t pitch, int64_t start, int32_t length, uint8_t articulation)
    {
        ScoreNote note;
        note.pitch = pitch;
        note.start = static_cast<int32_t> (start);
        note.length = length;
        note.velocity = calibrationVelocity;
        note.part = part;
        note.articulation = articulation;
        return note;
    }
}

int32_t calibrationPitch (int32_t part, const PercussionMap& map, const std::vector<PartRange>& overrides)
{
    if (part >= 0 && part < numOrchestralParts)
    {
        const auto [a, b] = partNoteRange (part, overrides);
        const int32_t low = std::min (a, b), high = std::max (a, b);
        return roundHalfAway (low + 0.45 * (high - low));
    }
    if (part >= firstPercussionPart && part < numParts)
        return map[static_cast<size_t> ((part - firstPercussionPart) * numStrokes)];
    return 60;
}

void calibrationShortRun (std::vector<ScoreNote>& list, int32_t pitch, int64_t start, int32_t ppq)
{
    const int32_t part = list.empty() ? 0 : list.front().part;
    for (int32_t i = 0; i < 8; ++i)
        list.push_back (calibrationNote (part, pitch, start + static_cast<int64_t> (i) * ppq / 2, ppq / 4,
                                         articulationStaccato));
}

std::array<std::vector<ScoreNote>, numParts> calibrationLongNotes (const PercussionMap& map, TrackTypeFlags flags,
                                                                   int32_t ppq, const std::vector<PartRange>& overrides)
{
    std::array<std::vector<ScoreNote>, numParts> lists;
    for (int32_t part = 0; part < numParts; ++part)
    {
        if (part == melodyGuidePart)
            continue;
        auto& list = lists[static_cast<size_t> (part)];
        const int32_t pitch = calibrationPitch (part, map, overrides);
        const int64_t slot = calibrationSlotStart (partCodeToCalibrationIndex (flags, part), ppq);
        list.push_back (calibrationNote (part, pitch, 0, ppq, articulationNormal));
        if (part < numOrchestralParts)
        {
            list.push_back (calibrationNote (part, pitch, slot, 4 * ppq, articulationNormal));
            if (flags.split)
            {
                list.push_back (calibrationNote (part, pitch, 0, ppq / 4, articulationStaccato));
                const int32_t shortIndex = partCodeToCalibrationIndex (flags, partsPerTrackType + part);
                calibrationShortRun (list, pitch, calibrationSlotStart (shortIndex, ppq), ppq);
            }
        }
        else
        {
            for (int32_t hit = 0; hit < 4; ++hit)
                list.push_back (calibrationNote (part, pitch, slot + static_cast<int64_t> (hit) * ppq, ppq / 2,
                                                 articulationNormal));
        }
    }
    return lists;
}

std::array<std::vector<ScoreNote>, numParts> calibrationLayerNotes (TrackTypeFlags flags, int32_t ppq,
                                                                    const std::vector<PartRange>& overrides,
                                                                    const PercussionMap& map)
{
    std::array<std::vector<ScoreNote>, numParts> lists;
    if (! flags.layer)
        return lists;
    for (int32_t part = 0; part < numOrchestralParts; ++part)
    {
        if (part == melodyGuidePart)
            continue;
        auto& list = lists[static_cast<size_t> (part)];
        const int32_t pitch = calibrationPitch (part, map, overrides);
        list.push_back (calibrationNote (part, pitch, 0, ppq / 4, articulationStaccato));
        const int32_t layerIndex = partCodeToCalibrationIndex (flags, 2 * partsPerTrackType + part);
        calibrationShortRun (list, pitch, calibrationSlotStart (layerIndex, ppq), ppq);
    }
    return lists;
}

std::array<std::vector<ControllerEvent>, numParts> calibrationControllers()
{
    std::array<std::vector<ControllerEvent>, numParts> lanes;
    for (int32_t part = 0; part < numOrchestralParts; ++part)
    {
        lanes[static_cast<size_t> (part)].push_back ({ 0, 1, 64, part });
        lanes[static_cast<size_t> (part)].push_back ({ 0, 11, 100, part });
    }
    return lanes;
}
