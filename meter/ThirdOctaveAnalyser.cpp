/*
 * Splits each channel into 31 third-octave bands and reports each band's mean-square power for a
 * block. prepare fills shared coefficient arrays and makes one filter state per channel. process
 * then runs all bands of a channel in a single pass through runBands, which shares the input
 * history across the bands, and adds up the channels. prepare must run before process, because
 * process measures only channels that have a state.
 */
#include "meter/ThirdOctaveAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

double ThirdOctaveAnalyser::bandCentre (int band) noexcept
{
    // Band 17 is 1000 Hz and every three bands double it: band 20 is 2000 Hz, and band 0 is about
    // 19.7 Hz.
    return 1000.0 * std::pow (2.0, (band - 17) / 3.0);
}

void ThirdOctaveAnalyser::prepare (double sampleRate, int channelCount)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Zeroing first gives muted bands and the unused 32nd lane all-zero coefficients, so their
    // output stays at 0.
    b0.fill (0.0);
    a1.fill (0.0);
    a2.fill (0.0);
    for (int band = 0; band < numBands; ++band)
    {
        const double fc = bandCentre (band);
        // At 44.1 kHz the limit is 19845 Hz, so band 30 (about 20.2 kHz) is muted; at 48 kHz it is
        // kept.
        if (0.45 * rate <= fc)
            continue; // muted: silence
        const double w0 = 2.0 * pi * fc / rate;
        const double alpha = std::sin (w0) / 8.636; // one-third octave, Q about 4.318
        const auto i = static_cast<size_t> (band);
        b0[i] = alpha / (1.0 + alpha);
        a1[i] = -2.0 * std::cos (w0) / (1.0 + alpha);
        a2[i] = (1.0 - alpha) / (1.0 + alpha);
    }
    // At least one state exists even when the channel count is zero or negative.
    states.assign (static_cast<size_t> (std::max (1, channelCount)), ChannelState {});
}

std::array<double, 5> ThirdOctaveAnalyser::bandCoefficients (int band) const noexcept
{
    const auto i = static_cast<size_t> (std::clamp (band, 0, numBands - 1));
    return { b0[i], 0.0, -b0[i], a1[i], a2[i] };
}

void ThirdOctaveAnalyser::clearStates() noexcept
{
    std::fill (states.begin(), states.end(), ChannelState {});
}

namespace
{
    /** One channel of the 32 lanes over n samples; sums receive sum(y^2).
        Built for the host's vector unit where the machine has a wider one. */
#if ! QUILLMERE_ONE_VERSION_PER_FUNCTION
    __attribute__ ((target_clones ("avx2", "default")))
#endif
    void runBands (const float* in, int n, double& x1, double& x2, double* __restrict y1, double* __restrict y2,
                   const double* __restrict b0, const double* __restrict a1, const double* __restrict a2,
                   double* __restrict sums) noexcept
    {
        constexpr int lanes = 32;
        for (int i = 0; i < n; ++i)
        {
            const double x = measurableSample (in[i]);
            // Because b1 is 0 and b2 is -b0, every band's numerator is b0 times this one
            // difference, so it is computed once for all lanes.
            const double d = x - x2; // b0 x + 0 x1 - b0 x2
            for (int k = 0; k < lanes; ++k)
            {
                const double y = b0[k] * d - a1[k] * y1[k] - a2[k] * y2[k];
                y2[k] = y1[k];
                y1[k] = y;
                sums[k] += y * y;
            }
            // The input history shifts only after every lane has used the old x2.
            x2 = x1;
            x1 = x;
        }
    }
}

void ThirdOctaveAnalyser::process (const float* const* channels, int channelCount, int n,
                                   std::array<double, numBands>& out) noexcept
{
    out.fill (0.0);
    if (n <= 0)
        return;
    // Channels beyond the prepared count are not measured.
    const int measured = std::min (channelCount, static_cast<int> (states.size()));
    for (int ch = 0; ch < measured; ++ch)
    {
        if (channels[ch] == nullptr)
            continue;
        auto& s = states[static_cast<size_t> (ch)];
        alignas (32) std::array<double, lanes> sums {};
        runBands (channels[ch], n, s.x1, s.x2, s.y1.data(), s.y2.data(), b0.data(), a1.data(), a2.data(), sums.data());

        // A state that has gone non-finite is reset to rest so that later blocks recover;
        // non-finite sums from this block are skipped below.
        bool finite = std::isfinite (s.x1) && std::isfinite (s.x2);
        for (int k = 0; k < lanes; ++k)
            finite = finite && std::isfinite (s.y1[static_cast<size_t> (k)]) && std::isfinite (s.y2[static_cast<size_t> (k)]);
        if (! finite)
            s = ChannelState {};
        // Channels are summed, not averaged: two channels that each have a mean square of 0.01
        // give 0.02.
        for (int band = 0; band < numBands; ++band)
            if (std::isfinite (sums[static_cast<size_t> (band)]))
                out[static_cast<size_t> (band)] += sums[static_cast<size_t> (band)] / n;
    }
}
