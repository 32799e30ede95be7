#pragma once

#include "sampler/SF2File.h"
#include "sampler/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace fenwald
{

class PartSynthesiser;

/** The one sound of a part's synthesiser: which bank and presets the part's
    voices play. It applies to every note and channel; the voices pick the
    regions. */
class OrchestraSound : public juce::SynthesiserSound
{
public:
    /** [message thread] */
    OrchestraSound (SharedBank bank, int preset, int layerPreset, float layerMix,
                    VoiceSettings* settings, PartSynthesiser* owner);
    ~OrchestraSound() override;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    /** [audio thread, or a thread that keeps the render out] The bank the
        part's voices play. */
    const SharedBank& getBank() const noexcept { return bank; }

    /** [message thread or bank loader] Rebinds the sound to another bank;
        only while the engine keeps the audio thread out of its render (see
        MultiSampler::render), so the audio thread reads it without a lock. */
    void setBank (SharedBank newBank) noexcept { bank = std::move (newBank); }

    std::atomic<int> preset;        ///< preset to play; copied from the part's preset every block
    std::atomic<int> layerPreset;   ///< second-layer preset, -1 = none
    std::atomic<float> layerMix;    ///< level of the second layer, 0..1
    VoiceSettings* const settings;  ///< the part's settings (owned by the engine)
    PartSynthesiser* const owner;   ///< the part's synthesiser: voices find their siblings here

private:
    SharedBank bank;

    JUCE_DECLARE_NON_COPYABLE (OrchestraSound)
};

} // namespace fenwald
