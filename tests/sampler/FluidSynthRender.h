#pragma once

// FluidSynth as the outside reference for the engine's sound: a render of a
// MIDI file through /usr/bin/fluidsynth, and the measures both renders share.

#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace testing_support
{

inline const juce::File fluidsynthProgram ("/usr/bin/fluidsynth");

/** FluidSynth's render at 44.1 kHz, both channels, without its reverb and
    chorus; an empty buffer when it fails. */
inline juce::AudioBuffer<float> renderStereoWithFluidSynth (const juce::File& bank, const juce::File& midi, const juce::File& wav)
{
    juce::ChildProcess process;
    const juce::StringArray args { fluidsynthProgram.getFullPathName(), "-ni", "-R", "0", "-C", "0", "-g", "1",
                                   "-F", wav.getFullPathName(), "-r", "44100",
                                   bank.getFullPathName(), midi.getFullPathName() };
    if (! process.start (args, 0) || ! process.waitForProcessToFinish (60000))
        return {};

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    if (reader == nullptr || reader->numChannels != 2)
        return {};
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

/** The first sample above 1 % of the stretch's peak. */
inline int relativeOnset (const std::vector<float>& x)
{
    const float peak = peakOf (x.data(), (int) x.size());
    return onsetSample (x.data(), (int) x.size(), peak * 0.01f);
}

/** The period (in samples, interpolated) of the strongest normalised
    autocorrelation peak between 2000 Hz and 40 Hz at 44.1 kHz. */
inline double autocorrelationPeriod (const std::vector<float>& x, int from, int count)
{
    constexpr double rate = 44100.0;
    const int minLag = (int) (rate / 2000.0), maxLag = (int) (rate / 40.0);
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, e1 = 0.0, e2 = 0.0;
        for (int i = from; i < from + count; ++i)
        {
            sum += (double) x[(size_t) i] * x[(size_t) (i + lag)];
            e1 += (double) x[(size_t) i] * x[(size_t) i];
            e2 += (double) x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
        }
        r[(size_t) lag] = sum / std::sqrt (std::max (e1 * e2, 1e-30));
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) best] + 1e-9)
            best = lag;
    const double a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    const double denominator = a - 2.0 * b + c;
    return best + (std::abs (denominator) > 1e-12 ? 0.5 * (a - c) / denominator : 0.0);
}

} // namespace testing_support
