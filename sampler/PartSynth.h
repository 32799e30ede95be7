#pragma once

#include "sampler/OrchestraSound.h"
#include "sampler/OrchestraVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    several zones at one key. The note-off ends all of them. */
class PartSynthesiser : public juce::Synthesiser
{
public:
    /** [audio thread] Handles one event now, under the synthesiser's lock. */
    void dispatch (const juce::MidiMessage& message)
    {
        const juce::ScopedLock guard (lock);
        handleMidiEvent (message);
    }

    /** [audio thread] Starts one voice per matching zone. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

private:
    uint32_t noteSerial = 0; // tells the zones of one note-on apart from other notes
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
