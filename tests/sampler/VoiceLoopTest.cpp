// A voice renders a stereo output in its lean loop (four samples at a time
// where the processor allows) and any other output in its reference loop.
// The two must sound alike through every stage of a note: the left plus the
// right channel of the stereo render is twice the mono render.

#include "sampler/PartSynth.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int blockSize = 512;
}

TEST (VoiceLoop, LeanStereoLoopSoundsAsTheReferenceLoopThroughEveryStage)
{
    // SoundFont generators: 33 delay, 34 attack, 35 hold, 36 decay, 38 release
    // (timecents), 37 sustain (cB), 17 pan (0.1 %), 54 loop mode.
    struct Case
    {
        const char* name;
        testing_support::SoundFontWriter::Generators generators;
        int note;
        int heldBlocks;
        int tailBlocks = 120;
    };
    const Case cases[] = {
        { "looped, attack, decay to a sustain, release", { { 34, -3986 }, { 36, -1200 }, { 37, 60 }, { 38, 0 } }, 69, 40 },
        { "delay, hold, transposed up", { { 33, -4000 }, { 35, -3000 }, { 36, 0 }, { 37, 100 }, { 38, -1200 } }, 76, 30 },
        { "hard right, transposed down", { { 17, 500 }, { 38, -600 } }, 57, 20 },
        { "not looped: plays to its end", { { 54, 0 }, { 38, 1200 } }, 81, 60 },
        { "sustain at silence ends in the decay", { { 36, -1200 }, { 37, 1440 } }, 69, 60 },
        { "a ten-second release", { { 38, 4000 } }, 64, 10, 900 },
    };

    for (const auto& c : cases)
    {
        const auto file = testing_support::writeSineBank (testing_support::freshFolder ("voice-loop").getChildFile ("sine.sf2"),
                                                          c.generators);
        auto bank = std::make_shared<fenwald::SF2File>();
        juce::String error;
        ASSERT_TRUE (bank->load (file, error)) << error;

        fenwald::VoiceSettings settingsA, settingsB;
        const std::atomic<float> amount { 1.0f };
        fenwald::PartSynth stereoPart (0, bank, &settingsA, &amount, fenwald::config::voicesPerPart);
        fenwald::PartSynth monoPart (0, bank, &settingsB, &amount, fenwald::config::voicesPerPart);
        stereoPart.synth.setCurrentPlaybackSampleRate (44100.0);
        monoPart.synth.setCurrentPlaybackSampleRate (44100.0);

        const int blocks = c.heldBlocks + c.tailBlocks;
        juce::AudioBuffer<float> stereo (2, blocks * blockSize), mono (1, blocks * blockSize);
        stereo.clear();
        mono.clear();
        for (auto* part : { &stereoPart, &monoPart })
            part->synth.dispatch (juce::MidiMessage::noteOn (1, c.note, 0.8f));
        for (int b = 0; b < blocks; ++b)
        {
            if (b == c.heldBlocks)
                for (auto* part : { &stereoPart, &monoPart })
                    part->synth.dispatch (juce::MidiMessage::noteOff (1, c.note));
            // Uneven stretches, as events cut them.
            for (const auto& [first, count] : { std::pair { 0, 37 }, std::pair { 37, 300 }, std::pair { 337, 175 } })
            {
                stereoPart.synth.renderStretch (stereo, b * blockSize + first, count);
                monoPart.synth.renderStretch (mono, b * blockSize + first, count);
            }
        }

        double signal = 0.0, difference = 0.0, maxDifference = 0.0;
        for (int i = 0; i < mono.getNumSamples(); ++i)
        {
            const double reference = 2.0 * mono.getSample (0, i);
            const double lean = (double) stereo.getSample (0, i) + stereo.getSample (1, i);
            signal += reference * reference;
            difference += (lean - reference) * (lean - reference);
            maxDifference = std::max (maxDifference, std::abs (lean - reference));
        }
        ASSERT_GT (signal, 1.0) << c.name;
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1e-30) / signal), -80.0) << c.name;
        EXPECT_LT (maxDifference, 1.0e-4) << c.name;

        // The note ends on the same sample in both: which voice is free, and
        // so which one a later note steals, never depends on the loop.
        auto lastSounding = [] (const juce::AudioBuffer<float>& buffer)
        {
            int last = -1;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (buffer.getSample (ch, i) != 0.0f)
                        last = std::max (last, i);
            return last;
        };
        EXPECT_EQ (lastSounding (stereo), lastSounding (mono)) << c.name;

        // The note has ended in both by the last block.
        EXPECT_EQ (stereo.getMagnitude (0, (blocks - 1) * blockSize, blockSize), 0.0f) << c.name;
        EXPECT_EQ (mono.getMagnitude (0, (blocks - 1) * blockSize, blockSize), 0.0f) << c.name;
    }
}
