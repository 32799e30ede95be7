#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** One of the twelve scene recipes: how a scene of this mood is scored.
    Part indexes are those of the engine's part table, styles and scales
    indexes into the engine's style and scale tables. */
struct MoodPreset
{
    const char* key;          ///< ASCII key, the value of a scene's "receta"
    const char* label;        ///< Spanish display label (translate before showing)
    const char* description;  ///< Spanish description, listed in the analysis prompt
    int32_t tempoMin;         ///< bpm at the calm end of the scene's drive
    int32_t tempoMax;         ///< bpm at the driven end
    int32_t timeNumerator;
    int32_t timeDenominator;
    int32_t scale;            ///< 0..12
    int32_t harmonicRhythm;   ///< quarter notes per chord
    int32_t energyCap;        ///< highest section energy of a scene of this recipe
    int32_t style;            ///< orchestration style index, 0-based
    int32_t defaultTonic;     ///< pitch class 0..11
    int32_t themePhrasing;    ///< 0..4
    int32_t figure;           ///< accompaniment figure 0..6; 0 = none
    std::vector<int32_t> themeParts;
    std::vector<int32_t> padParts;
    std::vector<int32_t> bassParts;  ///< the first one leads
    std::vector<int32_t> progression; ///< scale degrees, or semitones above the key when chromatic
    bool chromaticProgression;        ///< every chord a major triad on key + offset
    bool pedal;                       ///< a high string pedal replaces the pad chords
    bool doubledVoicing;              ///< pad chords get root and fifth again, a fourth on odd chords
};

constexpr int32_t moodPresetCount = 12;

/** The twelve recipes in table order, built once (thread-safe) and constant
    for the life of the process. Any thread. */
const std::vector<MoodPreset>& moodPresets();

/** The recipe at an index clamped to 0..11. */
const MoodPreset& moodPresetAt (int32_t index);

/** A recipe name folded for lookup: spaces and hyphens to underscores,
    Spanish accents dropped, ASCII lower-cased, outer underscores removed. */
std::string recipeSlug (const std::string& name);

/** Finds a recipe by key, label or synonym prefix ("Acción Media",
    "misteriosa", "epic"); writes its index on success. */
bool findMoodPresetByName (const std::string& name, int32_t& index);

/** A recipe index chosen from a scene's valence (-1..1), activation and
    tension (0..1). */
int32_t moodPresetForEmotion (double valencia, double activacion, double tension);

} // namespace corvel
