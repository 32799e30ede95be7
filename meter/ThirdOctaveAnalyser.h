#pragma once

#include "meter/Biquad.h"
#include "meterlink/MedidorBlock.h"

#include <array>
#include <vector>

/** 31 one-third-octave band-pass filters per channel, centred on
    1000 x 2^((k - 17) / 3) Hz, k = 0..30 (19.7 Hz to 20.2 kHz): the
    constant-0-dB-peak band-pass of the Audio EQ Cookbook with Q 4.318. A band
    at or above 0.45 x the sample rate is muted (it reads -200 dB). The bands
    share their input, so one channel keeps its two input samples once and
    two output samples per band (Direct Form I). */
class ThirdOctaveAnalyser
{
public:
    static constexpr int numBands = medidorBandCount;

    /** Centre frequency of band k, Hz. */
    static double bandCentre (int band) noexcept;

    /** [message thread, or audio thread while the host holds processing]
        Stores the sample rate, designs every band and sizes the states for
        max(1, channelCount) channels. */
    void prepare (double sampleRate, int channelCount);

    /** [audio thread] Every state back to rest (coefficients stay). */
    void clearStates() noexcept;

    /** [audio thread] out[band] := the sum over the prepared channels among
        the first channelCount of that band's mean square over the n samples
        (0 for n < 1). Non-finite samples count as silence; non-finite states
        are reset. */
    void process (const float* const* channels, int channelCount, int n, std::array<double, numBands>& out) noexcept;

    double sampleRate() const noexcept { return rate; }
    /** b0, b1, b2, a1, a2 of a band. */
    std::array<double, 5> bandCoefficients (int band) const noexcept;

private:
    // Coefficients and output states as structures of arrays, so a compiler
    // can run several bands in one vector instruction. b1 is 0 and b2 = -b0.
    static constexpr int lanes = 32;
    struct ChannelState
    {
        double x1 = 0.0, x2 = 0.0;
        alignas (32) std::array<double, lanes> y1 {};
        alignas (32) std::array<double, lanes> y2 {};
    };

    double rate = 48000.0;
    alignas (32) std::array<double, lanes> b0 {};
    alignas (32) std::array<double, lanes> a1 {};
    alignas (32) std::array<double, lanes> a2 {};
    std::vector<ChannelState> states;
};
