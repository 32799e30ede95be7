/*
 * Overrides the library synthesiser's MIDI handlers so that one note-on starts a voice for each
 * matching zone of the part's preset and of its layer preset. The sustain pedal is kept per
 * channel in this class's own array rather than in the library. noteOn collects zones from the
 * first sound's bank, tags the note with a fresh serial and starts each voice through
 * startZoneVoice, which copies the stored pedal state onto it. The note-off, pedal and controller
 * handlers walk the voices directly, and a voice stops only once its key, sustain and sostenuto
 * flags all allow it. Voice choice prefers an idle voice and otherwise steals from a candidate
 * array sized for the part, sparing the lowest and highest held notes.
 */
#include "sampler/PartSynth.h"

#include <array>
#include <cmath>

namespace fenwald
{

void PartSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // Only the first sound is used, and the count test guards the unchecked access. A sound of
    // another type casts to null and the note stays silent.
    auto* sound = getNumSounds() > 0 ? dynamic_cast<OrchestraSound*> (sounds.getObjectPointerUnchecked (0)) : nullptr;
    if (sound == nullptr)
        return;

    // A note still ringing on this key (held by a pedal) ends first, once,
    // before any zone of the new note starts.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
            stopVoice (voice, 1.0f, true);

    // The bank is read after the retrigger loop, so even a sound without a bank ends the note
    // already ringing on this key.
    const auto& bank = sound->getBank();
    if (bank == nullptr)
        return;

    // Velocity 0..1 is scaled to 0..127, rounded and clamped. For example, 0.5 gives 63.5, which
    // lrint rounds to 64.
    const int vel = juce::jlimit (0, 127, (int) std::lrint (velocity * 127.0f));
    // collectZones gets the nearest flag only for a lazily loaded bank.
    const bool nearest = bank->isLazy();

    // Both arrays live on the stack, so nothing is allocated on the audio thread. collectZones is
    // given each array's capacity and returns how many entries it filled.
    std::array<const SampleRegion*, config::maxZonesPerNote> mainZones {}, layerZones {};
    const int mainCount = OrchestraVoice::collectZones (midiNoteNumber, vel, nearest, bank->regionsOf (sound->preset.load()),
                                                        mainZones.data(), (int) mainZones.size());
    // Without a zone of its own preset the note stays silent, layer or not.
    if (mainCount == 0)
        return;

    int layerCount = 0;
    // A negative layer preset, or a mix at or below 0.001 after clamping to 0..1, leaves
    // layerCount at 0, so only the main zones sound.
    const float layerMix = juce::jlimit (0.0f, 1.0f, sound->layerMix.load());
    if (const int layer = sound->layerPreset.load(); layer >= 0 && layerMix > 0.001f)
        layerCount = OrchestraVoice::collectZones (midiNoteNumber, vel, nearest, bank->regionsOf (layer),
                                                   layerZones.data(), (int) layerZones.size());

    // Every voice started below gets the same serial. The serial is unsigned and wraps to 0 after
    // 2^32 note-ons.
    ++noteSerial;
    // Voice k plays main zone k and layer zone k together. For example, 3 main zones and 1 layer
    // zone start 3 voices: the first plays both, the other two only a main zone. The total is
    // capped by the number of voices.
    const int voicesWanted = std::min (std::max (mainCount, layerCount), getNumVoices());
    for (int k = 0; k < voicesWanted; ++k)
    {
        // With stealing on, the voice returned may still be sounding, and the library's startVoice
        // ends its note first. A null result ends the loop and leaves the remaining zones
        // unsounded.
        auto* voice = static_cast<OrchestraVoice*> (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()));
        if (voice == nullptr)
            break;
        // Zones are assigned before the start call so that they are in place when the voice begins
        // its note.
        voice->assignZones (bank, k < mainCount ? mainZones[(size_t) k] : nullptr,
                            k < layerCount ? layerZones[(size_t) k] : nullptr, noteSerial);
        startZoneVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

// The stored pedal is copied only for channels 1..16, the entries sustainDown holds. A voice that
// did not become active is left untouched.
void PartSynthesiser::startZoneVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int midiChannel,
                                      int midiNoteNumber, float velocity)
{
    startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
    // The pedal as this synthesiser keeps it (the library's own record is
    // never set here, its handler being replaced).
    if (midiChannel >= 1 && midiChannel <= 16 && voice->isVoiceActive())
        voice->setSustainPedalDown (sustainDown[(size_t) midiChannel]);
}

// Every voice on this key and channel loses its key-down flag. A voice still held by sustain or
// sostenuto keeps sounding until that pedal is released.
void PartSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel)
            && voice->getCurrentlyPlayingSound() != nullptr)
        {
            voice->setKeyDown (false);
            if (! (voice->isSustainPedalDown() || voice->isSostenutoPedalDown()))
                stopVoice (voice, velocity, allowTailOff);
        }
    }
}

// A channel of 0 or below means every voice. All stored sustain flags are cleared whichever
// channel is named.
void PartSynthesiser::allNotesOff (int midiChannel, bool allowTailOff)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->stopNote (1.0f, allowTailOff);

    sustainDown.fill (false);
}

void PartSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

// Sustain (64) and sostenuto (66) count as down at a value of 64 or more. Every controller, these
// two included, is then passed on to the channel's voices.
void PartSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    switch (controllerNumber)
    {
        case 0x40: handleSustainPedal (midiChannel, controllerValue >= 64); break;
        case 0x42: handleSostenutoPedal (midiChannel, controllerValue >= 64); break;
        default: break;
    }

    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->controllerMoved (controllerNumber, controllerValue);
}

// Only voices on the given key are told; a channel of 0 or below matches every channel.
void PartSynthesiser::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && (midiChannel <= 0 || voice->isPlayingChannel (midiChannel)))
            voice->aftertouchChanged (aftertouchValue);
}

void PartSynthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->channelPressureChanged (channelPressureValue);
}

void PartSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    // Only channels 1..16 are kept; entry 0 of sustainDown stays unused.
    if (midiChannel < 1 || midiChannel > 16)
        return;

    if (isDown)
    {
        sustainDown[(size_t) midiChannel] = true;
        // Only voices whose key is still down are marked, so notes already released keep fading.
        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isKeyDown())
                voice->setSustainPedalDown (true);
        return;
    }

    // Each voice of the channel loses the flag, and one with no key down and no sostenuto is
    // stopped with a tail-off.
    for (auto* voice : voices)
    {
        if (voice->isPlayingChannel (midiChannel))
        {
            voice->setSustainPedalDown (false);
            if (! (voice->isKeyDown() || voice->isSostenutoPedalDown()))
                stopVoice (voice, 1.0f, true);
        }
    }
    sustainDown[(size_t) midiChannel] = false;
}

void PartSynthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    // Pressing marks every voice of the channel; releasing stops, with a tail-off, every voice
    // that was marked.
    for (auto* voice : voices)
    {
        if (voice->isPlayingChannel (midiChannel))
        {
            if (isDown)
                voice->setSostenutoPedalDown (true);
            else if (voice->isSostenutoPedalDown())
                stopVoice (voice, 1.0f, true);
        }
    }
}

juce::SynthesiserVoice* PartSynthesiser::findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                        int midiNoteNumber, bool stealIfNoneAvailable) const
{
    // The first inactive voice in voice order that can play the sound is returned. Otherwise a
    // stolen voice is returned if stealing is allowed, else null.
    for (auto* voice : voices)
        if (! voice->isVoiceActive() && voice->canPlaySound (soundToPlay))
            return voice;

    return stealIfNoneAvailable ? findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber) : nullptr;
}

juce::SynthesiserVoice* PartSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                           int midiNoteNumber) const
{
    // The lowest and the highest sounding notes that are not released: kept
    // unless nothing else can go.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    size_t count = 0;
    for (auto* voice : voices)
    {
        // Candidates stop at the array's capacity, and the constructor adds at most that many
        // voices.
        if (count == stealCandidates.size() || ! voice->canPlaySound (soundToPlay))
            continue;
        stealCandidates[count++] = voice;

        // Only held voices compete for low and top; on a tie in note number, the earlier voice in
        // order stays.
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // With one held note only, the lowest note is the one kept.
    if (top == low)
        top = nullptr;

    // The oldest candidate that passes a test, or null.
    auto oldest = [this, count] (auto&& passes) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* best = nullptr;
        for (size_t i = 0; i < count; ++i)
        {
            auto* voice = stealCandidates[i];
            // wasStartedBefore picks the earliest started voice, and on a tie the lower index
            // stays.
            if (passes (voice) && (best == nullptr || voice->wasStartedBefore (*best)))
                best = voice;
        }
        return best;
    };

    // Take held notes 40, 60 and 72 and a released 50, with a new note 55: no voice plays 55, so
    // the released 50 goes. With all four held and keys down, 50 or 60, whichever started first,
    // goes, while 40 and 72 are spared.
    if (auto* v = oldest ([midiNoteNumber] (auto* voice) { return voice->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldest ([low, top] (auto* voice) { return voice != low && voice != top && voice->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest ([low, top] (auto* voice) { return voice != low && voice != top && ! voice->isKeyDown(); }))
        return v;
    if (auto* v = oldest ([low, top] (auto* voice) { return voice != low && voice != top; }))
        return v;

    // This is reached only when every candidate is low or top: top goes before low, and null comes
    // back when there are no candidates.
    return top != nullptr ? top : low;
}

PartSynth::PartSynth (int partIndex, SharedBank bank, VoiceSettings* settings,
                      const std::atomic<float>* articulationAmount, int numVoices)
    : part (partIndex)
{
    // The stealing search holds at most voicesPerPart candidates.
    for (int i = 0; i < std::min (numVoices, config::voicesPerPart); ++i)
        synth.addVoice (new OrchestraVoice (articulationAmount, settings));

    // addVoice and addSound hand ownership to the synthesiser, so orchestraSound is a pointer that
    // does not own its object.
    orchestraSound = new OrchestraSound (std::move (bank), 0, -1, 0.0f, settings, &synth);
    synth.addSound (orchestraSound);
}

PartSynth::~PartSynth()
{
    // Notes on every channel stop without a tail-off before the voices and the sound are removed.
    synth.allNotesOff (0, false);
    synth.clearVoices();
    synth.clearSounds();
}

} // namespace fenwald
