/*
 * Checks composeChapterScore, which turns a chapter plan, a seed and a percussion map into a full
 * score. It must be repeatable even when the user's learned style is on. Empty plans must give an
 * empty record, and a zero first tempo must fall back to a default. Missing scale and tension
 * lists must be filled from recipes and energies, and different spellings of a name must share one
 * theme. A seeded sweep over every recipe and four metres then checks ranges, overlaps and the
 * closing bars. It also rebuilds the score's inputs and calls writeChapterScore directly to
 * compare.
 */
#include "book/ChapterMusic.h"
#include "book/ChapterScore.h"
#include "book/ScoreHelpers.h"
#include "ChapterScoreTestSupport.h"
#include "engine/LearnedStyle.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using chaptertest::planOf;
using chaptertest::SceneSetup;

namespace
{
    /** Teaches the user's style a strong habit and turns it on for the scope. */
    struct TaughtStyle
    {
        // Feeds 2000 back-to-back 240-tick notes alternating between pitches 60 and 67 at 480
        // ticks per quarter, then enables the style on the shared instance.
        TaughtStyle()
        {
            std::vector<ScoreNote> notes;
            for (int32_t i = 0; i < 2000; ++i)
                notes.push_back ({ 60 + (i % 2) * 7, i * 240, 240, 90, 0, 0 });
            LearnedStyle::instance().learnFromNotes (notes, 480);
            LearnedStyle::instance().setEnabled (true);
        }
        // Resetting the singleton keeps the taught habit from leaking into later tests.
        ~TaughtStyle() { LearnedStyle::resetInstance(); }
    };

    // Compares every musical field one by one, so a failure names the field that differs.
    void expectSameMusic (const corvel::ChapterMusic& a, const corvel::ChapterMusic& b)
    {
        EXPECT_EQ (a.parts, b.parts);
        EXPECT_EQ (a.controllers, b.controllers);
        EXPECT_EQ (a.chords, b.chords);
        EXPECT_EQ (a.melody, b.melody);
        EXPECT_EQ (a.timeline, b.timeline);
        EXPECT_EQ (a.motifKinds, b.motifKinds);
    }

    corvel::ChapterPlan storyPlan()
    {
        return planOf ({ { 0, 6, 0.3, 0, 0, 0, "Ana", { "Bruno" }, "@Casa" },
                         { 2, 8, 0.7, 0, 0, 0, "Bruno", { "Ana" }, "" },
                         { 5, 5, 0.9, 0, 0, 2, "", {}, "" },
                         { 1, 6, 0.2, 0, 0, 0, "Ana", {}, "@Casa" } });
    }
}

TEST (ChapterMusic, SameInputsGiveTheSameMusicWhateverTheUserTaught)
{
    const auto plan = storyPlan();
    // Seed 11 is reused for every call, so any difference can only come from the learned style.
    const auto first = corvel::composeChapterScore (plan, 11, defaultPercussionMap());
    expectSameMusic (first, corvel::composeChapterScore (plan, 11, defaultPercussionMap()));
    {
        TaughtStyle taught;
        ASSERT_GT (LearnedStyle::instance().weight(), 0.0);
        // The weight check above confirms the style is active, so equal output means the composer
        // ignores it.
        expectSameMusic (first, corvel::composeChapterScore (plan, 11, defaultPercussionMap()));
    }
    // The score has 36 parts and 36 controller lanes, and one motif kind per scene of the four.
    EXPECT_EQ (first.parts.size(), 36u);
    EXPECT_EQ (first.controllers.size(), 36u);
    EXPECT_EQ (first.motifKinds.size(), 4u);
    EXPECT_FALSE (first.melody.empty());
}

TEST (ChapterMusic, EmptyPlanGivesAnEmptyRecord)
{
    // Each plan is a copy. storyPlan cut to one recipe while keeping four sections must give an
    // empty record, just like a default plan.
    for (auto plan : { corvel::ChapterPlan {}, storyPlan() })
    {
        plan.scenePresets.resize (plan.scenePresets.empty() ? 0 : 1);
        const auto music = corvel::composeChapterScore (plan, 1, defaultPercussionMap());
        EXPECT_TRUE (music.parts.empty());
        EXPECT_TRUE (music.controllers.empty());
        EXPECT_TRUE (music.melody.empty());
        EXPECT_TRUE (music.timeline.sections.empty());
        // Even an empty record reports 480 ticks per quarter in both places.
        EXPECT_EQ (music.timeline.ppq, 480);
        EXPECT_EQ (music.ticksPerQuarter, 480);
    }
}

TEST (ChapterMusic, FirstTempoZeroPlaysAtEighty)
{
    auto plan = planOf ({ { 10, 4, 0.5 }, { 10, 4, 0.5 } });
    // A first tempo of 0 must build the same timeline as 80 bpm in 4/4 at 480 ticks per quarter.
    plan.form.sections[0].tempo = 0;
    const auto music = corvel::composeChapterScore (plan, 5, defaultPercussionMap());
    EXPECT_EQ (music.timeline, buildTimeline (plan.form, 80, 4, 4, 480, plan.tonic, false));
}

TEST (ChapterMusic, MissingScalesAndTensionsComeFromRecipesAndEnergies)
{
    auto full = storyPlan();
    auto shortLists = full;
    // The short lists keep one scale and two tensions, leaving the rest for the composer to
    // derive.
    shortLists.sceneScales.resize (1);
    shortLists.sceneTensions.resize (2);
    for (size_t i = 2; i < full.sceneTensions.size(); ++i)
        full.sceneTensions[i] = (full.form.sections[i].energy - 1) / 5.0;
    for (size_t i = 1; i < full.sceneScales.size(); ++i)
        full.sceneScales[i] = corvel::moodPresetAt (full.scenePresets[i]).scale;
    expectSameMusic (corvel::composeChapterScore (full, 4, defaultPercussionMap()),
                     corvel::composeChapterScore (shortLists, 4, defaultPercussionMap()));
}

TEST (ChapterMusic, TwoSpellingsOfANameShareOneTheme)
{
    auto plain = storyPlan();
    auto spelled = plain;
    // Blanks, case and an accent must all fold to the same theme as "Ana".
    spelled.otherThemes[1] = { " ÁNA " };
    spelled.leadThemes[3] = "ana";
    expectSameMusic (corvel::composeChapterScore (plain, 9, defaultPercussionMap()),
                     corvel::composeChapterScore (spelled, 9, defaultPercussionMap()));
}

/** What every chapter score must hold, whatever the recipes, metres and seed. */
TEST (ChapterMusic, ScoreInvariantsOverManyPlans)
{
    // A fixed seed keeps the sweep the same on every run.
    std::mt19937 random (2024);
    PercussionMap map = defaultPercussionMap();
    // A non-default map entry shows that drum pitches come from the map passed in.
    map[5] = 70; // a user's own snare note
    const std::pair<int32_t, int32_t> metres[] { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 } };
    for (int32_t recipe = 0; recipe < corvel::moodPresetCount; ++recipe)
        for (const auto& [numerator, denominator] : metres)
        {
            std::vector<SceneSetup> scenes;
            const auto count = 1 + (int32_t) (random() % 4);
            for (int32_t s = 0; s < count; ++s)
            {
                SceneSetup scene;
                // The last scene always uses the recipe under test, so the closing-bar checks
                // apply to that recipe.
                scene.recipe = s == count - 1 ? recipe : (int32_t) (random() % 12);
                scene.bars = 1 + (int32_t) (random() % 9);
                scene.tension = (random() % 101) / 100.0;
                scene.numerator = numerator;
                scene.denominator = denominator;
                // Every plan with two or more scenes lifts its second scene a tone.
                scene.keyOffset = s == 1 ? 2 : 0;
                scene.lead = random() % 2 ? "Ana" : "";
                scene.others = { "Bruno" };
                scene.place = "@Bosque";
                scenes.push_back (scene);
            }
            const auto plan = planOf (scenes, (int32_t) (random() % 12));
            const auto seed = (int32_t) random();
            const auto music = corvel::composeChapterScore (plan, seed, map);
            // The score as written, before the curves humanise its timing.
            corvel::ThemeStore themes (plan.tonic, 480);
            std::vector<corvel::SceneScoreInput> inputs;
            for (size_t i = 0; i < scenes.size(); ++i)
            {
                corvel::SceneScoreInput in;
                in.recipeIndex = plan.scenePresets[i];
                in.scale = plan.sceneScales[i];
                in.keyPitchClass = (plan.tonic + plan.form.sections[i].keyOffset) % 12;
                in.tension = plan.sceneTensions[i];
                in.leadTheme = themes.themeFor (plan.leadThemes[i]);
                in.otherThemeList = { themes.themeFor ("Bruno") };
                in.placeTheme = themes.themeFor (plan.placeThemes[i]);
                inputs.push_back (in);
            }
            // The plain score must keep every note inside the timeline and produce the same chords
            // as the full composition.
            const auto score = corvel::writeChapterScore (plan, inputs, music.melody, plan.tonic, 0, 480, seed, map);
            ASSERT_EQ (score.parts.size(), 36u);
            for (const auto& part : score.parts)
                for (const auto& n : part)
                {
                    EXPECT_GE (n.start, 0);
                    EXPECT_LE (n.start + n.length, music.timeline.endTick());
                }
            EXPECT_EQ (score.chords, music.chords);
            SCOPED_TRACE (testing::Message() << "recipe " << recipe << " in " << numerator << "/" << denominator);

            ASSERT_EQ (music.parts.size(), 36u);
            const int32_t end = music.timeline.endTick();
            // Parts 0 to 23 are pitched and must stay inside partRange. Parts 24 to 35 are drums,
            // and each note must be one of the five map entries starting at (part - 24) × 5.
            for (int32_t part = 0; part < 36; ++part)
            {
                const auto& notes = music.parts[(size_t) part];
                for (const auto& n : notes)
                {
                    EXPECT_GE (n.velocity, 1);
                    EXPECT_LE (n.velocity, 127);
                    if (part < 24)
                    {
                        const auto [low, high] = corvel::partRange (part);
                        EXPECT_GE (n.pitch, low) << "part " << part;
                        EXPECT_LE (n.pitch, high) << "part " << part;
                    }
                    else
                    {
                        const auto first = map.begin() + (part - 24) * 5;
                        EXPECT_NE (std::find (first, first + 5, n.pitch), first + 5) << "part " << part;
                    }
                }
                // The inner loop stops at the first note that starts after note a ends, so it
                // relies on each part being sorted by start.
                for (size_t a = 0; a < notes.size(); ++a)
                    for (size_t b = a + 1; b < notes.size() && notes[b].start < notes[a].start + notes[a].length; ++b)
                        EXPECT_NE (notes[a].pitch, notes[b].pitch) << "overlap in part " << part << " at " << notes[b].start;
            }

            // The chapter closes in the tonic its report names, also when
            // its last scene is a climax lifted a tone.
            const int32_t key = plan.tonic % 12;
            ASSERT_FALSE (music.chords.empty());
            // The last chord must have the tonic as its root and end exactly at the end of the
            // timeline.
            EXPECT_EQ (music.chords.back().root, key);
            EXPECT_EQ (music.chords.back().start + music.chords.back().length, end);
            // The final bar: the first theme part holds the key, and the bass
            // holds the tonic itself (no inverted closing chord).
            const auto& last = corvel::moodPresetAt (recipe);
            // lastBar is the start tick of the final bar, taken from the last section's bar
            // length.
            const int32_t lastBar = end - music.timeline.sections.back().ticksPerBar;
            const auto near = [lastBar] (const ScoreNote& n) { return n.start == lastBar; };
            const auto& theme = score.parts[(size_t) last.themeParts.front()];
            // The first theme part needs a note at the bar's start, in the key, at least 240 ticks
            // long.
            EXPECT_TRUE (std::any_of (theme.begin(), theme.end(), [&] (const ScoreNote& n) {
                return near (n) && n.pitch % 12 == key && n.length >= 240;
            }));
            // Every bass note still sounding in the last bar must be the tonic's pitch class.
            for (int32_t part : last.bassParts)
                for (const auto& n : score.parts[(size_t) part])
                    if (n.start + n.length > lastBar)
                        EXPECT_EQ (n.pitch % 12, key) << "bass part " << part;
        }
}
