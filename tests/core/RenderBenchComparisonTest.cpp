// The WAV render of a generated piece against the benchmark renderer, which
// plays a MIDI file of the same notes through its own engine.

#include "tests/core/GenerationTestKit.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <thread>

#ifdef QUILLMERE_RENDER_BENCH

namespace
{
    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> audio;
        if (reader != nullptr)
        {
            audio.setSize (2, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        }
        return audio;
    }

    /** One track per part on the part's channel, its preset as a program
        change, at 120 bpm (a tempo whose microseconds per quarter are exact). */
    void writeMidi (const MelvaneProcessor& p, const juce::File& file)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence conductor;
        conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        midi.addTrack (conductor);
        for (int part = 0; part < 15; ++part)
        {
            juce::MidiMessageSequence track;
            const int channel = part + 1;
            track.addEvent (juce::MidiMessage::programChange (channel, p.sampler.getPartPreset (part)), 0);
            // Note-offs before note-ons at one tick, as the render orders them.
            for (const auto& n : p.parts[(size_t) part])
                track.addEvent (juce::MidiMessage::noteOff (channel, n.pitch), n.start + n.length);
            for (const auto& n : p.parts[(size_t) part])
                track.addEvent (juce::MidiMessage::noteOn (channel, n.pitch, (juce::uint8) n.velocity), n.start);
            midi.addTrack (track);
        }
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        midi.writeTo (out);
    }
}

using RenderBench = generation_kit::GeneratingProcessor;

TEST_F (RenderBench, TheWavRenderMatchesTheBenchmarkRendererOnTheSameNotes)
{
    const auto folder = testing_support::freshFolder ("bench");
    const auto bank = testing_support::sinePresets (60).writeTo (folder.getChildFile ("p.sf2"));
    ASSERT_TRUE (p.sampler.loadBank (bank));
    ASSERT_TRUE (p.orchestrate (1234));

    // The notes of the parts the benchmark can address by channel (channel 10
    // is its drum kit), with plain sounds: no layers, lanes or tempo map.
    for (int part = 0; part < numParts; ++part)
    {
        if (part == 9 || part >= 15)
            p.parts[(size_t) part].clear();
        p.controllerLanes[(size_t) part].clear();
        p.sampler.setPartLayer (part, -1, 0.0f);
        p.sampler.setPartGain (part, 1.0f);
        p.sampler.setPartArticulation (part, 0);
    }
    p.sampler.setReverbMix (0.16f);
    p.sampler.setMasterGain (1.0f);
    p.sampler.setArticulationAmount (1.0f);
    p.timeline = {};
    p.tempo = 120;
    p.baseMelody.ppq = 480;
    p.prepareToPlay (44100.0, 512);
    int64_t notes = 0;
    for (const auto& list : p.parts)
        notes += (int64_t) list.size();
    ASSERT_GT (notes, 50);

    const auto ours = folder.getChildFile ("ours.wav");
    ASSERT_TRUE (p.startAudioRender (ours, 2));
    while (p.getRenderProgress() < 1.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    const auto midi = folder.getChildFile ("same.mid");
    writeMidi (p, midi);
    const auto theirs = folder.getChildFile ("bench.wav");
    juce::ChildProcess bench;
    ASSERT_TRUE (bench.start (juce::StringArray { QUILLMERE_RENDER_BENCH, bank.getFullPathName(), midi.getFullPathName(),
                                                  theirs.getFullPathName() }));
    bench.readAllProcessOutput();
    ASSERT_EQ (bench.getExitCode(), 0u);

    const auto a = readWav (ours), b = readWav (theirs);
    const int frames = std::min (a.getNumSamples(), b.getNumSamples());
    ASSERT_GT (frames, 44100);
    for (int c = 0; c < 2; ++c)
    {
        double signal = 0.0, difference = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const double x = a.getSample (c, i), y = b.getSample (c, i);
            signal += y * y;
            difference += (x - y) * (x - y);
        }
        ASSERT_GT (signal, 0.0);
        const double relativeDb = 10.0 * std::log10 ((difference + 1e-20) / signal);
        RecordProperty ("differenceDb" + std::to_string (c), std::to_string (relativeDb));
        EXPECT_LT (relativeDb, -60.0) << "channel " << c;
    }
}

#endif
