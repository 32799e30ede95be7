/*
 * Builds a part's sound from its starting bank, presets, layer mix, and the part's settings and
 * synthesiser; the destructor is the default one.
 */
#include "sampler/OrchestraSound.h"

namespace fenwald
{

OrchestraSound::OrchestraSound (SharedBank initialBank, int initialPreset, int initialLayerPreset, float initialLayerMix,
                                VoiceSettings* partSettings, PartSynthesiser* ownerSynth)
    : preset (initialPreset),
      layerPreset (initialLayerPreset),
      layerMix (initialLayerMix),
      settings (partSettings),
      owner (ownerSynth),
      bank (std::move (initialBank))
{
}

OrchestraSound::~OrchestraSound() = default;

} // namespace fenwald
