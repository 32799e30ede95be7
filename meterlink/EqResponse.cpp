/*
 * Builds normalised biquad coefficients for the correction equaliser and the two K-weighting
 * stages, and gives their power response at a frequency. sectionPowerGain evaluates one section on
 * the unit circle. kWeightingPowerGain and correctionPowerGain multiply the sections' gains, so a
 * section left at its identity default adds a factor of 1.
 */
#include "meterlink/EqResponse.h"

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
        // The frequency is capped at 0.45 times the sample rate: asking for 30 kHz at 48 kHz
        // designs the filter at 21.6 kHz.
        const double w0 = 2.0 * pi * std::min (0.45 * sampleRate, frequency) / sampleRate;
        return { std::cos (w0), std::sin (w0) };
    }
}

EqSection highPassSection (double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

EqSection peakingSection (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    // A is the square root of the linear amplitude gain: 6 dB gives A of about 1.41, and the gain
    // at the centre is A squared, about 2.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0 };
}

EqSection highShelfSection (double sampleRate, double frequency, double gainDb) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    // In the cookbook shelf, the square-root term in alpha equals the square root of 2 when the
    // slope is 1, so it is written out directly here.
    const double alpha = s / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double t = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + t;
    return { A * ((A + 1.0) + (A - 1.0) * c + t) / a0, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
             A * ((A + 1.0) + (A - 1.0) * c - t) / a0, 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
             ((A + 1.0) - (A - 1.0) * c - t) / a0 };
}

EqSection kWeightingShelfSection (double sampleRate) noexcept
{
    // High shelf of +3.999843853973347 dB at 1681.97 Hz: the sample-rate
    // independent form of the BS.1770 filter (48 kHz gives its table).
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    // A non-positive sample rate is designed as 48 kHz.
    const double K = std::tan (5284.078578647628 / fs);
    const double Vh = std::pow (10.0, 0.19999219269866736);
    const double Vb = std::pow (Vh, 0.4996667741545416);
    const double Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;
    return { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
             2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

EqSection kWeightingHighPassSection (double sampleRate) noexcept
{
    // RLB high-pass at 38.14 Hz.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double K = std::tan (119.8061151453059 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    // Only the denominator is divided by a0; the numerator stays 1, -2, 1.
    return { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

double sectionPowerGain (const EqSection& h, double frequency, double sampleRate) noexcept
{
    // Unlike the designers, this does not cap the frequency.
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    // These are the real and imaginary parts of numerator and denominator at z = e^(jw); for the
    // identity section they are 1 and 0, which gives a gain of 1.
    const double nr = h.b0 + h.b1 * c1 + h.b2 * c2, ni = -(h.b1 * s1 + h.b2 * s2);
    const double dr = 1.0 + h.a1 * c1 + h.a2 * c2, di = -(h.a1 * s1 + h.a2 * s2);
    const double den = dr * dr + di * di;
    // A zero denominator returns 0 instead of dividing.
    return den > 0.0 ? (nr * nr + ni * ni) / den : 0.0;
}

double kWeightingPowerGain (double frequency, double sampleRate) noexcept
{
    return sectionPowerGain (kWeightingShelfSection (sampleRate), frequency, sampleRate)
         * sectionPowerGain (kWeightingHighPassSection (sampleRate), frequency, sampleRate);
}

CorrectionEqDesign designCorrectionSections (double pasoAlto, double cuerpoHz, double cuerpoDb, double brilloHz,
                                             double brilloDb, double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    CorrectionEqDesign d;
    // A section that is not asked for keeps its identity default. pasoAlto of 0 means no
    // high-pass, and a gain of exactly 0 dB or a frequency of 0 or less leaves the body or
    // brightness band flat.
    if (pasoAlto > 0.0)
        d.highPass = highPassSection (fs, pasoAlto, correctionHighPassQ);
    if (cuerpoDb != 0.0 && cuerpoHz > 0.0)
        d.body = peakingSection (fs, cuerpoHz, correctionBodyQ, cuerpoDb);
    if (brilloDb != 0.0 && brilloHz > 0.0)
        d.brightness = highShelfSection (fs, brilloHz, brilloDb);
    return d;
}

double correctionPowerGain (const CorrectionEqDesign& design, double frequency, double sampleRate) noexcept
{
    // The power gains multiply, so in decibels the sections add.
    return sectionPowerGain (design.highPass, frequency, sampleRate) * sectionPowerGain (design.body, frequency, sampleRate)
         * sectionPowerGain (design.brightness, frequency, sampleRate);
}
