/*
 * Composes one chapter's music from its plan. A base melody is generated with fixed settings, so
 * the user's learned style has no effect. Each section becomes one scene input with a recipe,
 * scale, key, tension and themes. The score is then written, controller curves are rendered from
 * its notes and the closing bass is held. Last, a timeline is built from the form.
 */
#include "book/ChapterMusic.h"

#include "book/ChapterScore.h"
#include "book/MoodPresets.h"
#include "engine/Arithmetic.h"
#include "engine/ArrangementPasses.h"
#include "engine/BarMap.h"
#include "engine/ControllerCurves.h"
#include "engine/MelodyGenerator.h"

namespace corvel
{

namespace
{
    constexpr int32_t chapterTicksPerQuarter = 480;
    constexpr int32_t fallbackTempo = 80;
}

ChapterMusic composeChapterScore (const ChapterPlan& plan, int32_t seed, const PercussionMap& percussion)
{
    ChapterMusic music;
    music.ticksPerQuarter = chapterTicksPerQuarter;
    // Set before the early return, so even an empty record keeps ppq 480.
    music.timeline.ppq = chapterTicksPerQuarter;
    const auto& sections = plan.form.sections;
    if (sections.empty() || plan.scenePresets.size() != sections.size())
        return music;

    MelodyGenSettings settings;
    settings.tonic = plan.tonic;
    settings.scale = 0;
    settings.bars = 4;
    settings.randomness = 0.5;
    settings.stepPreference = 0.8;
    settings.density = 1;
    settings.style = 2;
    settings.timeNumerator = 4;
    settings.timeDenominator = 4;
    settings.learnedStyle = false;
    music.melody = generateBestMelody (settings, static_cast<uint32_t> (seed), chapterTicksPerQuarter, 12);

    ThemeStore themes (plan.tonic, chapterTicksPerQuarter);
    std::vector<SceneScoreInput> inputs;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SceneScoreInput input;
        input.recipeIndex = plan.scenePresets[i];
        // A missing per-scene scale falls back to the recipe's own scale.
        input.scale = i < plan.sceneScales.size() ? plan.sceneScales[i] : moodPresetAt (input.recipeIndex).scale;
        input.keyPitchClass = floorMod (plan.tonic + sections[i].keyOffset, 12);
        // Without a given tension, the section's energy maps as (energy - 1) / 5: energy 1 gives 0
        // and energy 6 gives 1.0.
        input.tension = i < plan.sceneTensions.size() ? plan.sceneTensions[i] : (sections[i].energy - 1) / 5.0;
        if (i < plan.leadThemes.size())
            input.leadTheme = themes.themeFor (plan.leadThemes[i]);
        // Names that themeFor does not resolve are dropped, so the list holds only found themes.
        if (i < plan.otherThemes.size())
            for (const auto& name : plan.otherThemes[i])
                if (const auto* theme = themes.themeFor (name))
                    input.otherThemeList.push_back (theme);
        if (i < plan.placeThemes.size())
            input.placeTheme = themes.themeFor (plan.placeThemes[i]);
        inputs.push_back (std::move (input));
    }

    auto score = writeChapterScore (plan, inputs, music.melody, plan.tonic, 0, chapterTicksPerQuarter, seed, percussion);
    music.parts = std::move (score.parts);
    music.chords = std::move (score.chords);
    music.motifKinds = std::move (score.motifKinds);

    // A first section without a positive tempo falls back to 80.
    const int32_t tempo = sections.front().tempo > 0 ? sections.front().tempo : fallbackTempo;
    // The curves shape the very notes the record keeps.
    music.controllers = renderControllerCurves (music.parts, plan.style, plan.form, chapterTicksPerQuarter, 4, tempo, 4,
                                                {}, score.roles);
    const auto bars = buildBarMap (plan.form, chapterTicksPerQuarter, 4, 4);
    // The start of the last bar is passed, or -1 when the form has no bars.
    holdTheClosingBass (music.parts, bars.barCount() > 0 ? bars.barStart (bars.barCount() - 1) : -1);
    music.timeline = buildTimeline (plan.form, tempo, 4, 4, chapterTicksPerQuarter, plan.tonic,
                                    isMinorLikeScale (plan.homeScale));
    // Set after buildTimeline, which replaces the whole timeline.
    music.timeline.homecoming = score.homecoming;
    return music;
}

} // namespace corvel
