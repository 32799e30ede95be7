/*
 * Sends a bank load to the SFZ or SoundFont 2 reader according to the kind of path, and hands out
 * a preset's region list without locking. SFZ presets are reached through atomic pointers that
 * stay null until loaded, so regionsOf falls back to a shared empty list.
 */
#include "sampler/SF2File.h"

#include "sampler/BankFolders.h"
#include "sampler/SfzFolder.h"

#include <cmath>

namespace fenwald
{

SF2File::SF2File() = default;
SF2File::~SF2File() = default;

// -32768 means zero seconds. Otherwise every 1200 timecents doubles the time: -1200 gives 0.5 s
// and 0 gives 1 s.
float timecentsToSeconds (int16_t timecents) noexcept
{
    if (timecents == -32768)
        return 0.0f;
    return (float) std::pow (2.0, timecents / 1200.0);
}

// A folder accepted by isSfzBankFolder loads as SFZ; any other folder loads the SoundFont that
// bankInFolder finds, if there is one. A file with the sfz extension loads as SFZ, and any other
// file goes to the SoundFont 2 reader, which rejects data without the RIFF sfbk header.
bool SF2File::load (const juce::File& fileOrFolder, SamplerStatus& error)
{
    error = {};

    if (fileOrFolder.isDirectory())
    {
        if (! isSfzBankFolder (fileOrFolder))
        {
            // An installed bank folder may hold a SoundFont instead.
            if (const auto soundFont = bankInFolder (fileOrFolder); soundFont.existsAsFile())
                return loadSf2 (soundFont, error);
            error = SamplerStatus().text ("La carpeta no tiene ningun .sfz.");
            return false;
        }
        return loadSfz (fileOrFolder, error);
    }

    if (fileOrFolder.hasFileExtension ("sfz"))
        return loadSfz (fileOrFolder, error);

    return loadSf2 (fileOrFolder, error);
}

bool SF2File::load (const juce::File& fileOrFolder, juce::String& errorMessage)
{
    SamplerStatus error;
    const bool loaded = load (fileOrFolder, error);
    errorMessage = error.toDisplay();
    return loaded;
}

const RegionList& SF2File::regionsOf (int presetIndex) const noexcept
{
    static const RegionList none;

    // The index is checked against presets first and then against the list it reads, so a bad
    // index returns the static empty list instead of reading out of range.
    if (presetIndex < 0 || presetIndex >= (int) presets.size())
        return none;

    if (sfz != nullptr)
    {
        if ((size_t) presetIndex >= sfz->loadedCount)
            return none;
        // The acquire load makes a list's contents visible as soon as its pointer is seen; null
        // means the preset is not loaded yet.
        const RegionList* list = sfz->loaded[(size_t) presetIndex].load (std::memory_order_acquire);
        return list != nullptr ? *list : none;
    }

    if ((size_t) presetIndex >= presetRegions.size())
        return none;
    return presetRegions[(size_t) presetIndex];
}

} // namespace fenwald
