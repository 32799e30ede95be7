#pragma once

#include "sampler/OrchestraSound.h"
#include "sampler/OrchestraVoice.h"
#include "sampler/SamplerConfig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace fenwald
{

/** The synthesiser of one part. The engine hands it each MIDI event on its
    own, right after writing the articulation settings that event's note
    reads, so several notes that start on the same sample each keep their own
    settings.

    A note-on sounds every zone of the part's preset (and of its layer
    preset) whose key and velocity ranges hold the note, each zone on a voice
    of its own: a stereo pair is two panned mono zones, a layered preset
    several zones at one key. The note-off ends all of them.

    Every handler the audio thread reaches (note on and off, pedals, pitch
    wheel, all notes off, free-voice search and voice stealing) works without
    the library's lock and without allocating: the engine keeps every other
    thread out of the synthesiser while a block renders (see
    MultiSampler::render), and the stealing search works in storage sized
    when the synthesiser is built. */
class PartSynthesiser : public juce::Synthesiser
{
public:
    /** [audio thread] Handles one event now. */
    void dispatch (const juce::MidiMessage& message) { handleMidiEvent (message); }

    /** [audio thread] Adds every voice's sound for count samples from first. */
    void renderStretch (juce::AudioBuffer<float>& buffer, int first, int count) { renderVoices (buffer, first, count); }

    /** [audio thread] The voice at index, without the library's lock; index
        must lie in 0..getNumVoices() - 1. */
    juce::SynthesiserVoice* voiceAt (int index) const noexcept { return voices.getUnchecked (index); }

    /** [audio thread] Starts one voice per matching zone. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

protected:
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber,
                                           bool stealIfNoneAvailable) const override;

    /** The library's choice, made in place: the oldest voice playing the
        same note; else the oldest released one; else the oldest without a
        key down; else the oldest other; the lowest and the highest held
        notes are kept as long as anything else can go. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    void startZoneVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int midiChannel,
                         int midiNoteNumber, float velocity);

    uint32_t noteSerial = 0; // tells the zones of one note-on apart from other notes
    // Sustain pedal per MIDI channel (index 1..16), kept here instead of in
    // the library, whose pedal handling takes its lock.
    std::array<bool, 17> sustainDown {};
    // The stealing search's candidates, sized for the part's voices.
    mutable std::array<juce::SynthesiserVoice*, config::voicesPerPart> stealCandidates {};
};

/** One part of the engine: its index and its synthesiser with 32 voices and
    one sound. Destroying it stops all its notes at once. */
struct PartSynth
{
    PartSynth (int partIndex, SharedBank bank, VoiceSettings* settings, const std::atomic<float>* articulationAmount,
               int numVoices);
    ~PartSynth();

    /** The part's sound (the synthesiser's one sound). */
    OrchestraSound* sound() const noexcept { return orchestraSound; }

    const int part;
    PartSynthesiser synth;

private:
    OrchestraSound* orchestraSound = nullptr; // owned by synth

    JUCE_DECLARE_NON_COPYABLE (PartSynth)
};

} // namespace fenwald
