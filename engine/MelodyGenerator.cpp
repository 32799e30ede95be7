#include "engine/MelodyGenerator.h"

#include "engine/Form.h"
#include "engine/Scales.h"

#include "engine/Arithmetic.h"
#include "engine/NoteSampler.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    constexpr int32_t maxResolution = 1 << 20;   // ticks per quarter; beyond it 8 bars of 32/2 overflow int32 ticks
    constexpr int32_t maxTimeNumerator = 32;
    constexpr int maxPitchAttempts = 24;
    constexpr int32_t noteVelocity = 90;
    constexpr uint32_t candidateSeedStep = 1640531535u;

    // Semitone steps above the tonic of each scale or mode (any other index:
    // major). Kept here until the style and scale tables join the engine.
    int32_t phraseBars (int32_t bars) { return bars == 2 || bars == 4 || bars == 8 ? bars : 4; }
    int32_t normalisedDenominator (int32_t d) { return d == 2 || d == 4 || d == 8 ? d : 4; }

    struct RhythmPlan
    {
        std::vector<int32_t> allowed;
        int32_t grid = 0;
    };

    /** Allowed durations and grid from the density, adjusted by the style. */
    RhythmPlan rhythmPlan (int32_t density, int32_t style, int32_t ppq)
    {
        int32_t d = density;
        if ((style == 5 || style == 10) && d == 2)
            d = 1;
        if ((style == 8 || style == 9 || style == 11 || style == 15 || style == 17 || style == 20 || style == 21) && d == 0)
            d = 1;

        const int32_t q = ppq, h = ppq / 2, s = ppq / 4;
        RhythmPlan plan;
        if (d == 0)      plan = { { q, 2 * q }, q };
        else if (d == 2) plan = { { s, h, q, 2 * q }, s };
        else             plan = { { h, q, 2 * q }, h };

        switch (style)
        {
            case 2: case 10: plan.allowed = d == 0 ? std::vector<int32_t> { 2 * q, 4 * q } : std::vector<int32_t> { h, q, 2 * q }; break;
            case 8: case 9:  plan.allowed = { s, s, h, q }; break;
            case 15: case 16: case 17: case 20: plan.allowed = { s, h, h, q }; break;
            case 18:         plan.allowed = { h, h, q, 2 * q }; break;
            case 21: case 22: plan.allowed = { s, s, s, h, q }; break;
            default: break;
        }
        return plan;
    }

    struct TriadTones
    {
        int32_t tones[3] {};
        bool contains (int32_t pitchClass) const { return std::find (std::begin (tones), std::end (tones), pitchClass) != std::end (tones); }
    };

    TriadTones chordOn (int32_t root, int32_t tonicPc, bool minorKey)
    {
        const int32_t degree = floorMod (root - tonicPc, 12);
        const bool minorChord = minorKey ? (degree == 0 || degree == 5) : (degree == 9 || degree == 4);
        return { { floorMod (root, 12), floorMod (root + (minorChord ? 3 : 4), 12), floorMod (root + 7, 12) } };
    }
}

std::vector<ScoreNote> generateMelody (const MelodyGenSettings& settings, uint32_t seed, int32_t ppq)
{
    if (ppq < 1 || ppq > maxResolution)
        return {};

    std::mt19937 random (seed);

    const int32_t count = phraseBars (settings.bars);
    const int32_t tonicPc = floorMod (settings.tonic, 12);
    const bool minorKey = isMinorMode (settings.scale);
    const int32_t off = tonicPc <= 6 ? tonicPc : tonicPc - 12;
    const int32_t base = 72 + off, lowest = 60 + off, highest = 84 + off;
    const int32_t numerator = std::clamp (settings.timeNumerator, 1, maxTimeNumerator);
    const int32_t denominator = normalisedDenominator (settings.timeDenominator);
    const auto barLength = static_cast<int32_t> (std::max<int64_t> (int64_t { numerator } * ppq * 4 / denominator, ppq / 4));

    PitchStepContext pitchContext;
    pitchContext.scale = scaleIntervals (settings.scale);
    pitchContext.basePitch = base;
    pitchContext.stepPreference = std::isfinite (settings.stepPreference) ? std::clamp (settings.stepPreference, 0.0, 1.0) : 0.0;
    pitchContext.randomness = std::isfinite (settings.randomness) ? std::clamp (settings.randomness, 0.0, 1.0) : 0.0;
    pitchContext.learnedStyle = settings.learnedStyle;
    pitchContext.network.ppq = ppq;
    pitchContext.network.tonicPc = tonicPc;
    pitchContext.network.minor = minorKey;
    const auto scaleSize = static_cast<int32_t> (pitchContext.scale.size());
    auto pitchOf = [&] (int32_t degree) { return scaleDegreePitch (pitchContext.scale, base, degree); };

    // 1. The rhythm of every bar.
    const auto plan = rhythmPlan (settings.density, settings.style, ppq);
    const RhythmContext rhythmContext { ppq, barLength, plan.allowed, plan.grid, settings.learnedStyle };
    std::vector<std::vector<int32_t>> rhythm (static_cast<size_t> (count));
    for (int32_t bar = 0; bar < count; ++bar)
    {
        if (bar == 4 && count == 8)
        {
            rhythm[4] = rhythm[0];   // the second half answers the first with its rhythm
            continue;
        }
        const bool variety = (bar == 2 && count > 3) || (bar == 6 && count == 8);
        rhythm[static_cast<size_t> (bar)] = sampleBarRhythm (variety, rhythmContext, random);
    }
    rhythm.back() = { barLength };

    // 2. The harmonic plan: one chord per bar.
    std::vector<TriadTones> chords;
    const int32_t halfCadenceBar = count >= 4 ? count / 2 - 1 : -1;
    for (int32_t bar = 0; bar < count; ++bar)
    {
        int32_t root;
        if (count <= 2)
            root = bar == 0 ? tonicPc : tonicPc + 7;
        else if (bar == count - 1)
            root = tonicPc;
        else if (bar == count / 2 - 1 || bar == count - 2)
            root = tonicPc + 7;
        else
        {
            static constexpr int32_t majorPlan[4] = { 0, 9, 5, 7 }, minorPlan[4] = { 0, 8, 5, 7 };
            // Index each table on its own: GCC 12's undefined-behaviour
            // sanitizer miscompiles a subscript of a conditional array.
            root = tonicPc + (minorKey ? minorPlan[bar % 4] : majorPlan[bar % 4]);
        }
        chords.push_back (chordOn (root, tonicPc, minorKey));
    }
    const TriadTones dominantTriad { { floorMod (tonicPc + 7, 12), floorMod (tonicPc + 11, 12), floorMod (tonicPc + 14, 12) } };

    // 3. The pitches, note by note.
    std::vector<ScoreNote> notes;
    int32_t degree = 0, previous = base;
    int32_t lastInterval = 0, intervalBefore = 0;
    bool recovery = false;
    int32_t direction = 0;
    int64_t tick = 0;
    for (int32_t bar = 0; bar < count; ++bar)
    {
        const auto& durations = rhythm[static_cast<size_t> (bar)];
        const bool lastBar = bar == count - 1;
        int32_t position = 0;
        // Every bar starts on its bar line: a bar whose space fits no allowed
        // duration ends in a rest, so the phrase has the bars asked for.
        tick = int64_t { bar } * barLength;
        for (size_t n = 0; n < durations.size(); ++n)
        {
            const int32_t duration = durations[n];
            const bool lastOfBar = n + 1 == durations.size();
            int32_t pitch;
            if (bar == 0 && n == 0)
            {
                degree = 0;
                pitch = base;
            }
            else if (lastBar)
            {
                // the tonic nearest the note before
                degree = scaleSize * roundHalfAway ((previous - base) / 12.0);
                pitch = pitchOf (degree);
            }
            else
            {
                pitchContext.network.lastInterval = lastInterval;
                pitchContext.network.intervalBefore = intervalBefore;
                pitchContext.network.previousPitch = previous;
                pitchContext.network.position = position;
                pitchContext.network.duration = duration;
                const bool strong = position == 0 || (numerator % 2 == 0 && numerator >= 4 && position == barLength / 2);

                bool accepted = false;
                pitch = previous;
                for (int attempt = 0; attempt < maxPitchAttempts && ! accepted; ++attempt)
                {
                    const int32_t step = samplePitchStep (degree, recovery, direction, pitchContext, random);
                    const int32_t candidate = pitchOf (degree + step);
                    const int32_t move = candidate - previous;
                    if (candidate < lowest || candidate > highest || std::abs (move) == 6)
                        continue;
                    if (recovery)
                        accepted = std::abs (move) <= 2 && move != 0 && (move > 0) == (direction > 0);
                    else
                    {
                        const int32_t pitchClass = floorMod (candidate, 12);
                        accepted = ! (strong && duration >= ppq / 2 && ! chords[static_cast<size_t> (bar)].contains (pitchClass))
                                && ! (bar == halfCadenceBar && lastOfBar && ! dominantTriad.contains (pitchClass));
                    }
                    if (accepted)
                    {
                        degree += step;
                        pitch = candidate;
                    }
                }
                if (! accepted)
                {
                    const int32_t step = recovery ? (direction > 0 ? 1 : -1) : 1;
                    int32_t j = degree + step;
                    if (pitchOf (j) > highest)
                        j = degree - 1;
                    if (pitchOf (j) < lowest)
                        j = degree + 1;

                    // The fallback still keeps the harmony: a long note on a
                    // strong position takes a tone of the bar's chord, the
                    // half cadence a tone of the dominant, at the nearest
                    // degree that the range and the tritone rule allow.
                    const bool needsChordTone = strong && duration >= ppq / 2;
                    const bool needsDominant = bar == halfCadenceBar && lastOfBar;
                    const auto keepsRules = [&] (int32_t d) {
                        const int32_t x = pitchOf (d);
                        const int32_t pitchClass = floorMod (x, 12);
                        return x >= lowest && x <= highest && std::abs (x - previous) != 6
                            && ! (needsChordTone && ! chords[static_cast<size_t> (bar)].contains (pitchClass))
                            && ! (needsDominant && ! dominantTriad.contains (pitchClass));
                    };
                    if ((needsChordTone || needsDominant) && ! keepsRules (j))
                    {
                        for (int32_t reach = 1; reach <= 2 * scaleSize; ++reach)
                        {
                            const int32_t below = j - reach, above = j + reach;
                            // nearer the note before first, the lower on a tie
                            const bool belowFirst = std::abs (pitchOf (below) - previous) <= std::abs (pitchOf (above) - previous);
                            const int32_t first = belowFirst ? below : above, second = belowFirst ? above : below;
                            if (keepsRules (first)) { j = first; break; }
                            if (keepsRules (second)) { j = second; break; }
                        }
                    }
                    degree = j;
                    pitch = pitchOf (j);
                }
            }

            ScoreNote note;
            note.pitch = pitch;
            note.start = static_cast<int32_t> (tick);
            note.length = bar == halfCadenceBar && lastOfBar && duration >= ppq ? duration - ppq / 2 : duration;
            note.velocity = noteVelocity;
            note.part = 0;
            note.articulation = 0;

            if (! notes.empty())
            {
                intervalBefore = lastInterval;
                lastInterval = pitch - previous;
                if (! lastBar)
                {
                    recovery = std::abs (lastInterval) >= 8;
                    direction = recovery ? (lastInterval > 0 ? -1 : 1) : 0;
                }
            }
            notes.push_back (note);
            previous = pitch;
            tick += duration;
            position += duration;
        }
    }
    return notes;
}

std::vector<ScoreNote> generateBestMelody (const MelodyGenSettings& settings, uint32_t seed, int32_t ppq, int32_t count)
{
    const int32_t candidates = std::clamp (count, 2, maxMelodyCandidates);
    std::vector<ScoreNote> best;
    double bestTotal = 0.0;
    for (int32_t i = 0; i < candidates; ++i)
    {
        auto melody = generateMelody (settings, seed - static_cast<uint32_t> (i) * candidateSeedStep, ppq);
        const double total = scoreMelody (melody, settings, ppq).total;
        if (i == 0 || total > bestTotal || best.empty())
        {
            best = std::move (melody);
            bestTotal = total;
        }
    }
    return best;
}
