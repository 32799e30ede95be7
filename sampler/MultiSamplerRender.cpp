// The audio-thread side of MultiSampler: one block of MIDI, with a part per
// event, into the stereo mix of all 36 parts.

#include "sampler/MultiSampler.h"

#include <cmath>
#include <thread>

namespace config = fenwald::config;

namespace
{
    bool isNoteOnWithVelocity (const juce::MidiMessage& m) noexcept
    {
        return m.isNoteOn (false);
    }

    /** A note-off, or a note-on of velocity 0. */
    bool isNoteOffLike (const juce::MidiMessage& m) noexcept
    {
        return m.isNoteOff (true);
    }

    // Messages longer than this (system exclusive) would need memory of their
    // own in a juce::MidiMessage; no synthesiser acts on them.
    constexpr int maxInlineMessageBytes = 8;
}

/** [message thread or bank loader] Keeps render out while it lives: waits
    for a block in flight to end, then holds the gate. */
class MultiSampler::RenderExclusion
{
public:
    explicit RenderExclusion (MultiSampler& engine) : gate (engine.renderGate)
    {
        for (;;)
        {
            int expected = gateFree;
            if (gate.compare_exchange_weak (expected, gateChanging, std::memory_order_acquire))
                return;
            std::this_thread::yield();
        }
    }

    ~RenderExclusion() { gate.store (gateFree, std::memory_order_release); }

private:
    std::atomic<int>& gate;

    JUCE_DECLARE_NON_COPYABLE (RenderExclusion)
};

fenwald::SharedBank MultiSampler::switchBank (fenwald::SharedBank newBank)
{
    const RenderExclusion exclusion (*this);
    for (auto& part : parts)
        part->sound()->setBank (newBank);
    renderBank = newBank;
    auto oldBank = std::atomic_exchange (&bank, std::move (newBank));
    cutAllNotes();
    return oldBank;
}

void MultiSampler::cutAllNotes()
{
    allNotesOffRequested = false;
    for (auto& part : parts)
        part->synth.allNotesOff (0, false);
}

void MultiSampler::render (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const std::vector<int>* partOfEvent)
{
    // Another thread is swapping the bank or stopping every note: this block
    // is silent rather than waiting for it.
    int expected = gateFree;
    if (! renderGate.compare_exchange_strong (expected, gateRendering, std::memory_order_acquire))
    {
        output.clear();
        return;
    }
    struct LeaveGate
    {
        std::atomic<int>& gate;
        ~LeaveGate() { gate.store (gateFree, std::memory_order_release); }
    } leave { renderGate };

    if (! prepared.load() || renderBank == nullptr || ! synthsBuilt.load() || preparedBlockSize <= 0)
    {
        output.clear();
        return;
    }

    if (allNotesOffRequested.load())
        cutAllNotes();

    const int n = output.getNumSamples();
    if (n <= 0)
        return;

    // The block's messages with their parts, in buffer order (ascending position).
    auto partOf = [partOfEvent] (int i, const juce::MidiMessage& message)
    {
        if (partOfEvent != nullptr && i < (int) partOfEvent->size() && (*partOfEvent)[(size_t) i] >= 0)
            return (*partOfEvent)[(size_t) i];
        return message.getChannel() - 1;
    };

    blockEvents.clear();
    int index = 0;
    int overflowFrom = -1; // the first message beyond the reserved event list
    for (const auto metadata : midi)
    {
        const int i = index++;
        if (metadata.numBytes <= 0 || metadata.numBytes > maxInlineMessageBytes)
            continue;
        if (blockEvents.size() >= (size_t) config::maxEventsPerBlock)
        {
            overflowFrom = i; // never allocated for: see after the render
            break;
        }

        const auto message = metadata.getMessage();
        blockEvents.push_back ({ juce::jlimit (0, n - 1, metadata.samplePosition), partOf (i, message), message });
    }

    for (int p = 0; p < numParts; ++p)
        if (partReleaseRequested[(size_t) p].exchange (false))
            parts[(size_t) p]->synth.allNotesOff (0, true);

    for (const auto& e : blockEvents)
        handleBankAndProgram (e.message, e.part);

    if (resetRequested.exchange (false))
    {
        for (int p = 0; p < numParts; ++p)
        {
            expressionValue[(size_t) p] = -1;
            modulationValue[(size_t) p] = -1;
            fineTuneOffset[(size_t) p] = 0;
            rampedGain[(size_t) p] = 1.0f;
            for (int channel = 1; channel <= 16; ++channel)
                parts[(size_t) p]->synth.dispatch (juce::MidiMessage::pitchWheel (channel, 8192));
        }
    }

    output.clear();

    // A block longer than prepared is rendered in prepared-size pieces, so
    // the buffers never grow on the audio thread.
    size_t firstEvent = 0;
    for (int offset = 0; offset < n;)
    {
        const int length = std::min (preparedBlockSize, n - offset);
        size_t endEvent = firstEvent;
        while (endEvent < blockEvents.size() && blockEvents[endEvent].position < offset + length)
            ++endEvent;

        renderPiece (output, offset, length, (int) firstEvent, (int) endEvent);
        firstEvent = endEvent;
        offset += length;
    }

    // Note-offs beyond the event list still end their notes, at the block's
    // end: a lost note-off would hang a note forever. Other messages there
    // are dropped.
    if (overflowFrom >= 0)
    {
        index = 0;
        for (const auto metadata : midi)
        {
            const int i = index++;
            if (i < overflowFrom || metadata.numBytes <= 0 || metadata.numBytes > maxInlineMessageBytes)
                continue;
            const auto message = metadata.getMessage();
            const int part = partOf (i, message);
            if (part < 0 || part >= numParts || ! isNoteOffLike (message))
                continue;
            applyAutoRelease (part, message, pieceStartSample);
            parts[(size_t) part]->synth.dispatch (message);
        }
    }

    midi.clear();
}

void MultiSampler::renderPiece (juce::AudioBuffer<float>& output, int offset, int length, int firstEvent, int endEvent)
{
    mixBuffer.clear();

    for (int p = 0; p < numParts; ++p)
        renderPart (p, length, firstEvent, endEvent, offset);

    juce::Reverb::Parameters parameters;
    parameters.roomSize = config::reverbRoomSize;
    parameters.damping = config::reverbDamping;
    parameters.wetLevel = reverbMix.load();
    // juce::Reverb doubles its dry level internally: halved here, the dry
    // signal passes at 1 - reverbMix and the master level is what it says.
    parameters.dryLevel = (1.0f - parameters.wetLevel) * config::reverbDryCompensation;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    reverb.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), length);

    const float master = masterLevelDb > -100.0f ? std::pow (10.0f, masterLevelDb * 0.05f) * masterGain.load() : 0.0f;
    mixBuffer.applyGain (0, length, master);
    // A dense tutti may still peak above full scale: the limiter holds it
    // below, and leaves everything quieter untouched.
    limiter.process (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), length);

    for (int channel = 0; channel < std::min (2, output.getNumChannels()); ++channel)
        output.copyFrom (channel, offset, mixBuffer, channel, 0, length);

    pieceStartSample += length;
}

void MultiSampler::renderPart (int part, int n, int firstEvent, int endEvent, int offset)
{
    auto& partSynth = *parts[(size_t) part];
    const auto p = (size_t) part;

    partEvents.clear();
    for (int k = firstEvent; k < endEvent; ++k)
        if (blockEvents[(size_t) k].part == part)
            partEvents.push_back ({ blockEvents[(size_t) k].position - offset, blockEvents[(size_t) k].message });

    partBuffer.clear();

    auto* sound = partSynth.sound();
    sound->preset = partPreset[p].load();
    sound->layerPreset = partLayerPreset[p].load();
    sound->layerMix = partLayerMix[p].load();

    passGain = partGain[p].load();
    rampLength = std::max (1, (int) (sampleRate.load() * config::gainRampSeconds));

    int pos = 0;
    for (size_t i = 0; i < partEvents.size(); ++i)
    {
        const auto& e = partEvents[i];
        const int at = e.position;

        if (pos < at)
        {
            renderStretch (partSynth, pos, at - pos);
            mixPartSegment (part, pos, at - pos);
            pos = at;
        }

        if (e.message.isController())
            handlePartController (part, e.message);

        // Each event reaches the synthesiser on its own, right after the
        // settings it reads are written: notes that start on the same sample
        // keep their own articulation settings.
        if (isNoteOnWithVelocity (e.message))
        {
            writeArticulationSettings (part, partEvents, (int) i, n);
            const bool automatic = partArticulation[p].load() == articulationAuto;
            autoNoteStart[autoNoteIndex (part, juce::jlimit (1, 16, e.message.getChannel()), e.message.getNoteNumber() & 0x7F)]
                = automatic ? autoNoteClock (pieceStartSample + at) : noAutoNote;
        }
        else if (isNoteOffLike (e.message))
        {
            applyAutoRelease (part, e.message, pieceStartSample + at);
        }
        partSynth.synth.dispatch (e.message);

        if (i + 1 < partEvents.size() && partEvents[i + 1].position == at)
            continue;

        const int next = i + 1 < partEvents.size() ? std::min (partEvents[i + 1].position, n) : n;
        const int length = std::max (1, next - at);
        renderStretch (partSynth, at, length);
        mixPartSegment (part, at, length);
        pos = std::min (at + length, n);
    }

    if (pos < n)
    {
        renderStretch (partSynth, pos, n - pos);
        mixPartSegment (part, pos, n - pos);
    }
}

void MultiSampler::renderStretch (fenwald::PartSynth& partSynth, int first, int count)
{
    partSynth.synth.renderStretch (partBuffer, first, count);
}

void MultiSampler::handlePartController (int part, const juce::MidiMessage& message)
{
    const auto p = (size_t) part;
    const int value = message.getControllerValue() & 0x7F;
    switch (message.getControllerNumber())
    {
        case 11: expressionValue[p] = value; break;
        case 1:  modulationValue[p] = value; break;
        case 85: fineTuneOffset[p] = value - 64; break;
        default: break;
    }
}

void MultiSampler::handleBankAndProgram (const juce::MidiMessage& m, int part)
{
    if (part < 0 || part >= numParts)
        return;

    const auto p = (size_t) part;
    if (m.isController())
    {
        const int value = m.getControllerValue();
        if (m.getControllerNumber() == 0)
            partBankSelect[p] = ((value << 7) & 0x3FFF) | (partBankSelect[p].load() & 0x7F);
        else if (m.getControllerNumber() == 32)
            partBankSelect[p] = (partBankSelect[p].load() & 0x3F80) | (value & 0x7F);
        return;
    }

    if (! m.isProgramChange())
        return;

    const auto* current = renderBank.get();
    if (current == nullptr)
        return;

    const int program = m.getProgramChangeNumber();
    const int bankNumber = partBankSelect[p].load();
    const int count = std::max (1, current->getNumPresets());

    // The preset of this exact bank and program first: with bank 0 a General
    // MIDI bank would otherwise give a drum kit of bank 128 that happens to
    // come first in the file. Bank 0 then takes the program from any bank.
    int chosen = -1;
    for (size_t i = 0; i < current->presets.size() && chosen < 0; ++i)
        if (current->presets[i].program == program && current->presets[i].bank == bankNumber)
            chosen = (int) i;
    for (size_t i = 0; i < current->presets.size() && chosen < 0 && bankNumber == 0; ++i)
        if (current->presets[i].program == program)
            chosen = (int) i;
    if (chosen < 0 && program < count)
        chosen = program;
    if (chosen >= 0)
        partPreset[p] = std::min (chosen, count - 1);
}

namespace
{
    struct ArticulationClass { float releaseScale, attackSpeed; };

    /** The automatic articulation of a note that lasts the given seconds. */
    ArticulationClass autoArticulationFor (double seconds) noexcept
    {
        if (seconds < 0.11) return { 0.25f, 1.6f };
        if (seconds < 0.24) return { 0.55f, 1.2f };
        if (seconds < 0.7)  return { 1.0f, 1.0f };
        return { 1.45f, 0.85f };
    }
}

bool MultiSampler::chooseAutoArticulation (int part, const std::vector<PartEvent>& events, int index, int blockLength)
{
    juce::ignoreUnused (blockLength);
    if (part < 0 || part >= numParts || index < 0 || index >= (int) events.size())
        return false;

    const auto& noteOn = events[(size_t) index].message;
    if (! isNoteOnWithVelocity (noteOn))
        return false;

    const int start = events[(size_t) index].position;
    int end = -1;
    for (size_t k = (size_t) index + 1; k < events.size(); ++k)
    {
        const auto& m = events[k].message;
        if (isNoteOffLike (m) && m.getNoteNumber() == noteOn.getNoteNumber() && m.getChannel() == noteOn.getChannel())
        {
            end = events[k].position;
            break;
        }
    }

    // A note that outlasts its block starts with the bank's own attack and
    // release; its release is decided from its real length at its note-off
    // (applyAutoRelease), whatever the host's block size.
    ArticulationClass chosen { 1.0f, 1.0f };
    if (end >= 0)
        chosen = autoArticulationFor (std::max (0.005, std::max (0, end - start) / std::max (sampleRate.load(), 1.0)));

    auto& s = *partSettings[(size_t) part];
    s.releaseScale = chosen.releaseScale;
    s.attackSpeed = chosen.attackSpeed;
    s.vibratoDepth = 0.0f;
    s.tremoloDepth = 0.0f;
    s.glideTime = 0.0f;
    s.fineTune = 0.0f;
    return true;
}

void MultiSampler::applyAutoRelease (int part, const juce::MidiMessage& noteOff, juce::int64 atSample)
{
    const int channel = juce::jlimit (1, 16, noteOff.getChannel());
    const int key = noteOff.getNoteNumber() & 0x7F;
    auto& start = autoNoteStart[autoNoteIndex (part, channel, key)];
    if (start == noAutoNote)
        return;

    const uint32_t elapsed = autoNoteClock (atSample) - start; // modulo 2^32
    const double seconds = std::max (0.005, (double) elapsed / std::max (sampleRate.load(), 1.0));
    start = noAutoNote;
    const float scale = autoArticulationFor (seconds).releaseScale;

    auto& synth = parts[(size_t) part]->synth;
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        auto* voice = synth.voiceAt (i);
        if (voice->getCurrentlyPlayingNote() == key && voice->isPlayingChannel (channel) && voice->isKeyDown())
            if (auto* orchestraVoice = dynamic_cast<fenwald::OrchestraVoice*> (voice))
                orchestraVoice->setReleaseScale (scale);
    }
}

void MultiSampler::writeArticulationSettings (int part, const std::vector<PartEvent>& events, int index, int blockLength)
{
    auto& s = *partSettings[(size_t) part];
    const int articulation = partArticulation[(size_t) part].load();

    if (articulation != articulationAuto)
    {
        s.releaseScale = 1.0f;
        s.vibratoDepth = 0.0f;
        s.tremoloDepth = 0.0f;
        s.glideTime = 0.0f;
        s.attackSpeed = 1.0f;
        s.fineTune = 0.0f;

        // The rates are not reset: they keep the last value written.
        switch (articulation)
        {
            case articulationStaccato:   s.releaseScale = 0.28f; break;
            case articulationLegato:     s.releaseScale = 1.7f; break;
            case articulationTremolo:    s.tremoloDepth = 0.35f; s.tremoloRate = 5.5f; break;
            case articulationVibrato:    s.vibratoDepth = 22.0f; s.vibratoRate = 5.4f; break;
            case articulationPortamento: s.glideTime = 0.09f; break;
            case articulationMarcato:    s.releaseScale = 0.55f; s.attackSpeed = 2.4f; break;
            default: break;
        }
    }
    else
    {
        chooseAutoArticulation (part, events, index, blockLength);
    }

    if (const int offset = fineTuneOffset[(size_t) part]; offset != 0)
        s.fineTune = s.fineTune.load() + (float) offset;

    // Two draws per note-on, in this order: the vibrato's and the tremolo's start phase.
    s.vibratoStartPhase = random.nextFloat() < 0.5f ? (float) s.vibratoAltPhase.load() : 0.0f;
    s.tremoloStartPhase = random.nextFloat() * 6.2831855f;
}

void MultiSampler::mixPartSegment (int part, int first, int count)
{
    if (count <= 0)
        return;

    const auto p = (size_t) part;
    const float m = modulationValue[p] < 0 ? 1.0f : (float) modulationValue[p] * 0.55f / 110.0f + 0.45f;
    const float e = expressionValue[p] < 0 ? 1.0f : std::pow ((float) expressionValue[p] / 110.0f, 1.6f);
    const float target = m * e;
    const float cur = rampedGain[p];
    const float d = target - cur;

    int ramped = 0;
    if (std::abs (d) > config::gainChangeThreshold)
    {
        ramped = std::min (rampLength, count);
        const float next = cur + d * (float) ramped / (float) rampLength;
        for (int channel = 0; channel < 2; ++channel)
            mixBuffer.addFromWithRamp (channel, first, partBuffer.getReadPointer (channel, first), ramped,
                                       passGain * cur, passGain * next);
        rampedGain[p] = next;
        if (ramped == count)
            return;
    }

    // A part whose voices wrote nothing adds nothing.
    if (partBuffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < 2; ++channel)
        mixBuffer.addFrom (channel, first + ramped, partBuffer, channel, first + ramped, count - ramped,
                           passGain * rampedGain[p]);
}
