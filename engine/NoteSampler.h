#pragma once

#include "engine/MelodyNetworks.h"

#include <cstdint>
#include <random>
#include <vector>

/** Pitch of scale degree j: scale[j mod L] + 12 * floor(j / L) + base, with
    floor division, so degree -1 is the top step of the octave below. An empty
    scale counts as the major scale. */
int32_t scaleDegreePitch (const std::vector<int32_t>& scale, int32_t basePitch, int32_t degree) noexcept;

/** Everything samplePitchStep reads besides its arguments. */
struct PitchStepContext
{
    std::vector<int32_t> scale { 0, 2, 4, 5, 7, 9, 11 };   ///< semitone steps above the tonic, ascending
    int32_t basePitch = 72;                                 ///< MIDI note of degree 0
    IntervalContext network;                                ///< the interval network's inputs
    double stepPreference = 0.7;                            ///< 0..1, share of stepwise motion
    double randomness = 0.5;                                ///< 0..1, temperature of the choice
    bool learnedStyle = true;                               ///< the user's learned statistics weigh in
};

/** The next step of -7..+7 scale degrees from currentDegree: a weighted draw
    (one uniformReal) over fixed step weights, the interval prior, the interval
    network, the learned statistics, the step preference and the temperature.
    With stepwiseOnly the step stays within two degrees: direction +1 allows
    only +1 and +2, -1 only -1 and -2, 0 any of -2..+2. */
int32_t samplePitchStep (int32_t currentDegree, bool stepwiseOnly, int32_t direction,
                         const PitchStepContext& context, std::mt19937& random);

/** Everything sampleBarRhythm reads besides its argument. */
struct RhythmContext
{
    int32_t ppq = 480;                   ///< ticks per quarter note
    int32_t barLength = 1920;            ///< ticks
    std::vector<int32_t> allowed;        ///< allowed durations in ticks; repeats raise a duration's chance
    int32_t grid = 240;                  ///< ticks; only durations on the grid are chosen
    bool learnedStyle = true;            ///< the user's learned statistics weigh in
};

/** The durations (ticks) of one bar, drawn one by one until the bar is full
    or no allowed duration fits what is left. Per duration: with variety one
    uniformIndex (a bonus for one candidate), then one uniformReal. Durations
    of 0 ticks or less never qualify and a grid of 0 or less counts as 1 tick,
    so resolutions below 4 ticks per quarter neither hang nor divide by zero. */
std::vector<int32_t> sampleBarRhythm (bool variety, const RhythmContext& context, std::mt19937& random);
