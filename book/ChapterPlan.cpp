/*
 * Turns a chapter's scene analysis into a ChapterPlan. Each scene gets a recipe (forced by the
 * options, named by the scene, or picked from its emotion), its themes, an adjusted scale and a
 * form section whose tempo, dynamics and energy follow the scene's emotion. Themes go to the
 * top-ranked characters and places, up to the per-kind caps. The recipe with the most reading
 * seconds becomes home and sets the style, home scale and default tonic. Bar counts are computed
 * in a second pass, carrying each scene's rounding into the next.
 */
#include "book/ChapterPlan.h"

#include "book/CharacterRanking.h"
#include "book/MoodPresets.h"
#include "book/TextHelpers.h"
#include "engine/Arithmetic.h"
#include "language/Translation.h"

#include <algorithm>

namespace corvel
{
namespace
{
    // The climax rises by keyLiftSemitones only when the tensest scene reaches this tension and is
    // not the first scene.
    constexpr double keyLiftTension = 0.6;
    constexpr int32_t keyLiftSemitones = 2;

    // Place names carry a leading '@'; an empty name is never a place.
    bool isPlace (const std::string& name) { return ! name.empty() && name.front() == '@'; }

    // Both sides go through foldText, and every entry is folded again on each call.
    bool containsFolded (const std::vector<std::string>& names, const std::string& name)
    {
        const auto key = foldText (name);
        return std::any_of (names.begin(), names.end(), [&] (const std::string& n) { return foldText (n) == key; });
    }

    /** The spelling the ranking gave a name (themes are keyed by folded
        names, so "MARTA" in one scene and "marta" in another are the theme
        the ranking spells "Marta"); the name itself when none matches. */
    std::string rankedSpelling (const std::vector<std::string>& names, const std::string& name)
    {
        const auto key = foldText (name);
        for (const auto& n : names)
            if (foldText (n) == key)
                return n;
        return name;
    }

    /** Seconds a reader spends in a scene: from the end of the paragraph
        before it to the end of its last one, at least one second. */
    double sceneReadingSeconds (const TextoCapitulo& chapter, const Escena& scene)
    {
        // desde and hasta are paragraph indices; with paragraphs ending at 10, 25 and 40 s, a
        // scene over paragraphs 1–2 reads for 30 s, and a scene starting at paragraph 0 counts
        // from 0.
        const double end = chapter.paragraphEndSecond (scene.hasta);
        const double start = scene.desde <= 0 ? 0.0 : chapter.paragraphEndSecond (scene.desde - 1);
        return std::max (1.0, end - start);
    }

    // "menor" moves major-like scales to minor ones and "mayor" moves minor-like ones to major;
    // any other word, and scales without a case, stay as they are. E.g. 0 under "menor" gives 1,
    // while 10 under "mayor" stays 10.
    int32_t adjustedScale (int32_t scale, const std::string& modo)
    {
        if (modo == "menor" && ! isMinorLikeScale (scale))
        {
            switch (scale)
            {
                case 0: case 7: return 1;
                case 3: return 4;
                case 5: return 6;
                case 6: return 5;
                default: return scale;
            }
        }
        if (modo == "mayor")
        {
            switch (scale)
            {
                case 1: case 2: case 8: case 9: return 0;
                case 4: return 3;
                default: return scale;
            }
        }
        return scale;
    }

    // Added to drive; any other word, empty included, adds 0.05.
    double rhythmBias (const std::string& ritmo)
    {
        if (ritmo == "rapido") return 0.2;
        if (ritmo == "lento") return -0.1;
        return 0.05;
    }
}

bool isMinorLikeScale (int32_t scale) noexcept
{
    switch (scale)
    {
        case 1: case 2: case 4: case 8: case 9: case 10: return true;
        default: return false;
    }
}

bool ChapterPlan::hasThemeName (const std::string& name) const
{
    return containsFolded (themeNames, name);
}

ChapterPlan structureFromAnalysis (const TextoCapitulo& chapter, const Analisis& analysis, const PlanOptions& options)
{
    ChapterPlan plan;
    plan.readingSeconds = chapter.segundos;
    const auto& scenes = analysis.escenas;
    if (scenes.empty())
        return plan;

    // An unknown override name leaves -1, so each scene keeps its own recipe.
    int32_t overrideIndex = -1;
    if (! options.recipe.empty())
    {
        int32_t found = 0;
        if (findMoodPresetByName (options.recipe, found))
            overrideIndex = found;
    }

    // Ranking order is kept. Characters and places are capped separately, so a name past one cap
    // does not stop names of the other kind.
    if (options.themes)
    {
        int32_t characters = 0, places = 0;
        for (const auto& name : rankCharacters (scenes))
        {
            auto& count = isPlace (name) ? places : characters;
            const auto limit = isPlace (name) ? options.maxPlaceThemes : options.maxCharacterThemes;
            if (count < limit)
            {
                plan.themeNames.push_back (name);
                ++count;
            }
        }
    }

    std::vector<double> recipeSeconds ((size_t) moodPresetCount, 0.0);
    std::vector<double> sceneSeconds;
    for (const auto& scene : scenes)
    {
        int32_t recipe = overrideIndex;
        if (recipe < 0 && ! findMoodPresetByName (scene.receta, recipe))
            recipe = moodPresetForEmotion (scene.valencia, scene.activacion, scene.tension);
        // Keeps a bad index from a scene's recipe or from the emotion mapping inside the preset
        // table.
        recipe = std::clamp (recipe, 0, moodPresetCount - 1);
        plan.scenePresets.push_back (recipe);
        plan.sceneTensions.push_back (scene.tension);

        std::vector<std::string> themed;
        // Duplicates are dropped by folded name and the ranking's spelling is stored. The first
        // themed character leads and the rest take turns. With no themed character the place leads
        // and placeThemes stays empty; otherwise the place becomes a counter-theme.
        for (const auto& person : scene.personajes)
            if (! containsFolded (themed, person) && plan.hasThemeName (person))
                themed.push_back (rankedSpelling (plan.themeNames, person));
        const auto place = ! scene.lugar.empty() && plan.hasThemeName ("@" + scene.lugar)
                               ? rankedSpelling (plan.themeNames, "@" + scene.lugar)
                               : std::string();

        plan.leadThemes.push_back (! themed.empty() ? themed.front() : place);
        plan.otherThemes.emplace_back (themed.size() > 1 ? std::vector<std::string> (themed.begin() + 1, themed.end())
                                                          : std::vector<std::string>());
        plan.placeThemes.push_back (! themed.empty() ? place : std::string());

        sceneSeconds.push_back (sceneReadingSeconds (chapter, scene));
        recipeSeconds[(size_t) recipe] += sceneSeconds.back();
    }

    // The dominant recipe: the longest read, the lowest index on a tie.
    const auto dominant = (int32_t) (std::max_element (recipeSeconds.begin(), recipeSeconds.end()) - recipeSeconds.begin());
    const auto& home = moodPresetAt (dominant);
    plan.recipeKey = home.key;
    plan.style = home.style;
    plan.homeScale = home.scale;
    // A forced tonic is taken mod 12, so 14 becomes 2; a negative tonic uses the home recipe's
    // default.
    plan.tonic = options.tonic >= 0 ? options.tonic % 12 : home.defaultTonic;

    size_t climax = 0;
    // The strict comparison keeps the earliest scene on a tension tie.
    for (size_t i = 1; i < scenes.size(); ++i)
        if (scenes[i].tension > scenes[climax].tension)
            climax = i;
    const bool keyLift = scenes[climax].tension >= keyLiftTension && climax != 0;

    plan.form.name = chapter.titulo.empty() ? std::string ("Capitulo") : chapter.titulo;

    double readSoFar = 0.0, musicSoFar = 0.0;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const auto& scene = scenes[i];
        const auto& preset = moodPresetAt (plan.scenePresets[i]);

        Section section;
        section.name = std::string (translate ("Escena ")) + std::to_string (i + 1) + " (" + translate (preset.label) + ")";

        // Activation 0.6, tension 0.5 and "rapido" give 0.3 + 0.15 + 0.2 = 0.65; with a tempo
        // range of 60–120 the tempo is 99.
        const double drive = std::clamp (0.5 * scene.activacion + 0.3 * scene.tension + rhythmBias (scene.ritmo), 0.0, 1.0);
        section.tempo = roundHalfAway (preset.tempoMin + (preset.tempoMax - preset.tempoMin) * drive);
        section.timeNumerator = preset.timeNumerator;
        section.timeDenominator = preset.timeDenominator;

        const double intensity = 0.7 * scene.tension + 0.3 * scene.activacion;
        section.dynamicLevel = intensity < 0.33 ? 0 : (intensity < 0.66 ? 1 : 2);
        // Intensity 0.6 gives 1 + 3 = 4 unless the preset's energyCap is lower; the result is
        // never below 1.
        section.energy = std::max (1, std::min (roundHalfAway (5.0 * intensity) + 1, preset.energyCap));
        section.keyOffset = keyLift && i == climax ? keyLiftSemitones : 0;
        section.soloPart = -1;

        const auto scale = adjustedScale (preset.scale, scene.modo);
        plan.sceneScales.push_back (scale);
        // 1 when the scene's scale has the same major or minor character as the home scale, 2 when
        // it differs.
        section.modeChange = isMinorLikeScale (scale) == isMinorLikeScale (plan.homeScale) ? 1 : 2;

        // Bars follow the reading time; the running difference carries each
        // scene's rounding into the next, so every scene's music ends as
        // close as it can to the moment its last paragraph is read.
        const double denominator = std::max (1, preset.timeDenominator < 2 ? 1 : preset.timeDenominator);
        // A 3/4 bar at 90 bpm lasts 3 · 4 / 4 · 60 / 90 = 2 s; denominators below 2 count as 1.
        const double secondsPerBar = preset.timeNumerator * 4.0 / denominator * 60.0 / std::max (1, section.tempo);
        readSoFar += sceneSeconds[i];
        // With 2 s bars, a 5.5 s scene gets 3 bars (6 s of music), and a following 4.9 s scene
        // sees 10.4 − 6 = 4.4 s and gets 2 bars, ending at 10 s. Each scene gets at least 1 bar.
        section.bars = std::max (1, roundHalfAway ((readSoFar - musicSoFar) / secondsPerBar));
        musicSoFar += section.bars * secondsPerBar;

        plan.form.sections.push_back (section);
    }
    // The sum of whole bars, so it can differ from readingSeconds.
    plan.musicSeconds = musicSoFar;
    return plan;
}

} // namespace corvel
