#pragma once

// The filters both plug-ins must agree on: the meter runs them, the main
// plug-in predicts what they do to a sound's loudness before it sends a
// correction. Audio EQ Cookbook sections (a0 normalised to 1), every
// frequency limited to 0.45 x the sample rate, and the two BS.1770 stages of
// the K-weighting. Pure functions: any thread, no allocation.

struct EqSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; ///< identity by default
};

EqSection highPassSection (double sampleRate, double frequency, double q) noexcept;
EqSection peakingSection (double sampleRate, double frequency, double q, double gainDb) noexcept;
/** Shelf slope 1. */
EqSection highShelfSection (double sampleRate, double frequency, double gainDb) noexcept;

/** The BS.1770 pre-filter: a +4 dB high shelf at 1682 Hz. */
EqSection kWeightingShelfSection (double sampleRate) noexcept;
/** The BS.1770 RLB high-pass at 38 Hz; its numerator is 1, -2, 1 undivided. */
EqSection kWeightingHighPassSection (double sampleRate) noexcept;

/** |H|^2 of a section at a frequency. */
double sectionPowerGain (const EqSection& section, double frequency, double sampleRate) noexcept;

/** |H|^2 of the K-weighting at a frequency. */
double kWeightingPowerGain (double frequency, double sampleRate) noexcept;

/** The meter's correction equaliser as it designs it: a high-pass (Q 0.7071)
    when pasoAlto > 0, a peaking body band (Q 1) when its gain is not 0 and
    its frequency above 0, a brightness shelf likewise. */
struct CorrectionEqDesign
{
    EqSection highPass, body, brightness;
};
constexpr double correctionHighPassQ = 0.70710678;
constexpr double correctionBodyQ = 1.0;
CorrectionEqDesign designCorrectionSections (double pasoAlto, double cuerpoHz, double cuerpoDb, double brilloHz,
                                             double brilloDb, double sampleRate) noexcept;

/** |H|^2 of the whole correction equaliser at a frequency. */
double correctionPowerGain (const CorrectionEqDesign& design, double frequency, double sampleRate) noexcept;
