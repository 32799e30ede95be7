#pragma once

#include "meter/Biquad.h"
#include "meterlink/EqResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The meter's correction equaliser: a high-pass below the instrument's range
// ("paso alto"), a peaking "body" band and a high "brightness" shelf, Audio
// EQ Cookbook designs, every frequency limited to 0.45 x the sample rate.

/** One output channel's three stages: high-pass, body peak, brightness shelf. */
struct CorrectionEqState
{
    BiquadCoefficients coefficients[3];
    BiquadState states[3];
};

/** The five settings and the switch, as the processor holds them. */
struct CorrectionEqSettings
{
    float pasoAlto = 0.0f;  ///< Hz, 0 = off
    float cuerpoHz = 0.0f;
    float cuerpoDb = 0.0f;
    float brilloHz = 0.0f;
    float brilloDb = 0.0f;
    bool eqActiva = true;

    /** Every stage at rest: the chain need not run at all. */
    bool atRest() const noexcept { return pasoAlto <= 0.0f && cuerpoDb == 0.0f && brilloDb == 0.0f; }
};


void designHighPassBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q) noexcept;
void designPeakingBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double q, double gainDb) noexcept;
void designHighShelfBiquad (BiquadCoefficients& stage, double sampleRate, double frequency, double gainDb) noexcept;

/** [audio thread] Designs the three stages of every record for the settings
    (a stage whose frequency or gain is at rest is the identity); the states
    are kept, so a change while audio plays does not reset the filters. */
void designCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings, double sampleRate) noexcept;

/** [audio thread] Runs channel i of the buffer through record i (channels
    beyond the records pass unequalised) in double precision; nothing when
    the switch is off or every stage is at rest. A state that turns
    non-finite starts again from rest at the end of the block. */
void runCorrectionEq (std::vector<CorrectionEqState>& records, const CorrectionEqSettings& settings,
                      juce::AudioBuffer<float>& buffer) noexcept;
