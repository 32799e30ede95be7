#pragma once

#include "book/Analisis.h"
#include "book/ChapterText.h"
#include "engine/Form.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** What the user chose for the chapter's music besides the analysis. */
struct PlanOptions
{
    int32_t tonic = -1;             ///< pitch class, or -1 for the dominant recipe's own
    std::string recipe;             ///< a recipe name that overrides every scene's; empty for none
    bool themes = true;             ///< characters and places get themes
    int32_t maxCharacterThemes = 4;
    int32_t maxPlaceThemes = 2;
};

/** A chapter's musical structure: one section per scene, lengths following
    the reading time, and what the score composer needs per scene. The seven
    per-scene lists hold one entry per scene, in order. */
struct ChapterPlan
{
    Form form;
    int32_t style = 10;
    std::string recipeKey;                       ///< the dominant recipe
    std::vector<int32_t> scenePresets;           ///< recipe index per scene
    std::vector<int32_t> sceneScales;            ///< scale index per scene after the mode adjustment
    std::vector<double> sceneTensions;           ///< as analysed, not clamped
    std::vector<std::string> leadThemes;         ///< first themed character, else "@" + place, else empty
    std::vector<std::vector<std::string>> otherThemes;
    std::vector<std::string> placeThemes;        ///< "@" + place when a character leads the scene
    std::vector<std::string> themeNames;         ///< names that own a theme, in ranking order
    int32_t tonic = 0;                           ///< 0..11
    int32_t homeScale = 0;
    double readingSeconds = 0.0;
    double musicSeconds = 0.0;

    /** The name, folded, is one of the folded theme names. */
    bool hasThemeName (const std::string& name) const;
};

/** The chapter plan of an analysis; an empty form when it has no scenes.
    Any thread; touches no shared state. */
ChapterPlan structureFromAnalysis (const TextoCapitulo& chapter, const Analisis& analysis, const PlanOptions& options);

/** Scales 1, 2, 4, 8, 9 and 10 sound minor. */
bool isMinorLikeScale (int32_t scale) noexcept;

} // namespace corvel
