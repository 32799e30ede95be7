/*
 * Writes one scene's percussion into the chapter parts, driven by the scene's recipe index and
 * tension: a timpani build in the first bar for some recipes, a per-bar pattern, swells near the
 * end, and a cymbal swell into the next scene when that one rises. Writer binds the percussion map
 * and the parts, so each hit turns a drum and a stroke into the mapped pitch. roll and fill
 * generate accelerating and sixteenth-note runs. Bar starts come from the scene's bar map, so bars
 * of differing lengths are followed.
 */
#include "book/ChapterScoreSteps.h"

#include "engine/Arithmetic.h"

#include <algorithm>
#include <cmath>

namespace corvel
{

namespace
{
    constexpr int32_t timpaniPart = 8;
    // Each drum's value is also the part it is written to, and its offset from bassDrum is its row
    // in the percussion map; e.g. snare (25) with stroke 3 reads entry numStrokes + 3, and tamTam
    // needs row 11 to exist.
    enum Drum : int32_t { bassDrum = 24, snare = 25, tom1 = 26, tom2 = 27, cymbals = 32, piatti = 33, triangle = 34, tamTam = 35 };

    struct Writer
    {
        const PercussionMap& map;
        ChapterParts& parts;

        // The stroke is expected to be below numStrokes, or it would read the next drum's row.
        void hit (int32_t drum, int32_t stroke, int32_t start, int32_t length, int32_t velocity) const
        {
            addPartNote (parts, drum, map[(size_t) ((drum - bassDrum) * numStrokes + stroke)], start, length, velocity);
        }

        /** Notes from `from` up to `to` that speed up from triplet eighths to
            thirty-seconds; play (t, u) writes the note at tick t, progress u. */
        template <typename Play>
        static void roll (int32_t from, int32_t to, int32_t q, Play&& play)
        {
            // Gaps between notes start at a triplet eighth and shrink linearly towards a
            // thirty-second; with q = 480 the gap is 160 ticks at u = 0 and 110 at u = 0.5. The
            // max (1, …) keeps t advancing even for a tiny q.
            const double slow = q / 3.0, fast = q / 8.0;
            for (int64_t t = from; t < to;)
            {
                const double u = (double) (t - from) / std::max<int64_t> (1, to - from);
                play ((int32_t) t, u);
                t += std::max (1, roundHalfAway (slow - u * (slow - fast)));
            }
        }

        /** Sixteenths from `from` up to `to` on the toms. */
        void fill (int32_t from, int32_t to, int32_t q, int32_t baseVelocity) const
        {
            // Eight sixteenths in four beats of 480 ticks get velocities 68, 72, … 96, with the
            // first two on tom1 and the rest on tom2.
            const int32_t step = std::max (1, q / 4);
            int32_t k = 0;
            for (int64_t t = from; t < to; t += step, ++k)
                hit (k <= 1 ? tom1 : tom2, 0, (int32_t) t, q / 4, baseVelocity + 4 * k);
        }
    };
}

// writeChapterScore passes the following scene's clamped tension and recipe, or 0 and -1 for the
// last scene.
void writeScenePercussion (const SceneLayout& scene, const PercussionMap& map, double nextTension, int32_t nextRecipe,
                           ChapterParts& parts)
{
    const auto& f = scene.frame;
    const auto& barMap = *scene.bars;
    const Writer w { map, parts };
    const int32_t q = f.ticksPerQuarter;
    const int32_t bar = f.ticksPerBar;
    const int32_t beat = std::max (1, f.beat);
    const int32_t recipe = f.recipe;
    const double y = f.tension;
    // Start of the scene's final bar, where the swell into the next scene begins.
    const int32_t lastBarStart = barMap.barStart (scene.firstBar + f.bars - 1);

    // The roll fills the first bar with velocities rising from 48 to at most 95, then an accent
    // falls on the next downbeat; in a one-bar scene that downbeat is f.end, the next scene's
    // start.
    if (recipe == 8 || recipe == 11)
    {
        const int32_t pitch = nearestPitchInPart (f.key, 45, timpaniPart);
        Writer::roll (f.start, f.start + bar, q, [&] (int32_t t, double u) {
            addPartNote (parts, timpaniPart, pitch, t, q / 4, 48 + (int32_t) std::floor (48.0 * u));
        });
        addPartNote (parts, timpaniPart, pitch, f.start + bar, q, 100);
        if (y > 0.6)
            w.hit (tamTam, 1, f.start, 2 * bar, 84);
    }
    if (recipe == 6 && y > 0.6)
        w.hit (tamTam, 0, f.start, 2 * bar, 76);

    for (int32_t l = 0; l < f.bars; ++l)
    {
        const int32_t a = barMap.barStart (scene.firstBar + l);
        const int32_t next = barMap.barStart (scene.firstBar + l + 1);
        // These hits come in addition to the switch below, so recipes 4 and 11 get both.
        if (recipe == 11)
        {
            w.hit (bassDrum, 0, a, q / 2, 92);
            // A second downbeat on beat three is written only in bars of at least four beats.
            if (f.numerator > 3)
                w.hit (bassDrum, 0, a + 2 * beat, q / 2, 80);
        }
        if (recipe == 4)
        {
            w.hit (snare, 0, a, q / 4, 78);
            // Quiet snare taps on every off-beat eighth, through to the next bar start.
            for (int64_t t = (int64_t) a + q / 2; t < next; t += std::max (1, q))
                w.hit (snare, 0, (int32_t) t, q / 8, 20);
        }
        if (recipe == 7 && l % 2 == 0)
            w.hit (triangle, 0, a, q, 58);
        // Marks the last beat of every fourth bar, only in scenes longer than three bars.
        if (recipe == 9 && f.bars > 3 && l % 4 == 3)
            w.hit (triangle, 0, a + (f.numerator - 1) * beat, q / 2, 70);

        switch (recipe)
        {
            case 2:
                if (l % 4 == 0)
                    w.hit (bassDrum, 2, a, q, 44);
                break;
            case 3:
                w.hit (bassDrum, 0, a, q / 2, 80);
                w.hit (snare, 0, a + beat, q / 4, 62);
                if (f.numerator > 3)
                    w.hit (snare, 0, a + 3 * beat, q / 4, 62);
                if (l % 4 == 3)
                    w.fill (a + 2 * beat, next, q, 68);
                break;
            case 4:
                w.hit (bassDrum, 0, a, q / 2, 96);
                if (f.numerator > 3)
                    w.hit (bassDrum, 0, a + 2 * beat, q / 2, 84);
                if (l % 4 == 0)
                    w.hit (piatti, 1, a, 2 * q, 92);
                if (l % 4 == 3)
                    w.fill (a + beat, next, q, 76);
                break;
            case 5:
                // The first bar is only a snare roll rising from velocity 40; the break skips the
                // bass drum there.
                if (l == 0)
                {
                    Writer::roll (a, next, q, [&] (int32_t t, double u) {
                        w.hit (snare, 0, t, q / 8, 40 + (int32_t) std::floor (50.0 * u));
                    });
                    break;
                }
                w.hit (bassDrum, 0, a, q / 2, 86);
                // Piatti fall in the second bar, and in bars 5, 9, … only when tension is above
                // 0.5.
                if (l == 1 || (l % 4 == 1 && y > 0.5))
                    w.hit (piatti, 1, a, 2 * q, 90);
                break;
            case 6:
                w.hit (bassDrum, 2, a, q / 2, 70);
                w.hit (bassDrum, 2, a + beat / 2, q / 2, 56);
                break;
            case 9:
                if (l % 2 == 1)
                    w.hit (snare, 3, a + beat, q / 4, 52);
                break;
            case 11:
                if (l % 2 == 1)
                {
                    w.hit (tom1, 0, a + beat, q / 2, 84);
                    if (f.numerator > 3)
                        w.hit (tom2, 0, a + 3 * beat, q / 2, 88);
                }
                if (l % 4 == 0)
                    w.hit (piatti, 1, a, 2 * q, 96);
                break;
            default:
                break;
        }
    }

    if (recipe == 8 && y > 0.5)
        w.hit (piatti, 1, f.start, 2 * bar, 88);

    // With 8 bars the swell covers the last two; with fewer than three bars it covers the whole
    // scene. Only one of the three recipe swells can fire.
    const int32_t swellFrom = f.bars < 3 ? f.start : barMap.barStart (scene.firstBar + f.bars - 2);
    if (recipe == 2 && y > 0.6)
        w.hit (cymbals, 4, swellFrom, f.end - swellFrom, 52);
    else if (recipe == 10 && y > 0.45)
        w.hit (cymbals, 4, swellFrom, f.end - swellFrom, 50);
    else if (recipe == 7 && f.bars > 3)
        w.hit (cymbals, 4, swellFrom, f.end - swellFrom, 40);

    // In 4/4 with q = 480 the swell starts on beat two of the last bar and lasts 1440 ticks; it is
    // always at least one beat long.
    const bool risingNext = nextTension > y + 0.1 || nextRecipe == 4 || nextRecipe == 5 || nextRecipe == 8
                         || nextRecipe == 11;
    if (! f.lastScene && risingNext)
        w.hit (cymbals, 4, lastBarStart + beat, std::max (beat, f.end - lastBarStart - beat), 66);
}

} // namespace corvel
