#include "meter/KWeightingFilter.h"

#include <algorithm>
#include <cmath>

void KWeightingFilter::prepare (double sampleRate, int channelCount)
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;

    // High shelf of +3.999843853973347 dB at 1681.97 Hz: the sample-rate
    // independent form of the BS.1770 filter (48 kHz gives its table).
    {
        const double K = std::tan (5284.078578647628 / fs);
        const double Vh = std::pow (10.0, 0.19999219269866736);
        const double Vb = std::pow (Vh, 0.4996667741545416);
        const double Q = 0.7071752369554196;
        const double a0 = 1.0 + K / Q + K * K;
        shelfCoefficients.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelfCoefficients.b1 = 2.0 * (K * K - Vh) / a0;
        shelfCoefficients.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelfCoefficients.a1 = 2.0 * (K * K - 1.0) / a0;
        shelfCoefficients.a2 = (1.0 - K / Q + K * K) / a0;
    }
    // RLB high-pass at 38.14 Hz; its numerator is 1, -2, 1 undivided.
    {
        const double K = std::tan (119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highPassCoefficients.b0 = 1.0;
        highPassCoefficients.b1 = -2.0;
        highPassCoefficients.b2 = 1.0;
        highPassCoefficients.a1 = 2.0 * (K * K - 1.0) / a0;
        highPassCoefficients.a2 = (1.0 - K / Q + K * K) / a0;
    }

    const auto count = static_cast<size_t> (std::max (1, channelCount));
    shelfStates.assign (count, {});
    highPassStates.assign (count, {});
}

double KWeightingFilter::blockSumOfSquares (const float* const* channels, int channelCount, int n) noexcept
{
    if (n < 1 || channelCount < 1)
        return 0.0;
    const int measured = std::min (channelCount, preparedChannels());
    double total = 0.0;
    for (int ch = 0; ch < measured; ++ch)
    {
        const float* in = channels[ch];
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
        if (std::isfinite (sum))
            total += sum;
    }
    return total;
}

double KWeightingFilter::blockMeanSquare (const float* const* channels, int channelCount, int n) noexcept
{
    return n < 1 ? 0.0 : blockSumOfSquares (channels, channelCount, n) / n;
}

void KWeightingFilter::clearStates() noexcept
{
    std::fill (shelfStates.begin(), shelfStates.end(), BiquadState {});
    std::fill (highPassStates.begin(), highPassStates.end(), BiquadState {});
}
