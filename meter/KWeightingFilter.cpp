/*
 * Applies the K-weighting pre-filter per channel and reduces a block to its energy. prepare turns
 * the shared shelf and high-pass designs into coefficients and keeps one state pair per channel.
 * blockSumOfSquares runs each sample through the shelf and then the high-pass, keeping state from
 * block to block, and adds the squares over the channels. blockMeanSquare divides that sum by n,
 * and clearStates zeroes the states without designing again.
 */
#include "meter/KWeightingFilter.h"

#include "meterlink/EqResponse.h"

#include <algorithm>
#include <cmath>

void KWeightingFilter::prepare (double sampleRate, int channelCount)
{
    // A rate that is not positive falls back to 48 kHz.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;

    // The BS.1770 stages, from the one design both plug-ins share.
    const auto shelf = kWeightingShelfSection (fs);
    const auto highPass = kWeightingHighPassSection (fs);
    shelfCoefficients = { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2 };
    highPassCoefficients = { highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 };

    // At least one state pair is kept, so a channel count of 0 or less still prepares one channel.
    const auto count = static_cast<size_t> (std::max (1, channelCount));
    shelfStates.assign (count, {});
    highPassStates.assign (count, {});
}

double KWeightingFilter::blockSumOfSquares (const float* const* channels, int channelCount, int n) noexcept
{
    if (n < 1 || channelCount < 1)
        return 0.0;
    // Channels beyond the prepared states are ignored, so the state vectors are never indexed out
    // of range.
    const int measured = std::min (channelCount, preparedChannels());
    double total = 0.0;
    for (int ch = 0; ch < measured; ++ch)
    {
        const float* in = channels[ch];
        // A null channel pointer is skipped, and its states are left as they were.
        if (in == nullptr)
            continue;
        auto& shelf = shelfStates[static_cast<size_t> (ch)];
        auto& high = highPassStates[static_cast<size_t> (ch)];
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double y = processBiquad (highPassCoefficients, high,
                                            processBiquad (shelfCoefficients, shelf, measurableSample (in[i])));
            sum += y * y;
        }
        shelf.resetIfNotFinite();
        high.resetIfNotFinite();
        // A non-finite channel sum is left out of the total, so one broken channel cannot turn the
        // whole result into NaN.
        if (std::isfinite (sum))
            total += sum;
    }
    return total;
}

double KWeightingFilter::blockMeanSquare (const float* const* channels, int channelCount, int n) noexcept
{
    // The sum over the channels is divided only by n. For example, two channels of 480 samples
    // whose squares sum to 4.8 each give 9.6 / 480 = 0.02.
    return n < 1 ? 0.0 : blockSumOfSquares (channels, channelCount, n) / n;
}

void KWeightingFilter::clearStates() noexcept
{
    // Only the states are cleared; the coefficients and the channel count stay as prepare left
    // them.
    std::fill (shelfStates.begin(), shelfStates.end(), BiquadState {});
    std::fill (highPassStates.begin(), highPassStates.end(), BiquadState {});
}
