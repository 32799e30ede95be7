// Every zone that holds a note sounds, on both channels, and an automatic
// articulation's release follows the note's real length, whatever the
// host's block size. Measured on the engine's rendered output.

#include "sampler/MultiSampler.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using juce::MidiMessage;

namespace
{
    constexpr double rate = 44100.0;
    // Two sines whose periods (100 and 80 samples) fit the loop 4410..8810 exactly.
    constexpr double lowHz = 441.0, highHz = 551.25;

    /** Level of one frequency in a stretch of a channel (Goertzel), dB of full scale. */
    double toneDb (const juce::AudioBuffer<float>& b, int channel, int from, int count, double hz)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        const float* x = b.getReadPointer (channel, from);
        for (int i = 0; i < count; ++i)
        {
            const double s0 = x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        const double amplitude = 2.0 * std::sqrt (std::max (power, 0.0)) / count;
        return amplitude > 1e-10 ? 20.0 * std::log10 (amplitude) : -200.0;
    }

    /** A preset "Pair" of two looped sine zones over every key, with the
        generators given to each (pan 17, release 38, ...). */
    SoundFontWriter twoZonePreset (SoundFontWriter::Generators first, SoundFontWriter::Generators second)
    {
        SoundFontWriter w;
        const int a = w.addSample ("low", SoundFontWriter::sine (lowHz, 44100, 8820), 44100, 69, 4410, 8810);
        const int b = w.addSample ("high", SoundFontWriter::sine (highHz, 44100, 8820), 44100, 69, 4410, 8810);
        SoundFontWriter::Zone za, zb;
        za.sample = a;
        zb.sample = b;
        za.generators = std::move (first);
        zb.generators = std::move (second);
        za.generators[54] = zb.generators[54] = 1;
        w.addPreset ("Pair", 0, 0, { w.addInstrument ("Pair", { za, zb }) });
        return w;
    }

    struct Rig : EngineRig
    {
        explicit Rig (const SoundFontWriter& w, int blockSize = 512)
        {
            sampler->prepareToPlay (rate, blockSize);
            sampler->setReverbMix (0.0f);
            EXPECT_TRUE (load (w));
            for (int p = 0; p < MultiSampler::numParts; ++p)
                sampler->setPartPreset (p, 0);
        }

        /** Note 69 on part 0 held for heldSamples, then released; the whole
            render in blocks of blockSize. */
        juce::AudioBuffer<float> note (int blockSize, int heldSamples, int totalSamples)
        {
            juce::AudioBuffer<float> all (2, totalSamples);
            all.clear();
            for (int done = 0; done < totalSamples; done += blockSize)
            {
                const int n = std::min (blockSize, totalSamples - done);
                std::vector<TestEvent> events;
                if (done == 0)
                    events.push_back ({ 0, MidiMessage::noteOn (1, 69, 1.0f), 0 });
                if (done <= heldSamples && heldSamples < done + n)
                    events.push_back ({ heldSamples - done, MidiMessage::noteOff (1, 69), 0 });
                const auto b = block (n, events);
                for (int c = 0; c < 2; ++c)
                    all.copyFrom (c, done, b, c, 0, n);
            }
            return all;
        }
    };
}

TEST (Zones, AStereoPairSoundsOneZoneInEachChannel)
{
    // The left zone panned hard left, the right zone hard right (generator 17, 0.1 %).
    Rig rig (twoZonePreset ({ { 17, -500 } }, { { 17, 500 } }));
    const auto out = rig.note (512, 22050, 22050);
    EXPECT_EQ (rig.activeVoices (0), 2);

    // Each channel holds its own zone, at one level; the other zone is absent from it.
    const double leftLow = toneDb (out, 0, 4410, 8800, lowHz), leftHigh = toneDb (out, 0, 4410, 8800, highHz);
    const double rightLow = toneDb (out, 1, 4410, 8800, lowHz), rightHigh = toneDb (out, 1, 4410, 8800, highHz);
    EXPECT_GT (leftLow, -40.0) << leftLow << " " << leftHigh << " " << rightLow << " " << rightHigh;
    EXPECT_NEAR (leftLow, rightHigh, 0.5);
    EXPECT_LT (leftHigh, leftLow - 60.0);
    EXPECT_LT (rightLow, rightHigh - 60.0);
    EXPECT_NEAR (rmsDb (out.getReadPointer (0, 4410), 8820), rmsDb (out.getReadPointer (1, 4410), 8820), 0.5);
}

TEST (Zones, ALayeredPresetSoundsBothZonesAndOneNoteOffEndsThem)
{
    Rig rig (twoZonePreset ({}, { { 48, 60 } })); // the second zone 6 dB down
    const auto out = rig.note (512, 22050, 22050 + 44100);
    for (int channel = 0; channel < 2; ++channel)
    {
        const double low = toneDb (out, channel, 4410, 8800, lowHz), high = toneDb (out, channel, 4410, 8800, highHz);
        EXPECT_GT (low, -40.0) << channel;
        EXPECT_NEAR (high - low, -6.0, 0.5) << channel;
    }
    // The note-off ended both zones: nothing sounds once the release is over.
    EXPECT_EQ (rig.activeVoices (0), 0);
    EXPECT_LT (rmsDb (out.getReadPointer (0, 22050 + 22050), 4410), -120.0);
}

TEST (Zones, ALayerPresetWithMoreZonesThanTheMainPresetSoundsThemAll)
{
    // Main preset 0: one centred low zone; layer preset 1: the pair hard left and right.
    SoundFontWriter w = twoZonePreset ({ { 17, -500 } }, { { 17, 500 } });
    const int low = w.addSample ("main", SoundFontWriter::sine (lowHz, 44100, 8820), 44100, 69, 4410, 8810);
    SoundFontWriter::Zone z;
    z.sample = low;
    z.generators = { { 54, 1 }, { 48, 1440 } }; // out of hearing: only the layer is measured
    w.addPreset ("Main", 0, 1, { w.addInstrument ("Main", { z }) });

    Rig rig (w);
    rig.sampler->setPartPreset (0, 1);
    rig.sampler->setPartLayer (0, 0, 1.0f);
    // The layer does not loop: it is measured within its first 8820 frames.
    const auto out = rig.note (512, 22050, 4096);
    EXPECT_EQ (rig.activeVoices (0), 2); // main with the first layer zone; the second layer zone alone
    EXPECT_GT (toneDb (out, 0, 0, 4000, lowHz), -40.0);
    EXPECT_GT (toneDb (out, 1, 0, 4000, highHz), -40.0);
}

TEST (Zones, ExclusiveGroupZonesOfOneNoteSoundTogether)
{
    // A stereo hi-hat: both zones of exclusive class 1 (generator 57).
    Rig rig (twoZonePreset ({ { 17, -500 }, { 57, 1 } }, { { 17, 500 }, { 57, 1 } }));
    rig.note (512, 22050, 4096);
    EXPECT_EQ (rig.activeVoices (0), 2);
}

TEST (AutoArticulation, TheReleaseFollowsTheNoteLengthAtEveryBlockSize)
{
    // A bank release of 1 s (generator 38 = 0 timecents); the second zone out of hearing.

    struct Case { int heldSamples; double releaseScale; };
    for (const auto& c : { Case { 3000, 0.25 }, Case { 22050, 1.0 }, Case { 44100, 1.45 } })
    {
        std::vector<int> measured;
        for (const int blockSize : { 32, 512, 4096 })
        {
            Rig sized (twoZonePreset ({ { 38, 0 } }, { { 48, 1440 } }), 4096);
            const auto out = sized.note (blockSize, c.heldSamples, c.heldSamples + 3 * 44100);
            measured.push_back (samplesToFallBy (out, c.heldSamples, 40.0));
        }
        // The release falls 100 dB in 1 s x scale, so 40 dB in 0.4 s x scale.
        const double expected = 0.4 * c.releaseScale * rate;
        for (size_t i = 0; i < measured.size(); ++i)
        {
            EXPECT_NEAR (measured[i], expected, 0.03 * expected) << "held " << c.heldSamples << ", block " << i << ": " << measured[i];
            EXPECT_NEAR (measured[i], measured[0], 64) << "held " << c.heldSamples << ", block " << i;
        }
    }
}

TEST (Zones, ANoteOffBeyondTheBlocksEventReserveStillEndsTheNote)
{
    Rig rig (twoZonePreset ({}, { { 48, 60 } }));
    std::vector<TestEvent> events { { 0, MidiMessage::noteOn (1, 69, 1.0f), 0 } };
    for (int i = 0; i < fenwald::config::maxEventsPerBlock; ++i)
        events.push_back ({ 1, MidiMessage::controllerEvent (1, 7, 100), 0 });
    events.push_back ({ 100, MidiMessage::noteOff (1, 69), 0 });
    rig.block (512, events);
    for (int i = 0; i < 200; ++i)
        rig.block (512);
    EXPECT_EQ (rig.activeVoices (0), 0);
}
