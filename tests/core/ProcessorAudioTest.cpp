#include "core/MelvaneProcessor.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

using juce::MidiMessage;

namespace
{
    /** A processor without a bank: the sampler leaves the block's events in
        blockMidi and blockEventParts, where the test reads them. */
    struct Block
    {
        MelvaneProcessor p { MultiSampler::StartupBank::none };

        explicit Block (double rate = 44100.0, int size = 512) : size (size) { p.prepareToPlay (rate, size); }

        /** Runs one block and returns its events as (position, message, part). */
        std::vector<testing_support::TestEvent> run (const std::vector<std::pair<int, MidiMessage>>& input = {})
        {
            juce::MidiBuffer midi;
            for (const auto& [position, message] : input)
                midi.addEvent (message, position);
            juce::AudioBuffer<float> audio (2, size);
            p.processBlock (audio, midi);

            std::vector<testing_support::TestEvent> events;
            size_t i = 0;
            for (const auto metadata : p.blockMidi)
                events.push_back ({ metadata.samplePosition, metadata.getMessage(), p.blockEventParts[i++] });
            EXPECT_EQ (i, p.blockEventParts.size());
            return events;
        }

        int size;
    };
}

TEST (ProcessorAudio, LiveInputPlaysOnTheChosenPartAndItsChannel)
{
    struct Case { int track, part, channel; };
    for (const auto& c : { Case { 20, 20, 16 }, Case { -3, 0, 1 }, Case { 50, 35, 16 }, Case { 4, 4, 5 } })
    {
        Block b;
        b.p.midiInputTrack = c.track;
        const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7 };
        const auto events = b.run ({ { 10, MidiMessage::noteOn (3, 60, (juce::uint8) 100) },
                                     { 10, MidiMessage (sysex, (int) sizeof (sysex)) },
                                     { 300, MidiMessage::controllerEvent (9, 11, 70) } });
        ASSERT_EQ (events.size(), 3u) << c.track;
        EXPECT_EQ (events[0].position, 10);
        EXPECT_EQ (events[0].message.getChannel(), c.channel);
        EXPECT_EQ (events[0].message.getNoteNumber(), 60);
        EXPECT_EQ (events[0].part, c.part);
        // System exclusive passes with its own bytes and the chosen part.
        EXPECT_TRUE (events[1].message.isSysEx());
        EXPECT_EQ (events[1].message.getRawDataSize(), (int) sizeof (sysex));
        EXPECT_EQ (std::memcmp (events[1].message.getRawData(), sysex, sizeof (sysex)), 0);
        EXPECT_EQ (events[1].part, c.part);
        EXPECT_EQ (events[2].message.getChannel(), c.channel);
        EXPECT_EQ (events[2].position, 300);
    }
}

TEST (ProcessorAudio, PreviewNoteEndsAfterFourTenthsOfASecondInTheRightBlock)
{
    Block b (48000.0, 512);
    b.p.previewNote (64, 90, 3);
    auto events = b.run();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].message.isNoteOn());
    EXPECT_EQ (events[0].message.getChannel(), 4);
    EXPECT_EQ (events[0].message.getNoteNumber(), 64);
    EXPECT_EQ (events[0].message.getVelocity(), 90);
    EXPECT_EQ (events[0].part, 3);

    // 19200 samples counted from the block after the note-on: the 38th block brings it below 1.
    for (int block = 1; block < 38; ++block)
        EXPECT_TRUE (b.run().empty()) << block;
    events = b.run();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].message.isNoteOff());
    EXPECT_EQ (events[0].message.getNoteNumber(), 64);
    EXPECT_EQ (events[0].part, 3);
    EXPECT_FALSE (b.p.preview.sounding.load());
    EXPECT_TRUE (b.run().empty());
}

TEST (ProcessorAudio, ANewPreviewEndsTheSoundingNoteOnThePartThatPlaysIt)
{
    Block b;
    b.p.previewNote (60, 100, 2);
    b.run();
    b.p.previewNote (67, 100, 2);
    auto events = b.run();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].message.isNoteOff());
    EXPECT_EQ (events[0].message.getNoteNumber(), 60);
    EXPECT_TRUE (events[1].message.isNoteOn());
    EXPECT_EQ (events[1].message.getNoteNumber(), 67);

    // Another part: the note-off still reaches part 2 on its channel.
    b.p.previewNote (50, 300, 20);
    events = b.run();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].part, 2);
    EXPECT_EQ (events[0].message.getChannel(), 3);
    EXPECT_EQ (events[0].message.getNoteNumber(), 67);
    EXPECT_EQ (events[1].part, 20);
    EXPECT_EQ (events[1].message.getChannel(), 16);
    EXPECT_EQ (events[1].message.getVelocity(), 127); // clamped
}

TEST (ProcessorAudio, PercussionPreviewPlaysTheSamplersNoteOfTheStroke)
{
    Block b;
    const auto map = b.p.getPercussionMap();
    struct Case { int part, pitch, expected; };
    const Case cases[] = {
        { 25, map[1 * 5 + 1], 38 },  // drum 1, stroke 2
        { 25, 3, 40 },               // no stroke of the drum: stroke 1
        { 35, map[11 * 5 + 2], 69 }, // drum 11, stroke 3
        { 10, 71, 71 },              // orchestral parts keep their pitch
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (mapPercussionNote (map, c.part, c.pitch), c.expected) << c.part;
        b.p.previewNote (c.pitch, 100, c.part);
        const auto events = b.run();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back().message.getNoteNumber(), c.expected);
    }
}

TEST (ProcessorAudio, EventsOfOneSampleKeepTheirArrivalOrder)
{
    std::vector<BlockMidiEvent> events;
    events.reserve (8);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::vector<int> parts;
    parts.reserve (8);
    const std::pair<int, int> input[] = { { 5, 1 }, { 0, 2 }, { 5, 3 }, { 0, 4 } }; // (position, part)
    for (const auto& [position, part] : input)
    {
        BlockMidiEvent e;
        e.message = MidiMessage::noteOn (1, 60 + part, (juce::uint8) 100);
        e.samplePosition = position;
        e.part = part;
        e.seq = (int) events.size();
        events.push_back (e);
    }
    flushBlockEvents (events, midi, parts);
    EXPECT_EQ (parts, (std::vector<int> { 2, 4, 1, 3 }));
    int i = 0;
    for (const auto metadata : midi)
        EXPECT_EQ (metadata.getMessage().getNoteNumber(), 60 + parts[(size_t) i++]);
}

TEST (ProcessorAudio, LiveInputSoundsThroughTheSamplerOnItsPart)
{
    MelvaneProcessor p { MultiSampler::StartupBank::none };
    const auto folder = testing_support::freshFolder ("processor-bank");
    ASSERT_TRUE (p.sampler.loadBank (testing_support::sinePresets (40).writeTo (folder.getChildFile ("b.sf2"))));
    p.prepareToPlay (44100.0, 256);
    p.midiInputTrack = 30;

    juce::MidiBuffer midi;
    midi.addEvent (MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    juce::AudioBuffer<float> audio (2, 1024); // longer than prepared: rendered in pieces
    p.processBlock (audio, midi);

    int sounding = 0;
    for (int v = 0; v < p.sampler.getPartSynth (30)->synth.getNumVoices(); ++v)
        sounding += p.sampler.getPartSynth (30)->synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    EXPECT_EQ (sounding, 1);
    EXPECT_GT (testing_support::rmsDb (audio.getReadPointer (0, 512), 512), -40.0);
    EXPECT_EQ (p.blockMidi.getNumEvents(), 0); // consumed by the sampler
}

TEST (ProcessorAudio, ANoteOffReachesThePartThatStartedTheNote)
{
    Block b;
    b.p.midiInputTrack = 4;
    auto events = b.run ({ { 0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].part, 4);

    // The input part moves while the key is held (a host state, an undo, a
    // project load or the user): the note-off still ends the note on part 4,
    // on its channel; a new note plays on the new part.
    b.p.midiInputTrack = 20;
    events = b.run ({ { 5, MidiMessage::noteOff (1, 60) }, { 6, MidiMessage::noteOn (1, 62, (juce::uint8) 100) },
                      { 7, MidiMessage::noteOn (1, 62, (juce::uint8) 0) } });
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].part, 4);
    EXPECT_EQ (events[0].message.getChannel(), 5);
    EXPECT_EQ (events[1].part, 20);
    EXPECT_EQ (events[2].part, 20);
    EXPECT_EQ (events[2].message.getChannel(), 16);

    // A note-off of a key that is up goes to the input part.
    events = b.run ({ { 0, MidiMessage::noteOff (1, 60) } });
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].part, 20);
}

TEST (ProcessorAudio, EventsBeyondTheBlockReserveAreCarriedToTheNextBlock)
{
    Block b;
    b.p.midiInputTrack = 2;
    const int reserve = fenwald::config::maxEventsPerBlock;
    std::vector<std::pair<int, MidiMessage>> input;
    input.push_back ({ 0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int i = 0; i < reserve + 10; ++i)
        input.push_back ({ 1, MidiMessage::controllerEvent (1, 11, i % 128) });
    input.push_back ({ 400, MidiMessage::noteOff (1, 60) });

    const auto first = b.run (input);
    EXPECT_EQ ((int) first.size(), reserve);
    for (const auto& e : first)
        EXPECT_FALSE (e.message.isNoteOff()) << e.position;

    // The rest opens the next block, at sample 0, in order, note-off last.
    const auto second = b.run();
    ASSERT_EQ (second.size(), 12u);
    EXPECT_EQ (second.back().position, 0);
    EXPECT_TRUE (second.back().message.isNoteOff());
    EXPECT_EQ (second.back().part, 2);
}
