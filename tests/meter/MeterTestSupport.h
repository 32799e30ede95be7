#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Signals and a host transport for the meter's tests.

namespace meter_test
{
    constexpr double pi = 3.14159265358979323846;

    /** A sine of amplitude a at f Hz, n samples at rate fs. */
    inline std::vector<float> sine (double f, double fs, int64_t n, double a = 1.0, int64_t from = 0)
    {
        std::vector<float> s (static_cast<size_t> (n));
        for (int64_t i = 0; i < n; ++i)
            s[static_cast<size_t> (i)] = static_cast<float> (a * std::sin (2.0 * pi * f * static_cast<double> (i + from) / fs));
        return s;
    }

    /** Uniform white noise in -a..a from a fixed seed. */
    inline std::vector<float> noise (int64_t n, double a, int64_t seed)
    {
        juce::Random random (seed);
        std::vector<float> s (static_cast<size_t> (n));
        for (auto& x : s)
            x = static_cast<float> (a * (2.0 * random.nextDouble() - 1.0));
        return s;
    }

    /** A host play head at a position counted in samples, at a fixed tempo. */
    struct FakePlayHead : juce::AudioPlayHead
    {
        double sampleRate = 48000.0;
        double bpm = 120.0;
        int64_t samplePosition = 0;
        double beatOffset = 0.0;
        bool playing = true;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setPpqPosition (beatOffset + static_cast<double> (samplePosition) * bpm / 60.0 / sampleRate);
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            return info;
        }
    };
}
