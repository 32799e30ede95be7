#include "meter/CorrectionEq.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Angle
    {
        double c, s;
    };

    Angle angleOf (double sampleRate, double frequency) noexcept
    {
        const double w0 = 2.0 * pi * std::min (0.45 * sampleRate, frequency) / sampleRate;
        return { std::cos (w0), std::sin (w0) };
    }
}

void designHighPassBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha;
    stage.b0 = (1.0 + c) / 2.0 / a0;
    stage.b1 = -(1.0 + c) / a0;
    stage.b2 = (1.0 + c) / 2.0 / a0;
    stage.a1 = -2.0 * c / a0;
    stage.a2 = (1.0 - alpha) / a0;
}

void designPeakingBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    stage.b0 = (1.0 + alpha * A) / a0;
    stage.b1 = -2.0 * c / a0;
    stage.b2 = (1.0 - alpha * A) / a0;
    stage.a1 = -2.0 * c / a0;
    stage.a2 = (1.0 - alpha / A) / a0;
}

void designHighShelfBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double gainDb) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double t = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + t;
    stage.b0 = A * ((A + 1.0) + (A - 1.0) * c + t) / a0;
    stage.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    stage.b2 = A * ((A + 1.0) + (A - 1.0) * c - t) / a0;
    stage.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    stage.a2 = ((A + 1.0) - (A - 1.0) * c - t) / a0;
}

void designCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings, double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (auto& r : records)
    {
        r.coefficients[0] = {};
        r.coefficients[1] = {};
        r.coefficients[2] = {};
        if (settings.pasoAlto > 0.0f)
            designHighPassBiquad (r.coefficients[0], fs, settings.pasoAlto, correctionHighPassQ);
        if (settings.cuerpoDb != 0.0f && settings.cuerpoHz > 0.0f)
            designPeakingBiquad (r.coefficients[1], fs, settings.cuerpoHz, correctionBodyQ, settings.cuerpoDb);
        if (settings.brilloDb != 0.0f && settings.brilloHz > 0.0f)
            designHighShelfBiquad (r.coefficients[2], fs, settings.brilloHz, settings.brilloDb);
    }
}

void runCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings,
                      juce::AudioBuffer<float>& buffer) noexcept
{
    if (! settings.eqActiva || settings.atRest())
        return;
    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (records.size()));
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& r = records[static_cast<size_t> (ch)];
        float* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            double y = static_cast<double> (data[i]);
            y = processBiquad (r.coefficients[0], r.states[0], y);
            y = processBiquad (r.coefficients[1], r.states[1], y);
            y = processBiquad (r.coefficients[2], r.states[2], y);
            data[i] = static_cast<float> (y);
        }
        for (auto& s : r.states)
            s.resetIfNotFinite();
    }
}
