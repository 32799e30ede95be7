/*
 * Designs and runs the meter's three-stage correction chain, one record per output channel.
 * designCorrectionEq rewrites each record's coefficients from the settings and never touches its
 * states. runCorrectionEq then takes each sample of channel i through stages 0, 1 and 2 of record
 * i. The three design helpers turn the shared section designs into BiquadCoefficients.
 */
#include "meter/CorrectionEq.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Copies the five coefficients field by field, in the order the braced initialiser of
    // BiquadCoefficients takes them.
    BiquadCoefficients asBiquad (const EqSection& s) noexcept { return { s.b0, s.b1, s.b2, s.a1, s.a2 }; }
}

// The designs live with the meter link, so the main plug-in predicts the
// very filters the meter runs.
void designHighPassBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q) noexcept
{
    stage = asBiquad (highPassSection (sampleRate, frequency, q));
}

void designPeakingBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    stage = asBiquad (peakingSection (sampleRate, frequency, q, gainDb));
}

void designHighShelfBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double gainDb) noexcept
{
    stage = asBiquad (highShelfSection (sampleRate, frequency, gainDb));
}

void designCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings, double sampleRate) noexcept
{
    // A zero or negative rate falls back to 48 kHz, so the section designs are never given a rate
    // that is not positive.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (auto& r : records)
    {
        // Every stage is set back to its default coefficients before any design. A setting turned
        // back to rest then stops filtering instead of keeping its last design.
        r.coefficients[0] = {};
        r.coefficients[1] = {};
        r.coefficients[2] = {};
        if (settings.pasoAlto > 0.0f)
            designHighPassBiquad (r.coefficients[0], fs, settings.pasoAlto, correctionHighPassQ);
        // A stage needs both a non-zero gain and a positive frequency. For example, cuerpoDb 3
        // with cuerpoHz 0 leaves stage 1 at its default.
        if (settings.cuerpoDb != 0.0f && settings.cuerpoHz > 0.0f)
            designPeakingBiquad (r.coefficients[1], fs, settings.cuerpoHz, correctionBodyQ, settings.cuerpoDb);
        if (settings.brilloDb != 0.0f && settings.brilloHz > 0.0f)
            designHighShelfBiquad (r.coefficients[2], fs, settings.brilloHz, settings.brilloDb);
    }
}

void runCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings,
                      juce::AudioBuffer<float>& buffer) noexcept
{
    // Returning early leaves the states as they were, so turning the switch back on resumes from
    // the stored filter memory.
    if (! settings.eqActiva || settings.atRest())
        return;
    // Taking the smaller count means channels without a record pass through, and records without a
    // channel are left untouched.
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
        // The finiteness test runs once per channel per block, not per sample, which keeps it out
        // of the inner loop.
        for (auto& s : r.states)
            s.resetIfNotFinite();
    }
}
