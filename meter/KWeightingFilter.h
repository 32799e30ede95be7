#pragma once

#include "meter/Biquad.h"

#include <vector>

/** The K-weighting pre-filter of ITU-R BS.1770 (a high shelf, then the RLB
    high-pass) with one state per channel. Its block mean square gives the
    loudness through loudnessFromMeanSquare. */
class KWeightingFilter
{
public:
    /** [message thread, or audio thread while the host holds processing]
        Designs both stages for the sample rate and sizes the states for
        channelCount (at least 1) channels. */
    void prepare (double sampleRate, int channelCount);

    /** [audio thread] The sum over the channels of each channel's mean square
        of the filtered block; 0 when n < 1 or channels < 1. Only prepared
        channels are measured: the states never grow here. Samples that are
        not finite count as silence, and a state that turns non-finite is
        reset. */
    double blockMeanSquare (const float* const* channels, int channelCount, int n) noexcept;

    /** [audio thread] The same, as a sum of squares (not divided by n). */
    double blockSumOfSquares (const float* const* channels, int channelCount, int n) noexcept;

    /** [audio thread] All states back to rest. */
    void clearStates() noexcept;

    int preparedChannels() const noexcept { return static_cast<int> (shelfStates.size()); }
    const BiquadCoefficients& shelf() const noexcept { return shelfCoefficients; }
    const BiquadCoefficients& highPass() const noexcept { return highPassCoefficients; }

private:
    BiquadCoefficients shelfCoefficients;
    BiquadCoefficients highPassCoefficients;
    std::vector<BiquadState> shelfStates;
    std::vector<BiquadState> highPassStates;
};
