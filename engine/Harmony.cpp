#include "engine/Harmony.h"

#include "engine/Arithmetic.h"
#include "engine/BarMap.h"
#include "engine/GuideMelody.h"
#include "engine/GuideOverlap.h"
#include "engine/IntensityCurve.h"
#include "engine/Scales.h"
#include "engine/Styles.h"

#include <algorithm>
#include <set>

namespace
{
    // Degrees above the section tonic.
    constexpr int32_t I = 0, II = 2, bIII = 3, III = 4, IV = 5, V = 7, bVI = 8, VI = 9, bVII = 10;

    constexpr ChordCandidate major (int32_t degree, int32_t weight) { return { weight, false, degree }; }
    constexpr ChordCandidate minor (int32_t degree, int32_t weight) { return { weight, true, degree }; }

    /** The candidates of every minor-type section, whatever the style:
        i, bIII, iv, v, bVI, bVII. */
    std::vector<ChordCandidate> minorKeyCandidates()
    {
        return { minor (I, 3), major (bIII, 2), minor (IV, 2), minor (V, 2), major (bVI, 2), major (bVII, 1) };
    }

    /** Above this intensity a bar's chord takes its seventh (outside the
        chorale and the popular styles). */
    constexpr double seventhIntensity = 0.72;
    constexpr double intensityBeyondCurve = 0.5;

    bool addsColourSevenths (int32_t style) noexcept { return style == 2 || style == 3; } // Romantico Tardio, Impresionista

    template <typename PartList>
    int32_t distinctLengths (const PartList& parts)
    {
        std::set<int32_t> lengths;
        for (const auto& part : parts)
            for (const auto& note : part)
                lengths.insert (note.length);
        return static_cast<int32_t> (lengths.size());
    }
}

std::vector<ChordCandidate> styleChordCandidates (int32_t style)
{
    switch (style)
    {
        case 0:  return { major (I, 3), major (IV, 3), major (V, 3), minor (VI, 2), minor (II, 1), minor (III, 1) };
        case 1:  return { major (I, 3), major (IV, 3), major (V, 3), minor (VI, 1) };
        case 2:  return { major (I, 2), major (bIII, 2), major (IV, 2), major (V, 2), major (bVI, 1), major (bVII, 1) };
        case 3:  return { major (I, 2), major (II, 2), major (IV, 2), major (V, 1), major (bVII, 1) };
        case 4:  return { minor (VI, 3), major (IV, 2), major (V, 2), major (I, 2), major (bIII, 1) };
        case 5:  return { major (I, 3), major (V, 3), major (IV, 2), minor (VI, 2), minor (II, 1) };
        case 6:  return { major (I, 3), major (V, 2), major (IV, 2), minor (II, 2), minor (VI, 1) };
        case 7:  return { major (I, 3), minor (VI, 2), major (IV, 2), major (V, 1) };
        case 8:  return { minor (VI, 3), major (V, 3), major (IV, 2), major (I, 2), major (bIII, 1) };
        case 9:  return { major (I, 3), major (IV, 3), major (V, 3), minor (III, 1) };
        case 10: return { major (I, 2), minor (VI, 3), major (IV, 2), minor (II, 1) };
        case 11: return { major (I, 3), major (V, 2), minor (VI, 2), major (IV, 2) };
        case 12: return { major (I, 3), major (IV, 3), major (V, 3), major (III, 1), minor (VI, 1) };
        case 13: return { major (I, 3), major (IV, 3), major (V, 2), minor (VI, 2), minor (II, 1) };
        case 14: return { major (I, 3), major (IV, 2), major (V, 2), minor (VI, 1) };
        case 15: return { major (I, 3), major (IV, 2), major (V, 2), minor (VI, 2), minor (II, 1) };
        case 16: return { major (I, 3), minor (VI, 2), major (IV, 2), major (V, 2), minor (II, 1) };
        case 17: return { major (I, 3), minor (II, 2), major (IV, 2), major (V, 2), minor (VI, 2), major (III, 1) };
        case 18: return { major (I, 3), minor (I, 2), major (IV, 2), major (V, 2), minor (II, 1) };
        case 19: return { major (I, 3), major (IV, 3), major (V, 2), minor (VI, 1), major (III, 1) };
        case 20: return { major (I, 3), minor (VI, 3), major (IV, 2), minor (II, 1) };
        case 21: return { major (I, 3), major (IV, 3), major (V, 2), minor (VI, 1), minor (II, 1) };
        case 22: return { major (I, 3), major (IV, 3), major (V, 3), minor (II, 2), minor (VI, 1) };
        default: return { major (I, 3), major (IV, 3), major (V, 3) };
    }
}

ChordChoice chooseChord (const std::vector<int32_t>& pitchClasses, int32_t sectionTonic, int32_t style,
                         int32_t previousRoot, int32_t sectionScale)
{
    const auto candidates = isMinorMode (sectionScale) ? minorKeyCandidates() : styleChordCandidates (style);
    const auto scale = scaleIntervals (sectionScale);
    const int32_t tonic = floorMod (sectionTonic, 12);

    ChordChoice best { tonic, false };
    bool found = false;
    int32_t bestHits = 0, bestValue = 0;
    for (const auto& candidate : candidates)
    {
        const int32_t root = floorMod (tonic + candidate.degree, 12);
        const int32_t third = (root + (candidate.minor ? 3 : 4)) % 12;
        const int32_t fifth = (root + 7) % 12;
        int32_t hits = 0;
        for (const auto pc : pitchClasses)
            if (pc == root || pc == third || pc == fifth)
                ++hits;

        int32_t weight = candidate.weight;
        if (std::find (scale.begin(), scale.end(), candidate.degree) == scale.end())
        {
            --hits;
            --weight;
        }

        int32_t bonus = 0;
        if (previousRoot >= 0)
        {
            const int32_t motion = floorMod (root - previousRoot, 12);
            if (motion == 2 || motion == 5 || motion == 7 || motion == 10)
                bonus = 2; // root motion by a second, fourth or fifth
        }

        const int32_t value = 2 * weight + bonus;
        if (! found || hits > bestHits || (hits == bestHits && value > bestValue))
        {
            found = true;
            best = { root, candidate.minor };
            bestHits = hits;
            bestValue = value;
        }
    }
    return best;
}

std::vector<Chord> harmonizeMelody (const Melody& melody, int32_t style, int32_t tonic, const Form& form)
{
    if (melody.notes.empty() || melody.bars <= 0 || form.sections.empty())
        return {};

    const int32_t slotsPerBar = (style == 0 || style == 1 || style == 6) ? 2 : 1;
    const auto bars = buildBarMap (form, std::max (melody.ppq, 1), melody.timeNumerator, melody.timeDenominator);
    const auto guide = fitMelodyToForm (melody, form, bars, tonic); // sorted by start
    const GuideOverlap overlap (guide);
    const auto intensities = intensityCurve (form);
    const bool popular = isPopularStyle (style);

    std::vector<Chord> chords;
    std::vector<int32_t> sounding;
    int32_t previousRoot = -1;
    const auto modes = form.sectionModes (melody.scale);
    int32_t firstBar = 0;
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        const int32_t n = std::max (section.bars, 0);
        const int32_t mode = modes[i];
        const int32_t T = floorMod (tonic + section.keyOffset, 12);
        const int32_t dominantRoot = (T + 7) % 12;

        for (int32_t j = 0; j < n; ++j)
        {
            const int32_t b = firstBar + j;
            const int32_t slotLength = bars.barLength (b) / slotsPerBar;
            for (int32_t k = 0; k < slotsPerBar; ++k)
            {
                Chord chord;
                chord.start = bars.barStart (b) + k * slotLength;
                chord.length = slotLength;

                if (n >= 2 && j == n - 2)
                {
                    chord.root = dominantRoot;
                    chord.minor = false;
                    chord.dominant = true;
                    chord.seventh = addsColourSevenths (style) || ! popular;
                }
                else if (n >= 2 && j == n - 1)
                {
                    chord.root = T;
                    chord.minor = isMinorMode (mode);
                    chord.dominant = false;
                    chord.seventh = addsColourSevenths (style);
                }
                else
                {
                    sounding.clear();
                    ScoreNote slot;
                    slot.start = chord.start;
                    slot.length = slotLength;
                    for (int64_t k = overlap.firstSoundingWith (slot); k >= 0 && static_cast<size_t> (k) < guide.size(); ++k)
                    {
                        const auto& note = guide[static_cast<size_t> (k)];
                        if (note.start >= static_cast<int64_t> (chord.start) + slotLength)
                            break; // the guide is in start order
                        if (static_cast<int64_t> (note.start) + note.length > chord.start)
                            sounding.push_back (floorMod (note.pitch, 12));
                    }

                    const auto choice = chooseChord (sounding, T, style, previousRoot, mode);
                    const double intensity = b < static_cast<int32_t> (intensities.size())
                                                 ? intensities[static_cast<size_t> (b)] : intensityBeyondCurve;
                    chord.root = choice.root;
                    chord.minor = choice.minor;
                    chord.seventh = addsColourSevenths (style)
                                 || (intensity >= seventhIntensity && style != 0 && ! popular);
                    chord.dominant = ! chord.minor && chord.root == dominantRoot;
                }

                chords.push_back (chord);
                previousRoot = chord.root;
            }
        }
        firstBar += n;
    }
    return chords;
}

std::array<int32_t, 4> chordTones (const Chord& chord)
{
    const int32_t root = floorMod (chord.root, 12);
    return { root,
             (root + (chord.minor ? 3 : 4)) % 12,
             (root + 7) % 12,
             (root + (chord.minor || chord.dominant ? 10 : 11)) % 12 };
}

int32_t countDistinctNoteLengths (const std::vector<std::vector<ScoreNote>>& parts) { return distinctLengths (parts); }
int32_t countDistinctNoteLengths (const PartNoteLists& parts) { return distinctLengths (parts); }
