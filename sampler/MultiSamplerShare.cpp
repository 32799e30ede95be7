// A second engine over the bank another one has loaded: the offline render
// plays the same samples without touching the live engine's voices.

#include "sampler/MultiSampler.h"
#include "sampler/SharedBankCache.h"

// Makes this engine play the bank another engine has loaded, and refuses a source with no bank or
// the engine itself. It copies the source's bank map and file and builds the synthesisers over the
// shared bank. It then copies every part's preset, gain, layer, bank select and articulation, plus
// the global mix levels, and finally swaps the bank in.
bool MultiSampler::shareBankOf (const MultiSampler& source)
{
    const auto shared = source.getBank();
    if (shared == nullptr || &source == this)
        return false;

    releaseRetiredBanks();
    {
        const juce::ScopedLock sourceGuard (source.lock);
        const auto map = source.bankMap;
        const auto file = source.bankFile;
        const juce::ScopedLock guard (lock);
        bankMap = map;
        bankFile = file;
    }
    fenwald::SharedBankCache::instance().use (shared);

    buildSynths (shared);

    for (size_t p = 0; p < (size_t) numParts; ++p)
    {
        partPreset[p] = source.partPreset[p].load();
        partGain[p] = source.partGain[p].load();
        partLayerPreset[p] = source.partLayerPreset[p].load();
        partLayerMix[p] = source.partLayerMix[p].load();
        partBankSelect[p] = source.partBankSelect[p].load();
        partArticulation[p] = source.partArticulation[p].load();
    }
    reverbMix = source.reverbMix.load();
    masterGain = source.masterGain.load();
    articulationAmount = source.articulationAmount.load();

    // switchBank keeps the render out, rebinds each part's sound and cuts all notes; a previous
    // bank other than the shared one is retired.
    auto oldBank = switchBank (shared);
    if (oldBank != shared)
        retire (std::move (oldBank));

    setErrorText ({});
    return true;
}
