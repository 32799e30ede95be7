#include "engine/GuideMelody.h"

#include "engine/Arithmetic.h"
#include "engine/PartTable.h"
#include "engine/Scales.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int32_t lowestGuidePitch = 36;
    constexpr int32_t highestGuidePitch = 96;
    constexpr double rhythmFactors[4] = { 1.0, 2.0, 0.5, 1.5 }; // by section index mod 4

    /** A pitch as a scale degree above the tonic (octaves counted in whole
        scales) plus the semitones by which it lies above that degree. */
    struct ScaleDegree
    {
        int32_t degree = 0;
        int32_t rest = 0;
    };

    ScaleDegree degreeOf (int32_t pitch, int32_t tonic, const std::vector<int32_t>& scale)
    {
        const int32_t k = pitch - tonic;
        const int32_t octave = floorDiv (k, 12);
        const int32_t r = k - 12 * octave;
        size_t position = 0;
        for (size_t i = 0; i < scale.size(); ++i)
            if (scale[i] <= r)
                position = i;
        return { static_cast<int32_t> (position) + octave * static_cast<int32_t> (scale.size()),
                 r - scale[position] };
    }

    int32_t pitchOfDegree (const ScaleDegree& d, const std::vector<int32_t>& scale, int32_t tonic)
    {
        const auto count = static_cast<int32_t> (scale.size());
        const int32_t octave = floorDiv (d.degree, count);
        return scale[static_cast<size_t> (d.degree - count * octave)] + 12 * octave + d.rest + tonic;
    }

    int32_t foldIntoGuideRange (int32_t pitch)
    {
        if (pitch < lowestGuidePitch)
            pitch += 12 * ((lowestGuidePitch - pitch + 11) / 12);
        if (pitch > highestGuidePitch)
            pitch -= 12 * ((pitch - highestGuidePitch + 11) / 12);
        return pitch;
    }

    /** Sorted by start (equal starts keep their order); where several notes
        share a start only the last one stays, and every note is cut to end
        where the next begins. */
    std::vector<ScoreNote> orderWithoutOverlaps (std::vector<ScoreNote> notes)
    {
        std::stable_sort (notes.begin(), notes.end(),
                          [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
        std::vector<ScoreNote> result;
        result.reserve (notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            auto note = notes[i];
            if (i + 1 < notes.size())
            {
                const auto nextStart = notes[i + 1].start;
                // Shortening a note to "at least 1 tick" cannot part it from a
                // note on the same tick: it would sound as a 1-tick click under
                // the later note, so the later note alone is kept.
                if (nextStart == note.start)
                    continue;
                if (static_cast<int64_t> (note.start) + note.length > nextStart)
                    note.length = std::max (1, nextStart - note.start);
            }
            result.push_back (note);
        }
        return result;
    }
}

std::vector<ScoreNote> fitMelodyToForm (const Melody& melody, const Form& form, const BarMap& bars, int32_t tonic)
{
    if (melody.notes.empty())
        return {};

    const int32_t t = floorMod (tonic, 12);
    const int64_t q = std::max (melody.ppq, 1);
    const int64_t g = std::max<int64_t> (q / 4, 1);   // a sixteenth note: the grid of every transformed onset
    const int64_t num = melody.timeNumerator > 0 ? melody.timeNumerator : 4;
    const int64_t den = melody.timeDenominator > 0 ? melody.timeDenominator : 4;
    const int64_t S = std::max<int64_t> (q * num * 4 / den, 1);   // ticks per melody bar
    const int64_t M = std::max<int64_t> (S * melody.bars, 1);     // ticks of the whole melody

    const auto baseScale = scaleIntervals (melody.scale);
    const auto c = static_cast<int32_t> (baseScale.size());
    const int32_t firstDegree = degreeOf (melody.notes.front().pitch, t, baseScale).degree;

    std::vector<ScoreNote> placed;
    const auto modes = form.sectionModes (melody.scale);
    int32_t firstBar = 0;
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        const int32_t sectionBars = std::max (section.bars, 0);
        const int64_t A = bars.barStart (firstBar);
        const int64_t E = bars.barStart (firstBar + sectionBars);
        const int32_t P = bars.barLength (firstBar);
        firstBar += sectionBars;

        const int32_t variant = static_cast<int32_t> (i % 4);
        const double w = rhythmFactors[variant];
        const auto sectionScale = scaleIntervals (modes[i]);
        const bool remapped = static_cast<int32_t> (sectionScale.size()) == c && sectionScale != baseScale;
        const auto& targetScale = remapped ? sectionScale : baseScale;
        const bool pitchChanges = remapped || variant == 1 || variant == 2;

        const bool otherMetre = P != S;
        const double metreRatio = static_cast<double> (P) / static_cast<double> (S);
        // Repetition period. In the melody's own metre it is the transformed
        // melody's length. In another metre each melody bar fills one section
        // bar, so the period is the number of melody bars the transformed copy
        // touches, in section bars: every repetition starts on a bar line.
        const int64_t copyBars = std::max<int64_t> (1, static_cast<int64_t> (std::ceil (static_cast<double> (M) * w / static_cast<double> (S))));
        const int64_t F = otherMetre ? copyBars * P
                                     : std::max<int64_t> (g, roundHalfAway64 (static_cast<double> (M) * w));
        const size_t sectionFirstNote = placed.size();

        for (int64_t n = 0; A + n * F < E; ++n)
        {
            // The repetition's notes with 64-bit onsets: a doubled rhythm may
            // reach past the 32-bit range before the window cuts it.
            struct Copy { int64_t start, length; ScoreNote source; };
            std::vector<Copy> copy;
            copy.reserve (melody.notes.size());
            for (const auto& note : melody.notes)
                copy.push_back ({ note.start, note.length, note });

            if (variant == 3 && n % 2 == 1)
            {
                std::reverse (copy.begin(), copy.end());
                for (auto& note : copy)
                    note.start = std::max<int64_t> (0, M - note.length - note.start);
            }

            for (auto& note : copy)
            {
                note.start = roundHalfAway64 (static_cast<double> (note.start) * w / static_cast<double> (g)) * g;
                note.length = std::max (g, roundHalfAway64 (static_cast<double> (note.length) * w / static_cast<double> (g)) * g);
                if (pitchChanges)
                {
                    auto d = degreeOf (note.source.pitch, t, baseScale);
                    if (variant == 1)
                        d.degree = 2 * firstDegree - d.degree;            // inversion about the first note
                    else if (variant == 2)
                        d.degree += static_cast<int32_t> (n % 3) + 1;     // sequence: +1, +2, +3 degrees
                    note.source.pitch = pitchOfDegree (d, targetScale, t);
                }
            }

            const int64_t W0 = A + n * F;
            const int64_t L = std::min (A + (n + 1) * F, E);
            if (copy.empty() || W0 >= L)
                continue;

            const int64_t R = std::max<int64_t> (1, (L - W0 + P - 1) / P);
            for (int64_t V = 0; V < R; ++V)
            {
                const int64_t barStart = W0 + V * P;
                int64_t lastPlaced = -1;
                for (const auto& note : copy)
                {
                    if (note.start < V * S || note.start >= V * S + S)
                        continue;
                    int64_t z = note.start - V * S;
                    int64_t length = note.length;
                    if (otherMetre)
                    {
                        z = roundHalfAway64 (static_cast<double> (z) * metreRatio / static_cast<double> (g)) * g;
                        length = std::max (g, g * roundHalfAway64 (static_cast<double> (length) * metreRatio / static_cast<double> (g)));
                    }
                    if (z >= P)
                        break;

                    const int64_t start = barStart + std::max<int64_t> (z, 0);
                    // A note of a part-filled last bar can fall at or beyond the
                    // window's end: it would be placed as a 1-tick stray that
                    // lands in the next repetition or section and cuts the note
                    // there, so it is left out.
                    if (start >= L)
                        continue;

                    ScoreNote out = note.source;
                    out.start = static_cast<int32_t> (start);
                    out.length = static_cast<int32_t> (std::min (length, std::max<int64_t> (1, L - start)));
                    lastPlaced = static_cast<int64_t> (placed.size());
                    placed.push_back (out);
                }

                // In a foreign metre the bar's last note holds to the bar line.
                if (otherMetre && lastPlaced >= 0)
                {
                    auto& last = placed[static_cast<size_t> (lastPlaced)];
                    last.length = static_cast<int32_t> (std::max<int64_t> (1, std::min (barStart + P, L) - last.start));
                }
            }
        }

        // Transposition and folding of this section's notes.
        for (size_t k = sectionFirstNote; k < placed.size(); ++k)
        {
            placed[k].pitch = foldIntoGuideRange (placed[k].pitch + section.keyOffset);
            placed[k].part = melodyGuidePart;
        }
    }

    return orderWithoutOverlaps (std::move (placed));
}
