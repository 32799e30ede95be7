// The processor's audio side: preparation and the audio block, which
// gathers live input, the preview note and the built-in player's events into
// one event list with a part per event and hands it to the sampler.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"

namespace
{
    // Messages up to this size travel inside a juce::MidiMessage without
    // memory of their own; longer ones are passed on by pointer.
    constexpr int maxInlineMessageBytes = 8;
}

void MelvaneProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    sampler.prepareToPlay (newSampleRate, maximumBlockSize);

    blockEvents.reserve ((size_t) fenwald::config::maxEventsPerBlock);
    carriedEvents.reserve ((size_t) fenwald::config::maxEventsPerBlock);
    blockEventParts.reserve ((size_t) fenwald::config::maxEventsPerBlock);
    blockMidi.ensureSize ((size_t) fenwald::config::midiBufferReserveBytes);
}

void MelvaneProcessor::releaseResources()
{
    sampler.releaseResources();
}

void MelvaneProcessor::appendBlockEvent (const juce::MidiMessage& message, int32_t samplePosition, int32_t part)
{
    constexpr auto capacity = (size_t) fenwald::config::maxEventsPerBlock;
    if (blockEvents.size() >= capacity || blockEvents.size() >= blockEvents.capacity())
    {
        // Beyond the block's reserve: carried to the start of the next block
        // rather than allocated for. Should even that reserve be full, a
        // note-off still ends its part's notes (a lost note-off would hang
        // a note forever); anything else is dropped.
        if (carriedEvents.size() < carriedEvents.capacity())
        {
            BlockMidiEvent carried;
            carried.message = message;
            carried.part = juce::jlimit (0, numParts - 1, part);
            carriedEvents.push_back (carried);
        }
        else if (message.isNoteOff (true))
        {
            sampler.requestPartRelease (juce::jlimit (0, numParts - 1, part));
        }
        return;
    }

    BlockMidiEvent e;
    e.message = message;
    e.samplePosition = samplePosition;
    e.part = juce::jlimit (0, numParts - 1, part);
    e.seq = (int32_t) blockEvents.size();
    blockEvents.push_back (e);
}

void MelvaneProcessor::previewNote (int32_t pitch, int32_t velocity, int32_t part)
{
    if (part >= numOrchestralParts && part < numParts)
        pitch = mapPercussionNote (getPercussionMap(), part, pitch);

    preview.pitch = juce::jlimit (0, 127, pitch);
    preview.velocity = juce::jlimit (1, 127, velocity);
    preview.part = juce::jlimit (0, numParts - 1, part);
    preview.requested = true; // last: the audio thread reads the fields after seeing it
}

void MelvaneProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = audio.getNumSamples();
    const int lastSample = std::max (0, numSamples - 1);

    blockEvents.clear();

    // What the last block could not hold comes first, at sample 0, in its order.
    for (const auto& carried : carriedEvents)
        if (blockEvents.size() < blockEvents.capacity())
            appendBlockEvent (carried.message, 0, carried.part);
    carriedEvents.clear();

    // Live input plays on the chosen part, on that part's channel; a note-off
    // goes to the part that received its note-on, wherever the input part
    // has moved since (a held key would otherwise sound forever).
    const int inputPart = juce::jlimit (0, numParts - 1, midiInputTrack.load());
    for (const auto metadata : midi)
    {
        const int position = juce::jlimit (0, lastSample, metadata.samplePosition);
        if (metadata.numBytes > maxInlineMessageBytes)
        {
            // System exclusive points into the host's buffer: it cannot be
            // carried to a later block, so beyond the reserve it is dropped.
            if (blockEvents.size() >= (size_t) fenwald::config::maxEventsPerBlock || blockEvents.size() >= blockEvents.capacity())
                continue;
            BlockMidiEvent e;
            e.longData = metadata.data;
            e.longSize = metadata.numBytes;
            e.samplePosition = position;
            e.part = inputPart;
            e.seq = (int32_t) blockEvents.size();
            blockEvents.push_back (e);
            continue;
        }

        auto message = metadata.getMessage();
        int part = inputPart;
        if (const int channel = message.getChannel(); channel >= 1 && (message.isNoteOn() || message.isNoteOff (true)))
        {
            auto& started = liveNotePart[(size_t) (channel - 1)][(size_t) message.getNoteNumber()];
            if (message.isNoteOn())
                started = (int8_t) inputPart;
            else if (started >= 0)
            {
                part = started;
                started = -1;
            }
        }
        if (message.getChannel() >= 1)
            message.setChannel (channelOfPart (part));
        appendBlockEvent (message, position, part);
    }

    captureRing.writeBlock (midi, numSamples, sampleRate, captureOn);

    if (samplerResetRequest.exchange (false))
    {
        sampler.allNotesOff();
        sampler.resetReverb();
    }

    // The preview note: a new request ends the sounding note first (on the
    // part that plays it); otherwise the note ends after 0.4 s.
    if (preview.requested.exchange (false))
    {
        const int part = juce::jlimit (0, numParts - 1, preview.part.load());
        const int pitch = preview.pitch.load();
        if (preview.sounding.load())
            appendBlockEvent (juce::MidiMessage::noteOff (channelOfPart (preview.lastPart), preview.lastPitch), 0, preview.lastPart);
        appendBlockEvent (juce::MidiMessage::noteOn (channelOfPart (part), pitch, (juce::uint8) preview.velocity.load()), 0, part);
        preview.sounding = true;
        preview.lastPitch = pitch;
        preview.lastPart = part;
        preview.countdown = (int32_t) (sampleRate * previewNoteSeconds);
    }
    else if (preview.sounding.load())
    {
        preview.countdown -= numSamples;
        if (preview.countdown < 1)
        {
            preview.sounding = false;
            appendBlockEvent (juce::MidiMessage::noteOff (channelOfPart (preview.lastPart), preview.lastPitch), 0, preview.lastPart);
        }
    }

    // The built-in player's events come after live input and the preview at
    // the same sample. The controls hold the transport lock only to swap
    // lists and set fields; should it be held all the same, this block
    // leaves the player where it is rather than wait, and the next block
    // plays on from the same tick, so no event is lost.
    if (transportLock.tryEnter())
    {
        playTransportBlock (numSamples);
        transportLock.exit();
    }

    flushBlockEvents (blockEvents, blockMidi, blockEventParts);
    sampler.render (audio, blockMidi, &blockEventParts);
}
