/*
 * Decides whether a loaded bank can make any sound and, when it cannot, words the reason.
 * checkBankSounds walks the presets in order and stops at the first that sounds. For a lazily
 * loaded SFZ bank it asks the shared SFZ data whether each definition's sample file holds a
 * nonzero frame, remembering the first unreadable one. For any other bank it scans each preset's
 * decoded regions. silentBankReason turns the resulting check into a status.
 */
#include "sampler/BankSound.h"

#include "sampler/SfzPaths.h"

#include <algorithm>
#include <mutex>

namespace fenwald
{
namespace
{
    bool regionSounds (const SampleRegion& region) noexcept
    {
        // A null or empty region counts as silent, so any_of never walks a missing buffer.
        if (region.data == nullptr || region.length <= 0)
            return false;
        return std::any_of (region.data, region.data + region.length, [] (int16_t frame) { return frame != 0; });
    }

    juce::String relativeToRoot (const juce::String& fullPath, const juce::File& root)
    {
        const auto file = juce::File::createFileWithoutCheckingPath (fullPath);
        // A path outside the root is shown whole; inside it, it is shown relative to the root with
        // forward slashes.
        return isInsideFolder (file, root) ? file.getRelativePathFrom (root).replaceCharacter ('\\', '/') : fullPath;
    }
}

BankSoundCheck checkBankSounds (SF2File& bank)
{
    BankSoundCheck check;
    if (bank.isLazy())
    {
        // Each sample file is read only up to its first sound, and not kept:
        // the presets the parts play are decoded when they are chosen.
        auto& data = *bank.sfz;
        // The SFZ data's mutex is held for the whole scan, across every sampleSounds call.
        const std::lock_guard<std::mutex> guard (data.mutex);
        for (size_t preset = 0; preset < data.definitions.size(); ++preset)
            for (const auto& definition : data.definitions[preset])
            {
                bool readable = false;
                if (data.sampleSounds (definition.samplePath, readable))
                {
                    check.soundingPreset = (int) preset;
                    // Once a preset sounds, a missing sample seen earlier no longer matters, so it
                    // is dropped.
                    check.missingSample.clear();
                    return check;
                }
                // Only the first unreadable sample is kept; a readable but silent one leaves
                // missingSample alone.
                if (! readable && check.missingSample.isEmpty())
                    check.missingSample = relativeToRoot (definition.samplePath, data.sampleRoot);
            }
        return check;
    }

    for (int preset = 0; preset < bank.getNumPresets(); ++preset)
    {
        const auto& regions = bank.regionsOf (preset);
        if (std::any_of (regions.begin(), regions.end(), regionSounds))
        {
            check.soundingPreset = preset;
            return check;
        }
    }
    return check;
}

SamplerStatus silentBankReason (const BankSoundCheck& check)
{
    if (check.sounds())
        return {};
    if (check.missingSample.isNotEmpty())
        return SamplerStatus().text ("No suena: ninguna de sus muestras se puede leer. La primera que falta es ").literal (check.missingSample);
    return SamplerStatus().text ("No suena: sus muestras están vacías o en silencio.");
}

} // namespace fenwald
