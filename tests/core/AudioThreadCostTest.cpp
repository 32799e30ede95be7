// What the audio thread does besides rendering: with counters on the heap and
// on mutexes around processBlock, live playing that steals voices must neither
// allocate nor take a lock in the sampler.

#include "core/MelvaneProcessor.h"
#include "tests/core/AudioThreadCounters.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

using juce::MidiMessage;

namespace
{
    constexpr int blockSize = 512;

    struct LivePlayer
    {
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> recorded { 2, 0 };

        LivePlayer()
        {
            const auto folder = testing_support::freshFolder ("audio-thread");
            EXPECT_TRUE (p.sampler.loadBank (testing_support::sinePresets (2).writeTo (folder.getChildFile ("sine.sf2"))));
            p.midiInputTrack = 0;
            p.prepareToPlay (44100.0, blockSize);
            midi.ensureSize (65536);
            recorded.setSize (2, 0);
        }

        /** One block of live input; its sound is appended to recorded. */
        void block (const std::vector<std::pair<int, MidiMessage>>& events, testing_support::AudioThreadCounts* counts = nullptr)
        {
            midi.clear();
            for (const auto& [position, message] : events)
                midi.addEvent (message, position);
            if (counts != nullptr)
            {
                const testing_support::AudioThreadCounter counter;
                p.processBlock (audio, midi);
                const auto c = counter.counts();
                counts->mallocs += c.mallocs;
                counts->reallocs += c.reallocs;
                counts->frees += c.frees;
                counts->locks += c.locks;
            }
            else
            {
                p.processBlock (audio, midi);
            }
        }
    };
}

TEST (AudioThreadCost, VoiceStealingUnderLivePlayingNeitherAllocatesNorLocks)
{
    if (! testing_support::AudioThreadCounter::available())
        GTEST_SKIP() << "the counters are off under a sanitizer";

    LivePlayer live;
    live.block ({}); // the first block settles the engine outside the count

    // 40 blocks of 12 new notes each and no note-off: a part has 32 voices,
    // so from the third block on every note steals. Pedal, pitch wheel and a
    // few note-offs go through the same paths the host's keyboard takes.
    testing_support::AudioThreadCounts counts;
    int note = 30;
    const int blocks = 40;
    juce::AudioBuffer<float> lastBlocks (2, blockSize * 4);
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<std::pair<int, MidiMessage>> events;
        for (int k = 0; k < 12; ++k)
        {
            events.push_back ({ k * 40, MidiMessage::noteOn (1, note, (juce::uint8) (60 + k * 5)) });
            note = note >= 90 ? 30 : note + 1;
        }
        events.push_back ({ 100, MidiMessage::controllerEvent (1, 64, b % 8 < 4 ? 127 : 0) });
        events.push_back ({ 200, MidiMessage::pitchWheel (1, 8192 + (b % 5) * 100) });
        events.push_back ({ 300, MidiMessage::noteOff (1, note - 3) });
        live.block (events, &counts);
        if (b >= blocks - 4)
            for (int c = 0; c < 2; ++c)
                lastBlocks.copyFrom (c, (b - (blocks - 4)) * blockSize, live.audio, c, 0, blockSize);
    }

    EXPECT_EQ (counts.mallocs, 0);
    EXPECT_EQ (counts.reallocs, 0);
    EXPECT_EQ (counts.frees, 0);
    // The processor's transport try-lock, once a block, is all that is left.
    EXPECT_LE (counts.locks, blocks) << counts.locks << " locks in " << blocks << " blocks";

    // Stealing kept the part playing: all 32 voices sound, the newest notes
    // among them, on both channels.
    auto* part = live.p.sampler.getPartSynth (0);
    ASSERT_NE (part, nullptr);
    int active = 0, newest = 0;
    for (int i = 0; i < part->synth.getNumVoices(); ++i)
    {
        active += part->synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        const int playing = part->synth.getVoice (i)->getCurrentlyPlayingNote();
        const int lastNote = note == 30 ? 90 : note - 1;
        newest += playing == lastNote ? 1 : 0;
    }
    EXPECT_EQ (active, 32);
    EXPECT_GE (newest, 1);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT (lastBlocks.getRMSLevel (c, 0, lastBlocks.getNumSamples()), 0.01f) << c;

    // Blocks without events while the 32 voices ring on.
    testing_support::AudioThreadCounts quiet;
    for (int b = 0; b < 10; ++b)
        live.block ({}, &quiet);
    EXPECT_EQ (quiet.allocations(), 0);
    EXPECT_LE (quiet.locks, 10) << quiet.locks << " locks in 10 quiet blocks";
}
