#pragma once

// The steps of the chapter score composer that write one scene's
// accompaniment and percussion; shared by its source files only.

#include "book/ChapterThemes.h"
#include "book/MoodPresets.h"
#include "engine/BarMap.h"
#include "engine/PercussionMap.h"

#include <vector>

namespace corvel
{

/** One chord of a scene on the tick grid. */
struct SceneChord
{
    ScaleChord chord;
    int32_t start = 0;
    int32_t end = 0;
    int32_t key = 0;        ///< key pitch class the chord's figures are played in
    bool closing = false;   ///< the chord that closes the chapter
};

/** The frame of a scene with the bar map it was laid out on. */
struct SceneLayout
{
    SceneFrame frame;
    const BarMap* bars = nullptr;
    int32_t firstBar = 0;   ///< bar index of the scene's first bar in the chapter
};

/** The recipe's accompaniment figure over the scene's chords. */
void writeAccompaniment (const SceneLayout& scene, const MoodPreset& recipe, const std::vector<SceneChord>& chords,
                         ChapterParts& parts);

/** Timpani, drums and swells of a scene; the next scene's tension (0..1) and
    recipe decide the transition swell (ignored in the last scene). */
void writeScenePercussion (const SceneLayout& scene, const PercussionMap& map, double nextTension, int32_t nextRecipe,
                           ChapterParts& parts);

/** Gives the closing chord of the last bar (ticks f to e) every tone of
    closingTones (root first) that no part sounds there, above lowestBass
    (-1: no bass), moving no part in parallel fifths or octaves with another
    part's move into the bar (from its last note before, held or not) where
    another choice, in any octave of the part's range, avoids it. */
void soundEveryClosingTone (const MoodPreset& recipe, const std::vector<int32_t>& closingTones, int32_t lowestBass,
                            int32_t f, int32_t e, ChapterParts& parts);

} // namespace corvel
