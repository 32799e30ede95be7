// The engine's output never reaches full scale: the dense benchmark file and
// a fortissimo tutti of all 36 parts on FluidR3 GM, on both channels. Runs
// where fluid-soundfont-gm and python3-mido are installed.

#include "sampler/MultiSampler.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const juce::File python ("/usr/bin/python3");
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    juce::File repositoryFile (const char* path)
    {
        return juce::File (QUILLMERE_TEST_DATA).getParentDirectory().getParentDirectory().getChildFile (path);
    }

    struct Engine
    {
        MultiSampler sampler { MultiSampler::StartupBank::none };
        float peak = 0.0f;

        Engine()
        {
            sampler.prepareToPlay (rate, blockSize);
            EXPECT_TRUE (sampler.loadBank (fluidR3));
        }

        void render (juce::MidiBuffer& midi, std::vector<int>* parts = nullptr)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            sampler.render (block, midi, parts);
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, peakOf (block.getReadPointer (c), blockSize));
        }
    };
}

TEST (FullScale, TheDenseBenchmarkFileNeverReachesFullScale)
{
    if (! fluidR3.existsAsFile() || ! python.existsAsFile())
        GTEST_SKIP() << "fluid-soundfont-gm or python3 is not installed";

    const auto midiFile = freshFolder ("dense").getChildFile ("dense.mid");
    juce::ChildProcess maker;
    ASSERT_TRUE (maker.start (juce::StringArray { python.getFullPathName(),
                                                  repositoryFile ("bench/make_dense_midi.py").getFullPathName(),
                                                  midiFile.getFullPathName() }));
    ASSERT_TRUE (maker.waitForProcessToFinish (60000));
    if (maker.getExitCode() != 0)
        GTEST_SKIP() << "python3-mido is not installed";

    juce::FileInputStream in (midiFile);
    juce::MidiFile midi;
    ASSERT_TRUE (in.openedOk() && midi.readFrom (in));
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (holder->message.getChannel() > 0)
                events.addEvent (holder->message);
    events.sort();

    // As render_bench plays it: channel n on part n - 1, channel 10 on the drum kits.
    Engine engine;
    const auto blocks = (int) std::ceil ((events.getEndTime() + 2.0) * rate / blockSize);
    int next = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer buffer;
        if (b == 0)
        {
            buffer.addEvent (juce::MidiMessage::controllerEvent (10, 0, 1), 0);
            buffer.addEvent (juce::MidiMessage::programChange (10, 0), 0);
        }
        const double blockEnd = (double) ((b + 1) * blockSize) / rate;
        for (; next < events.getNumEvents() && events.getEventTime (next) < blockEnd; ++next)
        {
            const auto& m = events.getEventPointer (next)->message;
            buffer.addEvent (m, juce::jlimit (0, blockSize - 1, (int) (m.getTimeStamp() * rate) - b * blockSize));
        }
        engine.render (buffer);
    }
    EXPECT_GT (engine.peak, 0.1f);
    EXPECT_LT (engine.peak, 1.0f);
}

TEST (FullScale, AFortissimoTuttiOfEveryPartNeverReachesFullScale)
{
    if (! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";

    // Every part at its default preset and full gain, expression 127, a
    // four-note chord at velocity 127 struck on every beat for 8 s.
    Engine engine;
    for (int p = 0; p < MultiSampler::numParts; ++p)
        engine.sampler.setPartGain (p, 2.0f);
    const int beat = (int) (rate / 2) / blockSize;
    for (int b = 0; b < 16 * beat; ++b)
    {
        juce::MidiBuffer buffer;
        std::vector<int> parts;
        if (b % beat == 0)
            for (int p = 0; p < MultiSampler::numParts; ++p)
            {
                const int channel = std::min (p + 1, 16);
                const int root = p >= 24 ? 36 + (p - 24) : 36 + (p % 12) * 3;
                if (b == 0)
                {
                    buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 11, 127), 0);
                    parts.push_back (p);
                }
                for (const int interval : { 0, 7, 12, 16 })
                {
                    buffer.addEvent (juce::MidiMessage::noteOn (channel, root + interval, (juce::uint8) 127), 0);
                    parts.push_back (p);
                }
            }
        engine.render (buffer, &parts);
    }
    EXPECT_GT (engine.peak, 0.1f);
    EXPECT_LT (engine.peak, 1.0f);
}
