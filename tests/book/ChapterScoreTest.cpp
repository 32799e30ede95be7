/*
 * Drives writeChapterScore end to end on hand-built chapter plans and checks the chords and
 * per-part notes it returns. Each test builds a plan with chaptertest::planOf and turns it into
 * one SceneScoreInput per section with inputsOf. It writes the score through scoreOf or a direct
 * call, then filters parts by tick window and velocity with notesBetween. Tick values assume 480
 * per quarter unless a test passes another value, so bar lengths are computed from q.
 */
#include "book/ChapterScore.h"
#include "ChapterScoreTestSupport.h"
#include "engine/Scales.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

using chaptertest::planOf;
using chaptertest::SceneSetup;

namespace
{
    // Ticks per quarter used throughout; a bar of four quarters is 4 * q = 1920 ticks.
    constexpr int32_t q = 480;

    // Eight quarter notes over two four-quarter bars. Adding the offsets to 62 gives pitches 62,
    // 64, 66, 67, 69, 67, 66, 64, starting at 0, 480, ... 3360.
    corvel::ThemeNotes baseMelody()
    {
        corvel::ThemeNotes m;
        for (int32_t i = 0; i < 8; ++i)
        {
            ScoreNote n;
            n.pitch = 62 + std::vector<int32_t> { 0, 2, 4, 5, 7, 5, 4, 2 }[(size_t) i];
            n.start = i * q;
            n.length = q;
            m.push_back (n);
        }
        return m;
    }

    // Reads the plan's per-scene vectors at each section's index, so scenePresets, sceneScales and
    // sceneTensions must be at least as long as the section list; planOf keeps them equal. The key
    // is the tonic moved by the section's offset and wrapped to a pitch class, e.g. tonic 2 with
    // offset 7 gives 9.
    std::vector<corvel::SceneScoreInput> inputsOf (const corvel::ChapterPlan& plan)
    {
        std::vector<corvel::SceneScoreInput> inputs;
        for (size_t i = 0; i < plan.form.sections.size(); ++i)
        {
            corvel::SceneScoreInput in;
            in.recipeIndex = plan.scenePresets[i];
            in.scale = plan.sceneScales[i];
            in.keyPitchClass = (plan.tonic + plan.form.sections[i].keyOffset) % 12;
            in.tension = plan.sceneTensions[i];
            inputs.push_back (in);
        }
        return inputs;
    }

    // The fixed seed keeps the generated notes repeatable, so tests can assert exact ticks and
    // pitches.
    corvel::ChapterScore scoreOf (const corvel::ChapterPlan& plan, int32_t ppq = q, int32_t seed = 7)
    {
        return corvel::writeChapterScore (plan, inputsOf (plan), baseMelody(), plan.tonic, 0, ppq, seed,
                                          defaultPercussionMap());
    }

    // Keeps, in input order, notes whose start lies in the half-open window [from, to). A negative
    // velocity matches any note; otherwise only that exact velocity is kept.
    std::vector<ScoreNote> notesBetween (const std::vector<ScoreNote>& notes, int32_t from, int32_t to, int32_t velocity = -1)
    {
        std::vector<ScoreNote> out;
        for (const auto& n : notes)
            if (n.start >= from && n.start < to && (velocity < 0 || n.velocity == velocity))
                out.push_back (n);
        return out;
    }
}

TEST (ChapterScore, InputsThatDoNotMatchTheSectionsGiveEmptyParts)
{
    const auto plan = planOf ({ {}, {}, {} });
    auto inputs = inputsOf (plan);
    // Three sections but only two inputs, so the writer must return all 36 parts empty and no
    // chords.
    inputs.pop_back();
    const auto score = corvel::writeChapterScore (plan, inputs, baseMelody(), 2, 0, q, 1, defaultPercussionMap());
    ASSERT_EQ (score.parts.size(), 36u);
    for (const auto& part : score.parts)
        EXPECT_TRUE (part.empty());
    EXPECT_TRUE (score.chords.empty());
    // A default plan with no inputs still yields a part 0, and it is empty.
    EXPECT_TRUE (corvel::writeChapterScore ({}, {}, baseMelody(), 2, 0, q, 1, defaultPercussionMap()).parts[0].empty());
}

TEST (ChapterScore, OneBarScene)
{
    // Recipe 10 scenes of one and four bars; the test takes this recipe's bar as four quarters.
    const auto early = scoreOf (planOf ({ { 10, 1, 0.5 }, { 10, 4, 0.5 } }));
    const int32_t bar = 4 * q;
    const auto firstScene = std::count_if (early.chords.begin(), early.chords.end(),
                                           [bar] (const Chord& c) { return c.start < bar; });
    EXPECT_EQ (firstScene, 1);
    EXPECT_EQ (early.chords.front().root, 2); // degree 0 in D
    EXPECT_FALSE (early.motifKinds[0].empty());
    // Notes of velocity 96 on the recipe's theme parts that start in the one-bar scene must also
    // end by tick 1920.
    for (int32_t part : corvel::moodPresetAt (10).themeParts)
        for (const auto& n : notesBetween (early.parts[(size_t) part], 0, bar, 96))
            EXPECT_LE (n.start + n.length, bar);

    // Aggregate order is recipe, bars, tension, numerator, denominator, keyOffset, lead, others,
    // place, so the final one-bar scene has a place but no lead.
    const auto last = scoreOf (planOf ({ { 10, 4, 0.5 }, { 10, 1, 0.5, 0, 0, 0, "", {}, "@Bosque" } }));
    EXPECT_TRUE (last.motifKinds[1].empty()); // statements end one bar before the chapter's end
}

TEST (ChapterScore, SuspenseSceneHoldsAPedalAndRunsTheOstinato)
{
    for (double tension : { 0.5, 0.9 })
    {
        // Both tensions run, one on each side of 0.7, because the piano step depends on it.
        const auto score = scoreOf (planOf ({ { 2, 16, tension }, { 10, 4, 0.2 } }));
        const int32_t bar = 4 * q;
        const auto scene = notesBetween ({}, 0, 0);
        // Eight chords in 16 bars means one chord every two bars, 3840 ticks.
        EXPECT_EQ (std::count_if (score.chords.begin(), score.chords.end(), [bar] (const Chord& c) { return c.start < 16 * bar; }), 8);

        // Velocity 58 on part 11 yields one held note per chord, each two bars long; e.g. the
        // fourth starts at 3 * 3840 = 11520.
        const auto violins = notesBetween (score.parts[11], 0, 16 * bar, 58);
        ASSERT_EQ (violins.size(), 8u);
        for (size_t i = 0; i < violins.size(); ++i)
        {
            EXPECT_EQ (violins[i].start, (int32_t) i * 2 * bar);
            EXPECT_EQ (violins[i].length, 2 * bar);
            EXPECT_EQ (violins[i].pitch, 86); // D nearest to 81 in the violins' range
        }
        // Velocity 52 on part 13 gives four notes, the first at bar 8, tick 15360.
        const auto violas = notesBetween (score.parts[13], 0, 16 * bar, 52);
        ASSERT_EQ (violas.size(), 4u);
        EXPECT_EQ (violas.front().start, 8 * bar);
        EXPECT_EQ (violas.front().pitch % 12, 3);

        const auto piano = notesBetween (score.parts[10], 0, 2 * bar);
        ASSERT_GE (piano.size(), 2u);
        // The step is 120 ticks above tension 0.7 and 240 otherwise; the first two piano notes
        // must be exactly one step apart.
        const int32_t step = tension > 0.7 ? q / 4 : q / 2;
        EXPECT_EQ (piano[1].start - piano[0].start, step);
        // Chord 6 plays row 3: its steps 6 and 7 of every 8 are rests.
        const auto row3 = notesBetween (score.parts[10], 12 * bar, 14 * bar);
        for (const auto& n : row3)
        {
            // Step index inside chord 6. At tension 0.5, a note 1440 ticks after bar 12 has k = 6
            // and would fail.
            const int32_t k = (n.start - 12 * bar) / step;
            EXPECT_TRUE (k % 8 != 6 && k % 8 != 7) << k;
        }
        // Keeps the loop above from passing with no notes at all.
        EXPECT_FALSE (row3.empty());
        (void) scene;
    }
}

TEST (ChapterScore, SevenEightStringAccentsFallOnEighthsZeroTwoFour)
{
    const auto score = scoreOf (planOf ({ { 4, 4, 0.5 }, { 10, 4, 0.2 } }));
    // Recipe 4's bar here is seven eighths: 7 * 240 = 1680 ticks.
    const int32_t bar = 7 * q / 2;
    const auto cellos = notesBetween (score.parts[14], 0, 4 * bar);
    ASSERT_FALSE (cellos.empty());
    for (const auto& n : cellos)
    {
        // A note at 1680 + 480 is eighth 2 and must have velocity 90. One at 1680 + 720 is eighth
        // 3 and must have 70.
        const int32_t eighth = (n.start % bar) / (q / 2);
        const bool accent = eighth == 0 || eighth == 2 || eighth == 4;
        EXPECT_EQ (n.velocity, accent ? 90 : 70) << n.start;
    }
}

TEST (ChapterScore, PivotNoteJoinsTheScenes)
{
    const int32_t bar = 4 * q;
    struct Case { int32_t secondKeyOffset; int32_t pivotPitchClass; };
    // C major then C# major share nothing: the later chord's root. G major shares G.
    for (const auto& c : { Case { 1, 1 }, Case { 7, 7 } })
    {
        // Tonic 0: a one-bar scene, then a four-bar scene with key offset 1 or 7.
        const auto score = scoreOf (planOf ({ { 10, 1, 0.5 }, { 10, 4, 0.5, 0, 0, c.secondKeyOffset } }, 0));
        // The window [1440, 1441) catches only a note that starts exactly one quarter before the
        // scene change. At 960 ticks long, it reaches a quarter into the next scene.
        const auto pivots = notesBetween (score.parts[13], bar - q, bar - q + 1, 60);
        ASSERT_EQ (pivots.size(), 1u) << c.secondKeyOffset;
        EXPECT_EQ (pivots[0].pitch % 12, c.pivotPitchClass);
        EXPECT_EQ (pivots[0].length, 2 * q);
    }
}

TEST (ChapterScore, SmallTicksPerQuarterTerminate)
{
    std::vector<SceneSetup> scenes;
    // One scene per recipe, with lengths cycling from 1 to 6 bars and tension rising with the
    // recipe index.
    for (int32_t r = 0; r < corvel::moodPresetCount; ++r)
        scenes.push_back ({ r, 1 + r % 6, r / 11.0, 0, 0, 0, "", {}, "@Casa" });
    auto plan = planOf (scenes);
    // Ticks per quarter go down to 1 and even 0. The test passes only if writing returns and no
    // note is shorter than one tick.
    for (int32_t ppq : { 1, 2, 8, 0 })
    {
        auto inputs = inputsOf (plan);
        const corvel::ThemeNotes tinyTheme { ScoreNote { 60, 0, 1, 90, 0, 0 }, ScoreNote { 64, 1, 1, 90, 0, 0 } };
        for (auto& in : inputs)
        {
            // The inputs hold raw pointers to tinyTheme, which must outlive the writeChapterScore
            // call; it lives for the whole loop body.
            in.leadTheme = &tinyTheme;
            in.placeTheme = &tinyTheme;
        }
        const auto score = corvel::writeChapterScore (plan, inputs, baseMelody(), 2, 0, ppq, 3, defaultPercussionMap());
        for (const auto& part : score.parts)
            for (const auto& n : part)
                EXPECT_GE (n.length, 1);
    }
}
