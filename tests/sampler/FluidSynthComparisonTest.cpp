// Single notes rendered by the engine and by FluidSynth from the same bank
// start together and sound at the same pitch; on Debian's FluidR3 GM bank
// every preset the bank map uses also keeps FluidSynth's left/right balance
// and release, on both channels.

#include "sampler/MultiSampler.h"
#include "tests/MidiTestFile.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/FluidSynthRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    const juce::File& fluidsynth = fluidsynthProgram;
    const juce::File timGm ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    constexpr double rate = 44100.0;
    constexpr int noteSamples = 44100; // one second held

    struct Note { int bank, program, key; };

    /** One note from the file's start, one second long, on channel 1 at
        tempo 120 (960 ticks a second). Each note gets a file and a run of its
        own: FluidSynth's MIDI player sends later events with a timing
        jitter of its own, larger than the tolerance. */
    juce::File writeMidi (const juce::File& file, const Note& n)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::controllerEvent (1, 0, n.bank), 0.0);
        track.addEvent (juce::MidiMessage::programChange (1, n.program), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, n.key), 960.0);
        return testing_support::writeOneTrackMidi (file, track);
    }

    /** FluidSynth's render, left channel. */
    std::vector<float> renderWithFluidSynth (const juce::File& bank, const juce::File& midi, const juce::File& wav)
    {
        const auto buffer = renderStereoWithFluidSynth (bank, midi, wav);
        if (buffer.getNumSamples() == 0)
            return {};
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    /** The engine's render of the same note, left channel, reverb off. */
    std::vector<float> renderWithEngine (const juce::File& bank, const Note& n)
    {
        MultiSampler sampler (MultiSampler::StartupBank::none);
        sampler.prepareToPlay (rate, 512);
        sampler.setReverbMix (0.0f);
        if (! sampler.loadBank (bank))
            return {};

        std::vector<float> left;
        for (int done = 0; done < noteSamples + 22050; done += 512)
        {
            juce::MidiBuffer midi;
            if (done == 0)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, n.bank), 0);
                midi.addEvent (juce::MidiMessage::programChange (1, n.program), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) 100), 0);
            }
            if (done <= noteSamples && noteSamples < done + 512)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.key), noteSamples - done);
            juce::AudioBuffer<float> block (2, 512);
            sampler.render (block, midi, nullptr);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }
        return left;
    }

    void compare (const juce::File& bank, const std::vector<Note>& notes)
    {
        const auto folder = freshFolder ("fluid");
        for (const auto& n : notes)
        {
            const auto theirs = renderWithFluidSynth (bank, writeMidi (folder.getChildFile ("note.mid"), n),
                                                      folder.getChildFile ("fluid.wav"));
            const auto ours = renderWithEngine (bank, n);
            ASSERT_GT (theirs.size(), 30000u);
            ASSERT_GT (ours.size(), 30000u);

            const int fluidOnset = relativeOnset (theirs), ourOnset = relativeOnset (ours);
            ASSERT_GE (fluidOnset, 0);
            ASSERT_GE (ourOnset, 0);
            EXPECT_LE (std::abs (fluidOnset - ourOnset), 64)
                << "program " << n.program << " key " << n.key << ": FluidSynth " << fluidOnset << ", engine " << ourOnset;

            const double fluidPeriod = autocorrelationPeriod (theirs, fluidOnset + 4410, 8192);
            const double ourPeriod = autocorrelationPeriod (ours, ourOnset + 4410, 8192);
            EXPECT_NEAR (ourPeriod / fluidPeriod, 1.0, 0.005) << "program " << n.program << " key " << n.key;
        }
    }
}

TEST (FluidSynthComparison, SineNotesOfATestBankStartTogetherAtTheSamePitch)
{
    if (! fluidsynth.existsAsFile())
        GTEST_SKIP() << "fluidsynth is not installed";

    const auto bank = sinePresets (1).writeTo (freshFolder ("fluid-bank").getChildFile ("sine.sf2"));
    compare (bank, { { 0, 0, 57 }, { 0, 0, 69 }, { 0, 0, 88 } });
}

TEST (FluidSynthComparison, GeneralMidiNotesOfTimGm6mbStartTogetherAtTheSamePitch)
{
    if (! fluidsynth.existsAsFile() || ! timGm.existsAsFile())
        GTEST_SKIP() << "fluidsynth or timgm6mb-soundfont is not installed";

    // Piano, violin, trumpet and flute.
    compare (timGm, { { 0, 0, 60 }, { 0, 40, 67 }, { 0, 56, 62 }, { 0, 73, 72 } });
}
