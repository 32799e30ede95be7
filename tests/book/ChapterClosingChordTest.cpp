// The closing chord of a chapter over every pair of recipes for its last two
// scenes, with and without a climax lift in the last scene: its lowest
// sounding note is the chapter tonic, and all it holds is the tonic triad,
// its third and fifth sounding as well as its root.

#include "book/ChapterMusic.h"
#include "book/ChapterScoreSteps.h"
#include "engine/BarMap.h"
#include "tests/book/ChapterScoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

TEST (ChapterScore, TheClosingChordStandsOnTheChapterTonicAfterEveryRecipeAndAClimaxLift)
{
    const int32_t recipes = (int32_t) corvel::moodPresets().size();
    for (int32_t before = 0; before < recipes; ++before)
        for (int32_t last = 0; last < recipes; ++last)
            for (const int32_t lift : { 0, 2 })
                for (int32_t seed = 1; seed <= 3; ++seed)
                {
                    const int32_t tonic = (7 * last + before + seed) % 12;
                    const auto plan = chaptertest::planOf ({ { before, 6, 0.3 }, { last, 2 + seed, 0.9, 0, 0, lift } }, tonic);
                    const auto music = corvel::composeChapterScore (plan, seed, PercussionMap {});
                    const auto bars = buildBarMap (plan.form, 480, 4, 4);
                    const int32_t middle = (bars.barStart (bars.barCount() - 1) + bars.totalTicks()) / 2;
                    int32_t lowest = -1;
                    for (int32_t part = 0; part < firstPercussionPart; ++part)
                        for (const auto& n : music.parts[(size_t) part])
                            if (n.start <= middle && middle < n.start + n.length && (lowest < 0 || n.pitch < lowest))
                                lowest = n.pitch;
                    ASSERT_GE (lowest, 0);
                    EXPECT_EQ (lowest % 12, tonic) << "recipes " << before << ", " << last << " lift " << lift << " seed " << seed;

                    // Whatever sounds in the last bar is on the closing tonic triad.
                    ASSERT_FALSE (music.chords.empty());
                    const auto& closing = music.chords.back();
                    ASSERT_EQ (closing.root % 12, tonic);
                    const int32_t triad[] = { tonic, (tonic + (closing.minor ? 3 : 4)) % 12, (tonic + 7) % 12 };
                    const int32_t lastBar = bars.barStart (bars.barCount() - 1);
                    // ... and all of it sounds: root, third and fifth.
                    for (const int32_t tone : triad)
                    {
                        bool sounds = false;
                        for (int32_t part = 0; part < firstPercussionPart; ++part)
                            for (const auto& n : music.parts[(size_t) part])
                                sounds = sounds || (n.start <= middle && middle < n.start + n.length && n.pitch % 12 == tone);
                        EXPECT_TRUE (sounds) << "tone " << tone << " missing, recipes " << before << ", " << last << " lift "
                                             << lift << " seed " << seed;
                    }
                    for (int32_t part = 0; part < firstPercussionPart; ++part)
                        for (const auto& n : music.parts[(size_t) part])
                            if (n.start + n.length > lastBar + 120) // past the phrasing's overlap into the bar
                                EXPECT_NE (std::find (std::begin (triad), std::end (triad), n.pitch % 12), std::end (triad))
                                    << "part " << part << " pitch " << n.pitch << " @" << n.start << ", recipes " << before
                                    << ", " << last << " lift " << lift << " seed " << seed;
                }
}

namespace
{
    /** The pitch a part sounds just before tick f, or at f (a note held
        across it or struck there); -1 for none. */
    int32_t soundingAround (const std::vector<ScoreNote>& notes, int32_t f, bool before)
    {
        int32_t pitch = -1, latest = -1;
        for (const auto& n : notes)
        {
            const bool sounds = before ? n.start < f && n.start + n.length >= f : n.start <= f && f < n.start + n.length;
            if (sounds && n.start >= latest)
            {
                latest = n.start;
                pitch = n.pitch;
            }
        }
        return pitch;
    }

    /** Pairs of parts that move into tick f in parallel fifths or octaves
        (both moving, the same perfect interval before and after). */
    std::vector<std::pair<int32_t, int32_t>> parallelsInto (const corvel::ChapterParts& parts, int32_t f)
    {
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int32_t a = 0; a < firstPercussionPart; ++a)
            for (int32_t b = a + 1; b < firstPercussionPart; ++b)
            {
                const int32_t a0 = soundingAround (parts[(size_t) a], f, true), a1 = soundingAround (parts[(size_t) a], f, false);
                const int32_t b0 = soundingAround (parts[(size_t) b], f, true), b1 = soundingAround (parts[(size_t) b], f, false);
                if (a0 < 0 || a1 < 0 || b0 < 0 || b1 < 0 || a0 == a1 || b0 == b1)
                    continue;
                const int32_t before = std::abs (a0 - b0) % 12, after = std::abs (a1 - b1) % 12;
                if (before == after && (after == 0 || after == 7))
                    found.push_back ({ a, b });
            }
        return found;
    }
}

TEST (ChapterScore, TheAddedClosingToneIsTakenByAPartThatMovesWithoutParallels)
{
    // The last bar as the closing chord finds it: basses fall E2 -> C2, the
    // violas leave B4 and the second violins C5 for a doubled C5, the horns
    // hold the third. The fifth G is missing; either string part reaches
    // G4 by five semitones, but the violas' B4 -> G4 against E2 -> C2 are
    // parallel fifths, the second violins' C5 -> G4 are not.
    constexpr int32_t f = 1920, e = 3840;
    constexpr int32_t horns = 4, violins2 = 12, violas = 13, basses = 15;
    corvel::MoodPreset recipe = corvel::moodPresetAt (0);
    recipe.themeParts = {};
    recipe.padParts = { violas, violins2 };
    recipe.bassParts = { basses };
    corvel::ChapterParts parts ((size_t) numParts);
    const auto note = [&parts] (int32_t part, int32_t pitch, int32_t start, int32_t end) {
        parts[(size_t) part].push_back (ScoreNote { pitch, start, end - start, 80, part });
    };
    note (basses, 40, 0, f);   note (basses, 36, f, e);
    note (violas, 71, 0, f);   note (violas, 72, f, e);
    note (violins2, 72, 0, f); note (violins2, 72, f, e);
    note (horns, 64, 0, e);

    corvel::soundEveryClosingTone (recipe, { 0, 4, 7 }, 36, f, e, parts);

    bool fifth = false;
    for (int32_t part = 0; part < firstPercussionPart; ++part)
        for (const auto& n : parts[(size_t) part])
            fifth = fifth || (n.start <= f && n.start + n.length >= e && n.pitch % 12 == 7);
    EXPECT_TRUE (fifth);
    for (const auto& [a, b] : parallelsInto (parts, f))
        ADD_FAILURE() << "parts " << a << " and " << b << " move into the closing chord in parallel";
}
