#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace testing_support
{

/** Frequency in Hz from the rising zero crossings of a stretch, interpolated
    between samples; 0 when fewer than two crossings. */
inline double zeroCrossingFrequency (const float* x, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (i - 1) + (double) -x[i - 1] / ((double) x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

/** RMS level of a stretch in dB (full scale 1.0); -200 for silence. */
inline double rmsDb (const float* x, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * x[i];
    const double rms = count > 0 ? std::sqrt (sum / count) : 0.0;
    return rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0;
}

/** The first sample whose magnitude exceeds the threshold; -1 when none. */
inline int onsetSample (const float* x, int count, float threshold = 1.0e-4f)
{
    for (int i = 0; i < count; ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return -1;
}

/** Largest magnitude of a stretch. */
inline float peakOf (const float* x, int count)
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

/** Samples from `from` until the 10 ms RMS of the louder channel (taken at
    the window's centre) has fallen `drop` dB below its level in the 10 ms
    before `from`; -1 when it never does. */
inline int samplesToFallBy (const juce::AudioBuffer<float>& b, int from, double drop)
{
    constexpr int window = 441;
    if (from < window)
        return -1;
    auto louder = [&] (int at)
    {
        double level = -200.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            level = std::max (level, rmsDb (b.getReadPointer (c, at), window));
        return level;
    };
    const double reference = louder (from - window);
    for (int at = from; at + window <= b.getNumSamples(); at += 32)
        if (louder (at) <= reference - drop)
            return at + window / 2 - from;
    return -1;
}

} // namespace testing_support
