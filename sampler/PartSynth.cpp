#include "sampler/PartSynth.h"

#include "sampler/SamplerConfig.h"

#include <array>
#include <cmath>

namespace fenwald
{

void PartSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock guard (lock);

    auto* sound = getNumSounds() > 0 ? dynamic_cast<OrchestraSound*> (getSound (0).get()) : nullptr;
    if (sound == nullptr)
        return;

    // A note still ringing on this key (held by a pedal) ends first, once,
    // before any zone of the new note starts.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
            stopVoice (voice, 1.0f, true);

    const auto bank = sound->getBank();
    if (bank == nullptr)
        return;

    const int vel = juce::jlimit (0, 127, (int) std::lrint (velocity * 127.0f));
    const bool nearest = bank->isLazy();

    std::array<const SampleRegion*, config::maxZonesPerNote> mainZones {}, layerZones {};
    const int mainCount = OrchestraVoice::collectZones (midiNoteNumber, vel, nearest, bank->regionsOf (sound->preset.load()),
                                                        mainZones.data(), (int) mainZones.size());
    // Without a zone of its own preset the note stays silent, layer or not.
    if (mainCount == 0)
        return;

    int layerCount = 0;
    const float layerMix = juce::jlimit (0.0f, 1.0f, sound->layerMix.load());
    if (const int layer = sound->layerPreset.load(); layer >= 0 && layerMix > 0.001f)
        layerCount = OrchestraVoice::collectZones (midiNoteNumber, vel, nearest, bank->regionsOf (layer),
                                                   layerZones.data(), (int) layerZones.size());

    ++noteSerial;
    const int voicesWanted = std::min (std::max (mainCount, layerCount), getNumVoices());
    for (int k = 0; k < voicesWanted; ++k)
    {
        auto* voice = dynamic_cast<OrchestraVoice*> (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()));
        if (voice == nullptr)
            break;
        voice->assignZones (bank, k < mainCount ? mainZones[(size_t) k] : nullptr,
                            k < layerCount ? layerZones[(size_t) k] : nullptr, noteSerial);
        startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

PartSynth::PartSynth (int partIndex, SharedBank bank, VoiceSettings* settings,
                      const std::atomic<float>* articulationAmount, int numVoices)
    : part (partIndex)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new OrchestraVoice (articulationAmount, settings));

    orchestraSound = new OrchestraSound (std::move (bank), 0, -1, 0.0f, settings, &synth);
    synth.addSound (orchestraSound);
}

PartSynth::~PartSynth()
{
    synth.allNotesOff (0, false);
    synth.clearVoices();
    synth.clearSounds();
}

} // namespace fenwald
