// The closing chord of a chapter over every pair of recipes for its last two
// scenes, with and without a climax lift in the last scene: its lowest
// sounding note is the chapter tonic, and all it holds is the tonic triad,
// its third and fifth sounding as well as its root.

#include "book/ChapterMusic.h"
#include "book/ChapterScoreSteps.h"
#include "engine/BarMap.h"
#include "engine/Chorale.h"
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
    /** The pitch of a part's last note struck before tick f (held to it or
        let go a little earlier), or of its note sounding at f (held across
        it or struck there); -1 for none. */
    int32_t soundingAround (const std::vector<ScoreNote>& notes, int32_t f, bool before)
    {
        int32_t pitch = -1, latest = -1;
        for (const auto& n : notes)
        {
            const bool sounds = before ? n.start < f : n.start <= f && f < n.start + n.length;
            if (sounds && n.start >= latest)
            {
                latest = n.start;
                pitch = n.pitch;
            }
        }
        return pitch;
    }

    /** Pairs of parts that move into tick f in parallel fifths or octaves
        (both moving the same way from a fifth or octave to either), and,
        with contraryToo, by contrary motion (both moving, the same perfect
        interval before and after). */
    std::vector<std::pair<int32_t, int32_t>> parallelsInto (const corvel::ChapterParts& parts, int32_t f, bool contraryToo)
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
                if ((contraryToo && before == after && (after == 0 || after == 7)) || isParallelPerfect (a0, a1, b0, b1))
                    found.push_back ({ a, b });
            }
        return found;
    }

    struct BarNote
    {
        int32_t part, pitch, start, end;
    };

    struct LastBar
    {
        const char* name;
        std::vector<int32_t> themeParts, padParts, bassParts;
        std::vector<BarNote> notes;
        int32_t fifthPart, fifthPitch; ///< who takes the fifth, and where
        bool contraryToo;              ///< no consecutive fifths or octaves by contrary motion either
    };
}

TEST (ChapterScore, TheAddedClosingToneIsTakenByAPartThatMovesWithoutParallels)
{
    // Last bars as the closing chord finds them, in C: the fifth G is
    // missing, and the least move to it falls with the bass in parallels.
    constexpr int32_t f = 1920, e = 3840;
    constexpr int32_t horns = 4, trumpets = 5, trombones = 6, tuba = 7, violins2 = 12, violas = 13, basses = 15,
                      contrabassoon = 17, organ = 22, choir = 23;
    // An epic ending's bass repeats short notes: tuba and contrabassoon let
    // E2 go 0.3 of a beat before the bar line, and still fall to C2 with
    // the trombones' B3 -> G3.
    const std::vector<BarNote> epicBass { { tuba, 40, f - 240, f - 144 },          { tuba, 36, f, e },
                                          { contrabassoon, 40, f - 240, f - 144 }, { contrabassoon, 36, f, e } };
    const auto epic = [&epicBass] (std::vector<BarNote> upper)
    {
        upper.insert (upper.begin(), epicBass.begin(), epicBass.end());
        return upper;
    };
    const LastBar bars[] = {
        // Basses fall E2 -> C2, the violas leave B4 and the second violins
        // C5 for a doubled C5, the horns hold the third. Either string part
        // reaches G4 by five semitones, but the violas' B4 -> G4 are
        // parallel fifths with the basses, the second violins' C5 -> G4 not.
        { "violas and second violins over a held bass", {}, { violas, violins2 }, { basses },
          { { basses, 40, 0, f }, { basses, 36, f, e }, { violas, 71, 0, f }, { violas, 72, f, e },
            { violins2, 72, 0, f }, { violins2, 72, f, e }, { horns, 64, 0, e } },
          violins2, 67, true },
        // The trombones leave B3 for the horns' tonic, the organ holds the
        // third, the horns enter with no note before, the trumpets rest,
        // the double basses rise E1 -> C2.
        { "an epic ending", { horns, trumpets }, { trombones, choir, organ }, { basses, tuba, contrabassoon },
          epic ({ { basses, 28, f - 240, f - 144 }, { basses, 36, f, e }, { trombones, 59, f - 480, f },
                  { trombones, 60, f, e }, { organ, 64, f - 480, e }, { horns, 60, f, e } }),
          trumpets, 67, true },
        // The same with the trombones the only part free to take the fifth:
        // G3 and G2 fall with the bass, so they rise to G4, against the
        // bass's fall (the fifths by contrary motion that a cadence allows).
        { "an epic ending with the trombones alone", { horns }, { trombones }, { tuba, contrabassoon },
          epic ({ { trombones, 59, f - 480, f }, { trombones, 60, f, e }, { organ, 64, f - 480, e }, { horns, 60, f, e } }),
          trombones, 67, false },
    };
    for (const auto& bar : bars)
    {
        corvel::MoodPreset recipe = corvel::moodPresetAt (0);
        recipe.themeParts = bar.themeParts;
        recipe.padParts = bar.padParts;
        recipe.bassParts = bar.bassParts;
        corvel::ChapterParts parts ((size_t) numParts);
        for (const auto& n : bar.notes)
            parts[(size_t) n.part].push_back (ScoreNote { n.pitch, n.start, n.end - n.start, 80, n.part });

        // Doubled basses move in unisons and octaves of their own; the
        // added tone forms none.
        const auto doublings = parallelsInto (parts, f, bar.contraryToo);
        corvel::soundEveryClosingTone (recipe, { 0, 4, 7 }, 36, f, e, parts);

        std::vector<std::pair<int32_t, int32_t>> fifths;
        for (int32_t part = 0; part < firstPercussionPart; ++part)
            for (const auto& n : parts[(size_t) part])
            {
                if (n.start <= f && n.start + n.length >= e && n.pitch % 12 == 7)
                    fifths.push_back ({ part, n.pitch });
                if (n.start + n.length > f)
                    EXPECT_GE (n.pitch, 36) << bar.name << ": part " << part << " sounds under the bass";
            }
        EXPECT_EQ (fifths, (std::vector<std::pair<int32_t, int32_t>> { { bar.fifthPart, bar.fifthPitch } })) << bar.name;
        for (const auto& [a, b] : parallelsInto (parts, f, bar.contraryToo))
            if (std::find (doublings.begin(), doublings.end(), std::make_pair (a, b)) == doublings.end())
                ADD_FAILURE() << bar.name << ": parts " << a << " and " << b << " move into the closing chord in parallel";
    }
}
