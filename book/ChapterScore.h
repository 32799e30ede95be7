#pragma once

#include "book/ChapterPlan.h"
#include "book/ChapterThemes.h"
#include "engine/PercussionMap.h"

#include <cstdint>
#include <vector>

namespace corvel
{

/** What the composer needs of one scene besides its section. Themes are
    borrowed from the composition's ThemeStore and must outlive the call. */
struct SceneScoreInput
{
    int32_t recipeIndex = 10;
    int32_t scale = 0;
    int32_t keyPitchClass = 0;
    double tension = 0.3;
    const ThemeNotes* leadTheme = nullptr;
    std::vector<const ThemeNotes*> otherThemeList;
    const ThemeNotes* placeTheme = nullptr;
};

/** The chapter's 36 parts and what the curves and the report need of them. */
struct ChapterScore
{
    ChapterParts parts;                          ///< 36 lists, index = part
    std::vector<Chord> chords;                   ///< every scene's chords, in order
    std::vector<std::vector<int32_t>> roles;     ///< [part][scene]: 2 theme, 0 pad, 1 otherwise
    std::vector<std::vector<int32_t>> motifKinds; ///< per scene, in statement order
    int32_t homecoming = -1;                     ///< tick of the closing chord of a key-lifted last scene; -1: none
};

/** Writes the chapter's score scene by scene: chords, pads or pedal, bass,
    accompaniment, themes, percussion; pivot notes between scenes and the
    final cadence. The same arguments always give the same score. Q below 1
    counts as 480. Plans whose scene list does not match their sections give
    36 empty parts. Message thread; touches nothing shared. */
ChapterScore writeChapterScore (const ChapterPlan& plan, const std::vector<SceneScoreInput>& scenes,
                                const ThemeNotes& baseMelody, int32_t tonic, int32_t themeScale,
                                int32_t ticksPerQuarter, int32_t seed, const PercussionMap& percussion);

} // namespace corvel
