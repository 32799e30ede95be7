// meter_bench: what the meter plug-in costs per second of stereo audio at
// 48 kHz in 512-sample blocks, beside libebur128's momentary loudness of the
// same audio in the same run, as a ratio. The meter's figure covers its whole
// processBlock (K-weighting, calibration listener, gain ramp, the three
// equaliser stages) and, for the measuring state, the 31-band analyser as
// well. Median of several runs; prints one line per figure.
//
//   meter_bench [seconds of audio per run, default 60] [runs, default 7]

#include "meter/MedidorProcessor.h"
#include "meter/ThirdOctaveAnalyser.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/SlotWords.h"
#include "platform/SharedMemory.h"

#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    }
}

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 60.0;
    const int runs = argc > 2 ? std::max (1, std::atoi (argv[2])) : 7;

    // The bench's own shared block, removed at the end.
    const std::string blockName = "/QuillmereMeterBench." + std::to_string (::getpid());
    useMedidorBlockObjectName (blockName);

    const int blocks = static_cast<int> (seconds * rate / blockSize);
    juce::Random random (1);
    juce::AudioBuffer<float> source (2, blockSize * 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    std::vector<double> meterTimes, bandTimes, eburTimes;
    for (int run = 0; run < runs; ++run)
    {
        // The meter with a correction in force: gain, high-pass, body, brightness.
        MedidorProcessor meter;
        meter.prepareToPlay (rate, blockSize);
        if (auto* block = getMedidorBlock())
            postSlotCommand (block->slots[0], { -3.0f, 60.0f, 400.0f, 2.0f, 6000.0f, -1.5f, true });
        ThirdOctaveAnalyser bands;
        bands.prepare (rate, 2);
        std::array<double, 31> bandValues {};

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        double meterSeconds = 0.0, bandSeconds = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const int from = (b % 64) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, 0, source, ch, from, blockSize);
            auto start = std::chrono::steady_clock::now();
            meter.processBlock (audio, midi);
            meterSeconds += secondsSince (start);
            start = std::chrono::steady_clock::now();
            bands.process (source.getArrayOfReadPointers(), 2, blockSize, bandValues);
            bandSeconds += secondsSince (start);
        }

        ebur128_state* reference = ebur128_init (2, static_cast<unsigned long> (rate), EBUR128_MODE_M);
        std::vector<float> interleaved (2 * blockSize);
        double eburSeconds = 0.0, loudness = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const int from = (b % 64) * blockSize;
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    interleaved[static_cast<size_t> (2 * i + ch)] = source.getSample (ch, from + i);
            const auto start = std::chrono::steady_clock::now();
            ebur128_add_frames_float (reference, interleaved.data(), blockSize);
            ebur128_loudness_momentary (reference, &loudness);
            eburSeconds += secondsSince (start);
        }
        ebur128_destroy (&reference);

        const double audioSeconds = blocks * blockSize / rate;
        meterTimes.push_back (1000.0 * meterSeconds / audioSeconds);
        bandTimes.push_back (1000.0 * (meterSeconds + bandSeconds) / audioSeconds);
        eburTimes.push_back (1000.0 * eburSeconds / audioSeconds);
    }

    const double meterMs = median (meterTimes), wholeMs = median (bandTimes), eburMs = median (eburTimes);
    std::printf ("audio: stereo, %.0f Hz, %d-sample blocks, %.0f s per run, %d runs (median)\n", rate, blockSize, seconds, runs);
    std::printf ("meter processBlock:              %8.3f ms per second of audio\n", meterMs);
    std::printf ("meter with the 31-band analyser: %8.3f ms per second of audio\n", wholeMs);
    std::printf ("libebur128 momentary loudness:   %8.3f ms per second of audio\n", eburMs);
    std::printf ("ratio meter / libebur128:                %6.3f\n", meterMs / eburMs);
    std::printf ("ratio meter with bands / libebur128:     %6.3f (target: 1 or less)\n", wholeMs / eburMs);

    platform::removeSharedMemory (blockName);
    return 0;
}
