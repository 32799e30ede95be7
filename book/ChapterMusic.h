#pragma once

#include "book/ChapterPlan.h"
#include "engine/PercussionMap.h"
#include "engine/Timeline.h"

#include <cstdint>
#include <vector>

namespace corvel
{

/** A chapter's composed music, ready to be installed as the current piece. */
struct ChapterMusic
{
    std::vector<std::vector<ScoreNote>> parts;              ///< 36 lists, shaped by the controller curves
    std::vector<std::vector<ControllerEvent>> controllers;  ///< lanes of those same notes
    std::vector<Chord> chords;
    std::vector<ScoreNote> melody;                          ///< the chapter's base melody
    Timeline timeline;                                      ///< ppq 480 even when empty
    int32_t ticksPerQuarter = 480;
    std::vector<std::vector<int32_t>> motifKinds;           ///< per scene, the statement kinds
};

/** Composes a chapter plan: base melody, themes, score, controller curves
    and timeline. The same plan, seed and percussion map always give the same
    music, whatever the user's learned style holds. A plan without sections,
    or whose recipes do not match its sections, gives an empty record.
    Message thread. */
ChapterMusic composeChapterScore (const ChapterPlan& plan, int32_t seed, const PercussionMap& percussion);

} // namespace corvel
