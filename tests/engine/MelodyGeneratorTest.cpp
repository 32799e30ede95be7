#include "engine/LearnedStyle.h"
#include "engine/MelodyGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include "tests/engine/EngineFixtures.h"

namespace
{
    class MelodyGenerator : public testing_support::LearnedStyleReset
    {
    protected:

        static MelodyGenSettings settings (int32_t tonic, int32_t scale, int32_t bars, int32_t density = 1, int32_t style = 4,
                                           int32_t numerator = 4, int32_t denominator = 4)
        {
            MelodyGenSettings s;
            s.tonic = tonic;
            s.scale = scale;
            s.bars = bars;
            s.density = density;
            s.style = style;
            s.timeNumerator = numerator;
            s.timeDenominator = denominator;
            return s;
        }
    };

    ScoreNote note (int32_t pitch, int32_t start, int32_t length)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        return n;
    }

    std::vector<ScoreNote> notes (std::initializer_list<int32_t> pitches, int32_t length = 480)
    {
        std::vector<ScoreNote> result;
        int32_t start = 0;
        for (auto p : pitches)
        {
            result.push_back (note (p, start, length));
            start += length;
        }
        return result;
    }

    std::vector<int32_t> lengthsInBar (const std::vector<ScoreNote>& melody, int32_t bar, int32_t barLength)
    {
        std::vector<int32_t> lengths;
        for (const auto& n : melody)
            if (n.start / barLength == bar)
                lengths.push_back (n.length);
        return lengths;
    }
}

TEST_F (MelodyGenerator, FourEqualQuartersScoreAsComputedByHand)
{
    const auto s = scoreMelody (notes ({ 60, 60, 60, 60 }), settings (0, 0, 4), 480);
    EXPECT_NEAR (s.motif, 0.6, 1e-12) << "two identical half-bar segments: full match, times 0.6 for the exact repeat";
    EXPECT_NEAR (s.contour, 0.096, 1e-12);
    EXPECT_NEAR (s.cadence, 0.75, 1e-12);
    EXPECT_NEAR (s.rhythm, 0.15, 1e-12);
    EXPECT_NEAR (s.range, 1.0 - 14.0 / 18.0, 1e-12);
    EXPECT_EQ (s.intervalVariety, 0.0);
    EXPECT_NEAR (s.monotony, 0.12, 1e-12);
    EXPECT_NEAR (s.total, 0.294613, 5e-7);
}

TEST_F (MelodyGenerator, ScoreComponentsOfOtherShapes)
{
    // a whole-tone climb: one run of five steps, three repeated intervals, peak at the end
    const auto climb = scoreMelody (notes ({ 60, 62, 64, 66, 68, 70 }), settings (0, 0, 4), 480);
    EXPECT_NEAR (climb.monotony, 0.15 * 2 + 0.12 * 3, 1e-12);
    EXPECT_NEAR (climb.intervalVariety, 0.2, 1e-12);
    EXPECT_NEAR (climb.range, 1.0 - 4.0 / 18.0, 1e-12);
    EXPECT_NEAR (climb.contour, 0.4 * 0.3 + 0.6 * 0.36, 1e-12);
    EXPECT_NEAR (climb.cadence, 0.25, 1e-12) << "not on the tonic, long last note, no rest";

    // short notes with a rest before the last, ending on the tonic of F (tonic 17 wraps to 5)
    auto phrase = notes ({ 65, 67, 69, 65 }, 240);
    phrase.back().start += 240;
    EXPECT_NEAR (scoreMelody (phrase, settings (17, 0, 4), 480).cadence, 0.75, 1e-12);

    EXPECT_EQ (scoreMelody (notes ({ 60, 62, 64 }), settings (0, 0, 4), 480).total, 0.0) << "three notes score nothing";

    const auto chorale = scoreMelody (notes ({ 60, 60, 60, 60 }), settings (0, 0, 4, 1, 0), 480);
    EXPECT_NEAR (chorale.motif, 0.72, 1e-12) << "styles 0 and 5 favour motifs";
    const auto march = scoreMelody (notes ({ 60, 60, 60, 60 }), settings (0, 0, 4, 1, 9), 480);
    EXPECT_NEAR (march.rhythm, 0.25, 1e-12) << "styles 8 and 9 favour rhythm";
}

TEST_F (MelodyGenerator, SameSettingsAndSeedGiveTheSameMelody)
{
    const auto s = settings (2, 1, 8, 2, 4);
    const auto first = generateMelody (s, 77u, 480);
    EXPECT_EQ (generateMelody (s, 77u, 480), first);
    EXPECT_NE (generateMelody (s, 78u, 480), first);
    auto wrapped = s;
    wrapped.tonic = 14;
    EXPECT_EQ (generateMelody (wrapped, 77u, 480), first) << "the tonic is used modulo 12";
    wrapped.tonic = -10;
    EXPECT_EQ (generateMelody (wrapped, 77u, 480), first);
}

// Over many seeds, tonics, scales, densities and lengths: the melody starts on
// its base, stays within the octave either side of it, never moves by a
// tritone, recovers from large leaps by a step back, repeats bar 0's rhythm
// in bar 4 of an 8-bar phrase, and ends with a whole-bar note on a tonic.
// (In Lydian, blues, whole-tone and octatonic scales the closing tonic may lie
// a tritone from the note before it, so those scales are left out.)
TEST_F (MelodyGenerator, MelodiesKeepTheirRules)
{
    const int32_t barLength = 1920;
    int leapsChecked = 0;
    for (int32_t tonic : { 0, 5, 6, 7, 11 })
        for (int32_t scale : { 0, 1, 2, 3, 4, 5, 6, 8, 9 })   // the scales without a tritone above the tonic
            for (int32_t bars : { 2, 4, 8 })
                for (uint32_t seed = 1; seed <= 12; ++seed)
                {
                    auto s = settings (tonic, scale, bars, static_cast<int32_t> (seed % 3), 4);
                    s.randomness = (seed % 4) / 3.0;
                    s.stepPreference = (seed % 5) / 4.0;
                    const auto melody = generateMelody (s, seed * 2654435761u, 480);
                    SCOPED_TRACE (::testing::Message() << "tonic " << tonic << " scale " << scale << " bars " << bars << " seed " << seed);
                    ASSERT_GE (melody.size(), 2u);

                    const int32_t off = tonic <= 6 ? tonic : tonic - 12;
                    // where one degree can span 3 semitones (pentatonic, the augmented
                    // second of harmonic minor) the recovery may need its fallback step
                    const bool degreesAreSteps = scale != 2 && scale != 3 && scale != 4;
                    EXPECT_EQ (melody.front().start, 0);
                    EXPECT_EQ (melody.front().pitch, 72 + off);
                    EXPECT_EQ (melody.back().length, barLength);
                    EXPECT_EQ (melody.back().start, (bars - 1) * barLength);
                    EXPECT_EQ ((melody.back().pitch - tonic + 120) % 12, 0);

                    for (size_t i = 0; i < melody.size(); ++i)
                    {
                        const auto& n = melody[i];
                        EXPECT_GE (n.pitch, 60 + off);
                        EXPECT_LE (n.pitch, 84 + off);
                        EXPECT_EQ (n.velocity, 90);
                        EXPECT_EQ (n.part, 0);
                        if (i == 0)
                            continue;
                        EXPECT_GE (n.start, melody[i - 1].start + melody[i - 1].length) << "one voice, in time order";
                        const int32_t move = n.pitch - melody[i - 1].pitch;
                        EXPECT_NE (std::abs (move), 6) << "note " << i;
                        const bool nextInLastBar = i + 1 < melody.size() && melody[i + 1].start / barLength == bars - 1;
                        if (degreesAreSteps && std::abs (move) >= 8 && n.start / barLength < bars - 1 && i + 1 < melody.size() && ! nextInLastBar)
                        {
                            const int32_t recovery = melody[i + 1].pitch - n.pitch;
                            EXPECT_TRUE (recovery * move < 0 && std::abs (recovery) <= 2) << "after a leap of " << move << " came " << recovery;
                            ++leapsChecked;
                        }
                    }
                    if (bars == 8)
                        EXPECT_EQ (lengthsInBar (melody, 4, barLength), lengthsInBar (melody, 0, barLength));
                }
    EXPECT_GT (leapsChecked, 20) << "the settings must produce leaps to check";
}

TEST_F (MelodyGenerator, TwoBarsEndOnTheTonicNearestTheFirstBarsLastNote)
{
    for (uint32_t seed = 0; seed < 40; ++seed)
    {
        const auto melody = generateMelody (settings (9, 1, 2), seed, 480);   // A minor: base 69
        ASSERT_GE (melody.size(), 2u);
        const auto& last = melody.back();
        const auto& before = melody[melody.size() - 2];
        EXPECT_EQ (last.start, 1920);
        EXPECT_EQ (last.length, 1920);
        const int32_t nearest = before.pitch - 69 >= 6 ? 81 : before.pitch - 69 <= -6 ? 57 : 69;
        EXPECT_EQ (last.pitch, nearest) << "after " << before.pitch;
        EXPECT_EQ (before.start + before.length, 1920) << "no half cadence shortens a two-bar phrase";
    }
}

TEST_F (MelodyGenerator, BarsThatFitNoDurationEndInARest)
{
    // 3/4, style 2, density 0: half and whole notes only; each bar holds one
    // half note and a quarter rest, and the next bar starts on its bar line.
    for (uint32_t seed = 0; seed < 10; ++seed)
    {
        const auto melody = generateMelody (settings (0, 0, 4, 0, 2, 3, 4), seed, 480);
        ASSERT_EQ (melody.size(), 4u);
        EXPECT_EQ (melody[0].start, 0);
        EXPECT_EQ (melody[1].start, 1440);
        EXPECT_EQ (melody[2].start, 2880);
        EXPECT_EQ (melody[3].start, 4320);
        EXPECT_EQ (melody[0].length, 960);
        EXPECT_EQ (melody[1].length, 720) << "the half cadence lets the last note of bar 1 breathe";
        EXPECT_EQ (melody[2].length, 960);
        EXPECT_EQ (melody[3].length, 1440) << "the closing note fills a whole 3/4 bar";
    }
}

TEST_F (MelodyGenerator, TinyAndInvalidResolutionsNeitherHangNorOverflow)
{
    for (int32_t ppq : { 1, 2, 3, 4, 7 })
        for (int32_t density : { 0, 1, 2 })
        {
            const auto melody = generateMelody (settings (0, 0, 8, density, 21), 5u, ppq);
            ASSERT_FALSE (melody.empty()) << ppq;
            EXPECT_EQ (melody.back().length, 4 * ppq);
            for (const auto& n : melody)
                EXPECT_GT (n.length, 0);
        }
    EXPECT_TRUE (generateMelody (settings (0, 0, 4), 5u, 0).empty());
    EXPECT_TRUE (generateMelody (settings (0, 0, 4), 5u, -480).empty());
    auto wide = settings (0, 0, 8, 2, 4, 1000000, 2);
    const auto melody = generateMelody (wide, 5u, 1 << 20);
    ASSERT_FALSE (melody.empty());
    EXPECT_EQ (melody.back().length, 32 * (1 << 20) * 2) << "numerators above 32 count as 32";
    EXPECT_GT (melody.back().start, 0);
}

TEST_F (MelodyGenerator, BestCandidateIsTheFirstHighestScore)
{
    const auto s = settings (7, 0, 4, 1, 4);
    auto candidate = [&] (uint32_t seed, int i) { return generateMelody (s, seed - static_cast<uint32_t> (i) * 1640531535u, 480); };
    auto total = [&] (const std::vector<ScoreNote>& m) { return scoreMelody (m, s, 480).total; };
    auto bestOf = [&] (uint32_t seed, int n) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (total (candidate (seed, i)) > total (candidate (seed, best)))
                best = i;
        return candidate (seed, best);
    };

    for (uint32_t seed : { 3u, 1000u, 4294967295u })
        EXPECT_EQ (generateBestMelody (s, seed, 480, 12), bestOf (seed, 12)) << seed;

    // A count below 2 still composes two: find a seed whose second candidate wins.
    uint32_t seed = 0;
    while (total (candidate (seed, 1)) <= total (candidate (seed, 0)))
        ++seed;
    for (int32_t count : { 1, 0, -5 })
        EXPECT_EQ (generateBestMelody (s, seed, 480, count), candidate (seed, 1)) << count;

    // A count above 32 composes 32.
    EXPECT_EQ (generateBestMelody (s, 9u, 480, 40), bestOf (9u, 32));
}

TEST_F (MelodyGenerator, LeavingOutTheLearnedStyleGivesTheSameMelodyWhateverWasLearned)
{
    LearnedStyle::resetInstance();
    MelodyGenSettings settings;
    settings.learnedStyle = false;
    const auto before = generateBestMelody (settings, 4242u, 480, 12);

    // Teach wide leaps and long notes many times over.
    std::vector<ScoreNote> leaps;
    for (int i = 0; i < 64; ++i)
        leaps.push_back ({ 60 + (i % 2) * 7, i * 960, 960, 100, 0, 0 });
    for (int i = 0; i < 40; ++i)
        LearnedStyle::instance().learnFromNotes (leaps, 480);
    ASSERT_GT (LearnedStyle::instance().weight(), 0.0);

    EXPECT_EQ (generateBestMelody (settings, 4242u, 480, 12), before);
    settings.learnedStyle = true;
    EXPECT_NE (generateBestMelody (settings, 4242u, 480, 12), before);
    LearnedStyle::resetInstance();
}

TEST_F (MelodyGenerator, APhraseHasTheBarsAskedForInEveryMetre)
{
    struct Case { int32_t bars, density, style, numerator, denominator; };
    const Case cases[] = { { 4, 0, 2, 3, 4 }, { 8, 1, 4, 5, 8 }, { 8, 2, 22, 7, 8 }, { 2, 0, 10, 3, 2 },
                           { 4, 1, 18, 6, 8 }, { 8, 0, 0, 4, 4 } };
    for (const auto& c : cases)
        for (uint32_t seed = 0; seed < 40; ++seed)
        {
            const auto melody = generateMelody (settings (2, 1, c.bars, c.density, c.style, c.numerator, c.denominator), seed, 480);
            ASSERT_FALSE (melody.empty());
            const int32_t barLength = c.numerator * 480 * 4 / c.denominator;
            // The closing note fills the last bar, which starts on its bar line.
            EXPECT_EQ (melody.back().start, (c.bars - 1) * barLength) << c.numerator << "/" << c.denominator << " seed " << seed;
            EXPECT_EQ (melody.back().start + melody.back().length, c.bars * barLength);
            for (size_t i = 1; i < melody.size(); ++i)
                EXPECT_GE (melody[i].start, melody[i - 1].start + melody[i - 1].length);
        }
}

TEST_F (MelodyGenerator, LongStrongNotesAndHalfCadencesKeepTheHarmony)
{
    // Over many phrases: every note of at least an eighth on a strong
    // position (outside the closing bar, not the move back after a leap) is
    // a tone of its bar's chord, and the half cadence ends on the dominant's
    // triad, even where 24 draws all failed and the fallback chose.
    int strongNotes = 0, offChord = 0, halfCadences = 0, offDominant = 0;
    for (int32_t scale : { 0, 1 })
        for (int32_t bars : { 4, 8 })
            for (uint32_t seed = 0; seed < 150; ++seed)
            {
                const int32_t tonic = static_cast<int32_t> (seed % 12);
                const auto s = settings (tonic, scale, bars, static_cast<int32_t> (seed % 3), 4, 4, 4);
                auto st = s;
                st.randomness = 1.0;     // wide draws: many notes end up in the fallback
                st.stepPreference = 0.0;
                const auto melody = generateMelody (st, seed, 480);
                const bool minorKey = scale == 1;
                const int32_t halfCadenceBar = bars / 2 - 1;
                for (size_t i = 1; i < melody.size(); ++i)
                {
                    const auto& n = melody[i];
                    const int32_t bar = n.start / 1920, position = n.start % 1920;
                    if (bar == bars - 1)
                        continue;
                    const int32_t leap = melody[i - 1].pitch - (i >= 2 ? melody[i - 2].pitch : melody[i - 1].pitch);
                    const bool recovering = i >= 2 && std::abs (leap) >= 8;
                    int32_t root = tonic + (minorKey ? std::array<int32_t, 4> { 0, 8, 5, 7 } : std::array<int32_t, 4> { 0, 9, 5, 7 })[static_cast<size_t> (bar % 4)];
                    if (bar == halfCadenceBar || bar == bars - 2)
                        root = tonic + 7;
                    const int32_t degree = (root - tonic + 120) % 12;
                    const bool minorChord = minorKey ? (degree == 0 || degree == 5) : (degree == 9 || degree == 4);
                    const std::set<int32_t> chord { root % 12, (root + (minorChord ? 3 : 4)) % 12, (root + 7) % 12 };
                    const bool lastOfBar = i + 1 == melody.size() || melody[i + 1].start / 1920 != bar;
                    if (! recovering && (position == 0 || position == 960) && n.length >= 240 && ! (bar == halfCadenceBar && lastOfBar))
                    {
                        ++strongNotes;
                        offChord += chord.count (n.pitch % 12) == 0 ? 1 : 0;
                    }
                    if (bar == halfCadenceBar && lastOfBar && ! recovering)
                    {
                        ++halfCadences;
                        const std::set<int32_t> dominant { (tonic + 7) % 12, (tonic + 11) % 12, (tonic + 14) % 12 };
                        offDominant += dominant.count (n.pitch % 12) == 0 ? 1 : 0;
                    }
                }
            }
    std::printf ("[melody] %d long strong notes, %d off the chord; %d half cadences, %d off the dominant\n", strongNotes,
                 offChord, halfCadences, offDominant);
    EXPECT_GT (strongNotes, 1000);
    EXPECT_GT (halfCadences, 300);
    EXPECT_EQ (offChord, 0);
    EXPECT_EQ (offDominant, 0);
}
