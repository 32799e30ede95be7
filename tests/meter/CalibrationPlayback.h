#pragma once

#include "meter/MedidorProcessor.h"
#include "tests/meter/MeterTestSupport.h"

#include <cmath>
#include <cstdint>

namespace meter_test
{
    /** The calibration of index k as audio through a meter: a hit of every
        part at beat 0, then this track's note 6 (k + 1) beats later, at 120
        bpm, 48 kHz. */
    inline void playCalibration (MedidorProcessor& meter, FakePlayHead& head, int k, int blockSize = 512)
    {
        constexpr double fs = 48000.0;
        const auto total = static_cast<int64_t> ((6.0 * (k + 1) + 6.0) * 0.5 * fs);
        const auto noteFrom = static_cast<int64_t> (6.0 * (k + 1) * 0.5 * fs), noteTo = noteFrom + static_cast<int64_t> (fs * 2);
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        for (int64_t at = 0; at < total; at += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const int64_t s = at + i;
                const double t = static_cast<double> (s) / fs;
                float x = 0.0f;
                if (s < static_cast<int64_t> (0.25 * fs))
                    x = static_cast<float> (0.5 * std::sin (2.0 * pi * 440.0 * t));
                else if (s >= noteFrom && s < noteTo)
                    x = static_cast<float> (0.3 * std::sin (2.0 * pi * 440.0 * t));
                audio.setSample (0, i, x);
                audio.setSample (1, i, x);
            }
            head.samplePosition = at;
            meter.processBlock (audio, midi);
        }
    }
}
