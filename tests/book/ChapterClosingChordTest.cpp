// The closing chord of a chapter over every pair of recipes for its last two
// scenes, with and without a climax lift in the last scene: its lowest
// sounding note is the chapter tonic, and all it holds is the tonic triad,
// its third and fifth sounding as well as its root.

#include "book/ChapterMusic.h"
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
