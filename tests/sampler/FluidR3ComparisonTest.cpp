// Every preset that the FluidR3 bank map gives the parts, one note each,
// rendered by the engine and by FluidSynth from Debian's FluidR3 GM bank:
// both channels keep FluidSynth's left/right balance, the release falls as
// fast, the pitch and the onset agree. Runs where fluid-soundfont-gm and
// fluidsynth are installed.

#include "sampler/MultiSampler.h"
#include "tests/MidiTestFile.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/FluidSynthRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    constexpr double rate = 44100.0;
    constexpr int tailSamples = 9 * 44100 / 2; // the harp's release takes 3.7 s to fall 40 dB
    // FluidSynth's file player starts a note at its next 64-sample buffer:
    // a sine preset with no attack starts at sample 64 there, at 0 here.
    constexpr int fluidStartLatency = 64;

    struct MappedPreset
    {
        const char* name;
        int key;
        bool kit = false;     // a drum kit of bank 128: played on channel 10, no pitch
        bool pitched = true;  // timpani partials are inharmonic: their autocorrelation peak is no pitch
    };

    // The 24 preset names of sampler/data/FluidR3_GM.mapa.json, each with a
    // key in its instrument's range.
    const MappedPreset mappedPresets[] = {
        { "Yamaha Grand Piano", 60 }, { "Harp", 60 }, { "Violin", 67 }, { "Viola", 60 }, { "Cello", 48 },
        { "Contrabass", 40 }, { "Strings", 60 }, { "Slow Strings", 60 }, { "Flute", 72 }, { "Oboe", 69 },
        { "Piccolo", 84 }, { "English Horn", 60 }, { "Clarinet", 60 }, { "Bassoon", 48 }, { "French Horns", 55 },
        { "Trumpet", 67 }, { "Trombone", 53 }, { "Tuba", 41 }, { "Timpani", 48, false, false }, { "Celesta", 72 },
        { "Church Organ", 60 }, { "Ahh Choir", 60 }, { "Standard", 38, true, false }, { "Orchestra Kit", 38, true, false },
    };

    struct Played { int bank, program, key, channel, heldSamples; };

    /** The note with its held length: half a second (an automatic
        articulation that keeps the bank's release), 0.3 s for a drum. A
        late controller nobody uses keeps FluidSynth rendering the tail. */
    juce::File writeMidi (const juce::File& file, const Played& n)
    {
        const double ticksPerSample = 960.0 / rate; // 480 ticks a beat at 120 beats a minute
        juce::MidiMessageSequence track;
        if (n.channel == 1)
            track.addEvent (juce::MidiMessage::controllerEvent (1, 0, n.bank), 0.0);
        track.addEvent (juce::MidiMessage::programChange (n.channel, n.program), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (n.channel, n.key, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (n.channel, n.key), n.heldSamples * ticksPerSample);
        track.addEvent (juce::MidiMessage::controllerEvent (16, 110, 0), (n.heldSamples + tailSamples) * ticksPerSample);
        return testing_support::writeOneTrackMidi (file, track);
    }

    /** The engine's render of the same note, reverb off, in 512-sample blocks. */
    juce::AudioBuffer<float> renderWithEngine (MultiSampler& sampler, const Played& n)
    {
        const int part = n.channel - 1;
        const int total = n.heldSamples + tailSamples;
        juce::AudioBuffer<float> all (2, total);
        for (int done = 0; done < total; done += 512)
        {
            const int count = std::min (512, total - done);
            juce::MidiBuffer midi;
            if (done == 0)
            {
                // Bank select as 14 bits: a kit's bank 128 is (1 << 7) | 0.
                midi.addEvent (juce::MidiMessage::controllerEvent (n.channel, 0, n.bank >> 7), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (n.channel, 32, n.bank & 0x7F), 0);
                midi.addEvent (juce::MidiMessage::programChange (n.channel, n.program), 0);
                midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.key, (juce::uint8) 100), 0);
            }
            if (done <= n.heldSamples && n.heldSamples < done + count)
                midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.key), n.heldSamples - done);
            std::vector<int> parts (16, part);
            juce::AudioBuffer<float> block (2, count);
            sampler.render (block, midi, &parts);
            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, done, block, c, 0, count);
        }
        sampler.allNotesOff();
        return all;
    }

    std::vector<float> sumOf (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> sum ((size_t) b.getNumSamples());
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum[(size_t) i] = b.getSample (0, i) + b.getSample (1, i);
        return sum;
    }

    /** Left over right in dB over a stretch. */
    double balanceDb (const juce::AudioBuffer<float>& b, int from, int count)
    {
        return rmsDb (b.getReadPointer (0, from), count) - rmsDb (b.getReadPointer (1, from), count);
    }
}

TEST (FluidR3Comparison, EveryMappedPresetKeepsBalanceReleasePitchAndOnset)
{
    if (! fluidsynthProgram.existsAsFile() || ! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluidsynth or fluid-soundfont-gm is not installed";

    MultiSampler sampler (MultiSampler::StartupBank::none);
    sampler.prepareToPlay (rate, 512);
    sampler.setReverbMix (0.0f);
    ASSERT_TRUE (sampler.loadBank (fluidR3));
    const auto bank = sampler.getBank();
    const auto folder = freshFolder ("fluid-r3");

    for (const auto& preset : mappedPresets)
    {
        SCOPED_TRACE (preset.name);
        int index = -1;
        for (size_t i = 0; i < bank->presets.size() && index < 0; ++i)
            if (bank->presets[i].name == preset.name && (bank->presets[i].bank == 128) == preset.kit)
                index = (int) i;
        ASSERT_GE (index, 0);

        const Played n { (int) bank->presets[(size_t) index].bank, (int) bank->presets[(size_t) index].program, preset.key,
                         preset.kit ? 10 : 1, preset.kit ? 13230 : 22050 };
        const auto theirs = renderStereoWithFluidSynth (fluidR3, writeMidi (folder.getChildFile ("note.mid"), n),
                                                        folder.getChildFile ("fluid.wav"));
        const auto ours = renderWithEngine (sampler, n);
        ASSERT_GT (theirs.getNumSamples(), n.heldSamples + 44100);

        const auto theirSum = sumOf (theirs), ourSum = sumOf (ours);
        const int theirOnset = relativeOnset (theirSum), ourOnset = relativeOnset (ourSum);
        ASSERT_GE (theirOnset, 0);
        ASSERT_GE (ourOnset, 0);
        EXPECT_LE (std::abs (theirOnset - fluidStartLatency - ourOnset), 64)
            << "FluidSynth " << theirOnset << ", engine " << ourOnset;

        // Balance over the held note after its first 50 ms.
        const int from = ourOnset + 2205, count = n.heldSamples - 2205 - from;
        const double theirBalance = balanceDb (theirs, from, count), ourBalance = balanceDb (ours, from, count);
        EXPECT_NEAR (ourBalance, theirBalance, 3.0) << "left over right, dB";

        const int theirRelease = samplesToFallBy (theirs, n.heldSamples, 40.0);
        const int ourRelease = samplesToFallBy (ours, n.heldSamples, 40.0);
        EXPECT_GT (theirRelease, 0);
        EXPECT_GT (ourRelease, 0);
        EXPECT_NEAR ((double) ourRelease / theirRelease, 1.0, 0.25) << "FluidSynth " << theirRelease << ", engine " << ourRelease;

        if (preset.pitched)
        {
            const double theirPeriod = autocorrelationPeriod (theirSum, theirOnset + 4410, 8192);
            const double ourPeriod = autocorrelationPeriod (ourSum, ourOnset + 4410, 8192);
            EXPECT_NEAR (1200.0 * std::log2 (ourPeriod / theirPeriod), 0.0, 5.0) << "cents " << theirPeriod << " " << ourPeriod;
        }
    }
}
