/*
 * Writes a scene's accompaniment figure over its chords into the chapter's part lists. The
 * recipe's figure number picks one of six writers, which play broken chords, ostinatos, off-beat
 * chords, arpeggios or a four-note cycle. Each writer takes a chord's pitch classes and places
 * them in a part's range with nearestPitchInPart or foldIntoPartRange. Each chord starts at a
 * common entry tick, which can be delayed to mid-scene.
 */
#include "book/ChapterScoreSteps.h"

#include "engine/Arithmetic.h"

#include <algorithm>
#include <cmath>

namespace corvel
{

namespace
{
    constexpr int32_t pianoPart = 10;
    constexpr int32_t harpPart = 9;

    void brokenChords (const SceneLayout& scene, int32_t recipe, const SceneChord& chord, int32_t index, int32_t from,
                       ChapterParts& parts)
    {
        const int32_t q = scene.frame.ticksPerQuarter;
        // Only recipes 0 and 1 use the piano, and only for chords whose index has bit 4 set (4 to
        // 7, 12 to 15, ...); every other case is harp.
        const int32_t part = (recipe == 0 || recipe == 1) && (index & 4) != 0 ? pianoPart : harpPart;
        const int32_t step = std::max (1, recipe == 1 ? q : q / 2);
        const auto& pcs = chord.chord.pitchClasses;
        const int32_t root = pcs[0], third = pcs[1], fifth = pcs[2];
        const int32_t t0 = nearestPitchInPart (root, 48, part);
        // Six tones climb two octaves from a root near 48: fifth, octave, third, fifth and double
        // octave. The pattern rises to the top and falls back two steps before repeating.
        const int32_t tones[6] { t0, nearestPitchInPart (fifth, t0 + 7, part), t0 + 12,
                                 nearestPitchInPart (third, t0 + 16, part), nearestPitchInPart (fifth, t0 + 19, part),
                                 t0 + 24 };
        static const int32_t pattern[8] { 0, 1, 2, 3, 4, 5, 4, 3 };
        const int32_t velocity = part == pianoPart ? 62 : 70;
        // Each note lasts two steps, so it overlaps the next one. With q = 480, recipe 1 steps
        // every 480 ticks and other recipes every 240.
        for (int32_t n = 0; (int64_t) from + (int64_t) n * step < chord.end; ++n)
            addPartNote (parts, part, foldIntoPartRange (tones[pattern[n % 8]], part), from + n * step, 2 * step, velocity);
    }

    void pianoOstinato (const SceneLayout& scene, const SceneChord& chord, int32_t index, int32_t from, ChapterParts& parts)
    {
        static const int32_t rows[4][4] { { 0, 1, 0, 7 }, { 0, 7, 1, 0 }, { 12, 1, 7, 1 }, { 0, 3, 1, 6 } };
        const int32_t q = scene.frame.ticksPerQuarter;
        // Each row holds for two chords. For index 4, index / 2 is 2, giving row 2 and a target of
        // 52 because 2 % 3 is 2.
        const int32_t row = (index / 2) % 4;
        const int32_t target = (index / 2) % 3 == 2 ? 52 : 64;
        const int32_t step = std::max (1, scene.frame.tension > 0.7 ? q / 4 : q / 2);
        for (int32_t k = 0; (int64_t) from + (int64_t) k * step < chord.end; ++k)
        {
            // Row 3 leaves out steps 6 and 7 of every eight, which makes a two-step gap.
            if (row == 3 && (k % 8 == 6 || k % 8 == 7))
                continue;
            const int32_t pitch = nearestPitchInPart (chord.key + rows[row][k % 4], target, pianoPart);
            // Velocities after each downbeat vary from 54 to 62. For k = 1, 2 and 3 they are 59,
            // 55 and 60.
            addPartNote (parts, pianoPart, pitch, from + k * step, step, k % 4 == 0 ? 70 : 54 + (5 * k) % 9);
        }
    }

    void stringOstinato (const SceneLayout& scene, int32_t recipe, const SceneChord& chord, int32_t from,
                         ChapterParts& parts)
    {
        const auto& pcs = chord.chord.pitchClasses;
        // Part 14 always plays the root. Recipe 5 keeps it alone, recipe 3 adds the fifth on part
        // 13, and the others also add the third on part 12.
        std::vector<std::pair<int32_t, int32_t>> voices { { 14, pcs[0] } };
        if (recipe != 5)
            voices.push_back ({ 13, pcs[2] });
        if (recipe != 5 && recipe != 3)
            voices.push_back ({ 12, pcs[1] });
        const int32_t q = scene.frame.ticksPerQuarter;
        const int32_t step = std::max (1, q / 2);
        const int32_t cycle = std::max (1, scene.frame.ticksPerBar / step);
        const bool sevenBeats = scene.frame.numerator == 7;
        for (const auto& [part, tone] : voices)
        {
            // Each voice repeats one fixed pitch, chosen near three below its part's centre.
            const int32_t pitch = nearestPitchInPart (tone, partCentre (part) - 3, part);
            for (int32_t t = from; t < chord.end; t += step)
            {
                // The cycle counts eighth steps per bar. With 1920 ticks a bar and q = 480 it is
                // 8, and accents at 0, 3 and 6 group it 3 + 3 + 2.
                const int32_t position = ((t - from) / step) % cycle;
                const bool accent = sevenBeats ? (position == 0 || position == 2 || position == 4)
                                               : (position == 0 || position == 3 || position == 6);
                addPartNote (parts, part, pitch, t, q / 4, accent ? 90 : 70);
            }
        }
    }

    void offBeatChords (const SceneLayout& scene, const SceneChord& chord, int32_t from, ChapterParts& parts)
    {
        const int32_t beat = std::max (1, scene.frame.beat);
        // A beat shorter than 3 ticks gives a zero length, so nothing is written.
        const int32_t length = beat / 3;
        if (length < 1)
            return;
        const auto& pcs = chord.chord.pitchClasses;
        // Chords fall on the second beat of each pair counted from the entry, in 64-bit ticks so
        // the addition does not wrap before the comparison.
        for (int64_t t = (int64_t) from + beat; t < chord.end; t += 2 * beat)
        {
            addPartNote (parts, 12, nearestPitchInPart (pcs[1], 69, 12), (int32_t) t, length, 74);
            addPartNote (parts, 13, nearestPitchInPart (pcs[2], 62, 13), (int32_t) t, length, 72);
        }
    }

    void pianoArpeggio (const SceneLayout& scene, const SceneChord& chord, int32_t index, int32_t from,
                        ChapterParts& parts)
    {
        const auto& pcs = chord.chord.pitchClasses;
        const int32_t g = nearestPitchInPart (pcs[0], 50, pianoPart);
        const int32_t m3 = nearestPitchInPart (pcs[1], g + 4, pianoPart);
        const int32_t f5 = nearestPitchInPart (pcs[2], g + 7, pianoPart);
        const int32_t span = chord.end - from;
        // Every fourth chord (index 3, 7, ...) is one held four-note chord instead of an arpeggio.
        if (index % 4 == 3)
        {
            for (int32_t pitch : { g, f5, g + 12, m3 + 12 })
                addPartNote (parts, pianoPart, foldIntoPartRange (pitch, pianoPart), from, span, 58);
            return;
        }
        // Chords in odd groups of four (index 4 to 7, 12 to 15) add a held low root near 38.
        if ((index / 4) % 2 == 1)
            addPartNote (parts, pianoPart, nearestPitchInPart (pcs[0], 38, pianoPart), from, span, 60);
        const int32_t rows[4][6] { { g, f5, g + 12, m3 + 12, g + 12, f5 },
                                   { g, m3 + 12, f5 + 12, g + 24, f5 + 12, m3 + 12 },
                                   { g, f5, m3 + 12, f5, g + 12, f5 },
                                   { g + 12, f5 + 12, m3 + 12, f5, g + 12, f5 } };
        // floorMod keeps the row in 0..3 for a negative key as well.
        const int32_t row = floorMod (chord.key + index / 4, 4);
        const int32_t step = std::max (1, scene.frame.ticksPerQuarter / 2);
        const double pi = 3.14159265358979323846;
        for (int32_t n = 0; (int64_t) from + (int64_t) n * step < chord.end; ++n)
        {
            const int32_t t = from + n * step;
            // The swell follows half a sine across the chord. It is 0 at the start and 12 at the
            // midpoint, where even steps reach 73. The max guards against a zero span.
            const int32_t swell = roundHalfAway (12.0 * std::sin (pi * (t - from) / std::max (1, span)));
            addPartNote (parts, pianoPart, foldIntoPartRange (rows[row][n % 6], pianoPart), t, step,
                         swell + (n % 2 == 0 ? 61 : 58));
        }
    }

    void menaceOstinato (const SceneLayout& scene, const SceneChord& chord, int32_t from, ChapterParts& parts)
    {
        const int32_t q = scene.frame.ticksPerQuarter;
        const int32_t step = std::max (1, q);
        const int32_t key = chord.key;
        // The cycle is the key, one above it, the key again, then six above it, one quarter each,
        // with the first of each four accented.
        const int32_t cycle[4] { key, key + 1, key, key + 6 };
        int32_t n = 0;
        for (int32_t t = from; t < chord.end; t += step, ++n)
            addPartNote (parts, 14, nearestPitchInPart (cycle[n % 4], 45, 14), t, 3 * q / 4, n % 4 == 0 ? 84 : 72);
    }
}

void writeAccompaniment (const SceneLayout& scene, const MoodPreset& recipe, const std::vector<SceneChord>& chords,
                         ChapterParts& parts)
{
    const auto& f = scene.frame;
    const int32_t recipeIndex = f.recipe;
    // A calm scene of four bars or more with figure 1 or 5 enters halfway. With 6 bars it starts
    // at bar firstBar + 3.
    const bool lateEntry = f.tension < 0.3 && (recipe.figure == 1 || recipe.figure == 5) && f.bars >= 4;
    const int32_t entry = lateEntry ? scene.bars->barStart (scene.firstBar + f.bars / 2) : f.start;
    for (size_t c = 0; c < chords.size(); ++c)
    {
        const auto& chord = chords[c];
        // Chords that end by the entry are skipped, and a chord that spans the entry starts at the
        // entry.
        const int32_t from = std::max (chord.start, entry);
        if (from >= chord.end)
            continue;
        const auto index = (int32_t) c;
        // The writers receive frame.recipe, not the figure number, to choose their variants. A
        // figure outside 1..6 writes nothing.
        switch (recipe.figure)
        {
            case 1: brokenChords (scene, recipeIndex, chord, index, from, parts); break;
            case 2: pianoOstinato (scene, chord, index, from, parts); break;
            case 3: stringOstinato (scene, recipeIndex, chord, from, parts); break;
            case 4: offBeatChords (scene, chord, from, parts); break;
            case 5: pianoArpeggio (scene, chord, index, from, parts); break;
            case 6: menaceOstinato (scene, chord, from, parts); break;
            default: break;
        }
    }
}

} // namespace corvel
