/*
 * Builds ChapterPlan values for tests from a list of SceneSetup entries, one section per entry.
 * planOf fills each section from the chosen mood preset. In the same step it pushes that scene's
 * preset, scale, tension, lead, other themes and place, so every per-scene vector stays as long as
 * the section list.
 */
#pragma once

#include "book/ChapterPlan.h"
#include "book/MoodPresets.h"

#include <vector>

namespace chaptertest
{
    /** One scene of a hand-made plan. */
    struct SceneSetup
    {
        // Index passed to moodPresetAt, so it must name an existing preset.
        int32_t recipe = 10;
        int32_t bars = 4;
        double tension = 0.5;
        int32_t numerator = 0;    ///< 0: the recipe's metre
        // As with numerator, 0 takes the preset's value.
        int32_t denominator = 0;
        int32_t keyOffset = 0;
        std::string lead;
        std::vector<std::string> others;
        std::string place;
    };

    inline corvel::ChapterPlan planOf (const std::vector<SceneSetup>& scenes, int32_t tonic = 2)
    {
        corvel::ChapterPlan plan;
        plan.form.name = "Capitulo";
        plan.tonic = tonic;
        // Style 10 and energy 3 are fixed, so tests vary only what SceneSetup carries.
        plan.style = 10;
        for (const auto& s : scenes)
        {
            const auto& p = corvel::moodPresetAt (s.recipe);
            Section section;
            section.name = "Escena";
            section.bars = s.bars;
            // Midpoint of the preset's tempo range, e.g. 60 and 90 give 75.
            section.tempo = (p.tempoMin + p.tempoMax) / 2;
            section.timeNumerator = s.numerator > 0 ? s.numerator : p.timeNumerator;
            section.timeDenominator = s.denominator > 0 ? s.denominator : p.timeDenominator;
            section.energy = 3;
            section.keyOffset = s.keyOffset;
            plan.form.sections.push_back (section);
            plan.scenePresets.push_back (s.recipe);
            plan.sceneScales.push_back (p.scale);
            plan.sceneTensions.push_back (s.tension);
            plan.leadThemes.push_back (s.lead);
            plan.otherThemes.push_back (s.others);
            plan.placeThemes.push_back (s.place);
        }
        return plan;
    }
}
