#pragma once

#include "book/MoodPresets.h"
#include "book/Motifs.h"
#include "book/ScoreHelpers.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvel
{

/** A character's or place's theme: the best of 12 melodies seeded by the
    32-bit FNV-1a of the trimmed, folded name (a place's starts with "@"),
    then moved to the tonic by at most 6 semitones up or 5 down. The user's
    learned style is left out, so a name always gives the same theme. */
ThemeNotes createTheme (const std::string& name, int32_t tonic, int32_t ticksPerQuarter);

/** The themes of one composition, made on first request and never changed.
    Entries never move, so the pointers it hands out stay valid while it
    lives, however many themes are added later. */
class ThemeStore
{
public:
    ThemeStore (int32_t tonic, int32_t ticksPerQuarter) : tonic (tonic), ticksPerQuarter (ticksPerQuarter) {}

    /** The theme of a name (" Ana", "ana" and "Ána" share one), or null when
        the name is blank or its theme has no notes. */
    const ThemeNotes* themeFor (const std::string& name);

    size_t size() const noexcept { return themes.size(); }

private:
    int32_t tonic;
    int32_t ticksPerQuarter;
    std::map<std::string, ThemeNotes> themes;
};

/** How often each theme (by identity) has been stated in this composition. */
using StatementCounts = std::map<const ThemeNotes*, int32_t>;

/** Where a scene lies and how it sounds, as the score composer sets it out. */
struct SceneFrame
{
    int32_t start = 0;            ///< first tick
    int32_t end = 0;              ///< tick after the last bar
    int32_t bars = 1;
    int32_t ticksPerBar = 1920;
    int32_t beat = 480;           ///< ticks per beat of the metre
    int32_t ticksPerQuarter = 480;
    int32_t numerator = 4;
    int32_t key = 0;              ///< pitch class of the scene
    int32_t tonic = 0;            ///< chapter tonic the themes are written in
    std::vector<int32_t> scale;   ///< intervals of the scene's scale
    double tension = 0.3;         ///< 0..1
    int32_t recipe = 10;
    bool lastScene = false;
    int32_t homecoming = -1;      ///< tick from which a key-lifted last scene is back in the tonic; -1: none
    const MoodPreset* preset = nullptr;  ///< the recipe's table entry; null looks it up by index

    const MoodPreset& recipePreset() const;
};

/** The scene's character themes, stated in turn in the recipe's theme parts
    (the base melody leads when no theme does); each kind is appended to kinds. */
void writeThemeStatements (const SceneFrame& frame, const ThemeNotes* leadTheme,
                           const std::vector<const ThemeNotes*>& otherThemes, const ThemeNotes& baseMelody,
                           StatementCounts& counts, ChapterParts& parts, std::vector<int32_t>& kinds);

/** The scene's place theme once, at half speed, in the first free part of
    18, 13, 2, 4, 0, 14. Its statement is counted even when no part is free. */
void writePlaceTheme (const SceneFrame& frame, const ThemeNotes* placeTheme, StatementCounts& counts,
                      ChapterParts& parts, std::vector<int32_t>& kinds);

} // namespace corvel
