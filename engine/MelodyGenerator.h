#pragma once

#include "engine/ScoreTypes.h"

#include <cstdint>
#include <vector>

/** What the base-melody generator is asked for. */
struct MelodyGenSettings
{
    int32_t tonic = 0;              ///< tonic pitch class, used modulo 12
    int32_t scale = 0;              ///< scale or mode index (0 major ... 12 octatonic)
    int32_t bars = 4;               ///< 2, 4 or 8; anything else means 4
    double randomness = 0.5;        ///< 0..1, temperature of the pitch choice
    double stepPreference = 0.7;    ///< 0..1, share of stepwise motion
    int32_t density = 1;            ///< 0 low, 1 medium, 2 high
    int32_t style = 0;              ///< style index 0..22
    int32_t timeNumerator = 4;      ///< beats per bar, 1..32
    int32_t timeDenominator = 4;    ///< 2, 4 or 8; anything else means 4
    bool learnedStyle = true;       ///< false: the user's learned statistics are left out (same seed, same melody)
};

/** How good a candidate melody is. All fields but total lie in 0..1. */
struct MelodyScore
{
    double total = 0.0;   ///< 0.24 motif + 0.18 contour + 0.18 cadence + 0.14 rhythm + 0.14 variety + 0.06 range - 0.3 monotony
    double motif = 0.0;
    double contour = 0.0;
    double cadence = 0.0;
    double rhythm = 0.0;
    double range = 0.0;
    double intervalVariety = 0.0;
    double monotony = 0.0;
};

/** Largest number of candidates generateBestMelody composes. */
constexpr int32_t maxMelodyCandidates = 32;

/** Composes min(max(count, 2), 32) candidates, candidate i from the seed
    seed - i * 1640531535 (32-bit wrap-around), and returns the one with the
    highest total score; ties go to the earlier candidate, and an empty result
    is always replaced. Any thread; touches no project state. */
std::vector<ScoreNote> generateBestMelody (const MelodyGenSettings& settings, uint32_t seed, int32_t ppq, int32_t count);

/** One candidate phrase: the rhythm of every bar, a harmonic plan, then the
    pitches note by note under the melodic rules, all drawn from one MT19937
    seeded with seed. Notes have velocity 90 on part 0, in time order. A ppq
    below 1 or above 2^20 ticks per quarter composes nothing. Any thread. */
std::vector<ScoreNote> generateMelody (const MelodyGenSettings& settings, uint32_t seed, int32_t ppq);

/** Scores a melody (notes in time order) for the settings' tonic, metre and
    style at the given resolution. Fewer than 4 notes score 0 everywhere. */
MelodyScore scoreMelody (const std::vector<ScoreNote>& notes, const MelodyGenSettings& settings, int32_t ppq);
