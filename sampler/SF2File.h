#pragma once

#include "sampler/SampleRegion.h"
#include "sampler/SamplerStatus.h"
#include "sampler/SfzBankData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace fenwald
{

/** One preset of a bank: its name and MIDI bank and program numbers. */
struct PresetInfo
{
    juce::String name;
    int32_t bank = 0;
    int32_t program = 0;
};

/** One loaded sound bank: a SoundFont 2 file read whole into memory, or an SFZ
    file or folder whose samples are decoded one preset at a time.

    A bank is filled once by load() on the message thread and then shared
    (std::shared_ptr<SF2File>, see SharedBank) with the sampler, its sounds
    and playing voices; after that it never changes except that SFZ presets
    go from not loaded to loaded. The last holder frees it, never the audio
    thread (the sampler hands retired banks back to the message thread). */
class SF2File
{
public:
    SF2File();
    ~SF2File();

    /** [message thread] Loads a .sf2 file, a .sfz file, or a folder holding
        .sfz files at any depth. Clears error first; on failure sets it to
        why, as interface texts translated only when shown (a bank read
        before the window chose its language is told in that language), and
        returns false, and the half-built bank is to be thrown away. */
    bool load (const juce::File& fileOrFolder, SamplerStatus& error);
    /** [message thread] The same, with the reason translated now. */
    bool load (const juce::File& fileOrFolder, juce::String& errorMessage);

    /** [message thread] Parses a SoundFont 2 file. */
    bool loadSf2 (const juce::File& file, SamplerStatus& error);

    /** [message thread] Parses a SoundFont 2 file image that is already in
        memory; the bank keeps the image and records bankPath as its path. */
    bool loadSf2Data (juce::MemoryBlock image, const juce::File& bankPath, SamplerStatus& error);
    bool loadSf2Data (juce::MemoryBlock image, const juce::File& bankPath, juce::String& errorMessage);

    /** [message thread] Parses a .sfz file or a folder of them into region
        definitions; no sample is read yet. */
    bool loadSfz (const juce::File& fileOrFolder, SamplerStatus& error);

    /** [any thread, audio thread safe: no lock, no allocation] The regions of
        a preset; an empty list for a bad index or an SFZ preset not loaded yet. */
    const RegionList& regionsOf (int presetIndex) const noexcept;

    /** [message thread or preset reader thread; never the audio thread] For an
        SFZ bank, builds the preset's regions and decodes their samples once;
        true when the preset exists. For an SF2 bank, true when the index has
        a region list. */
    bool loadPreset (int presetIndex);

    /** [any thread] True for an SFZ bank, whose presets load lazily. */
    bool isLazy() const noexcept { return sfz != nullptr; }

    /** [any thread] Number of presets. */
    int getNumPresets() const noexcept { return (int) presets.size(); }

    /** The whole SoundFont 2 file; SF2 regions point into it; empty for SFZ. */
    juce::MemoryBlock fileData;
    /** File order (SF2) or sorted .sfz path order (SFZ). */
    std::vector<PresetInfo> presets;
    /** SF2 only: the regions of preset i at index i. */
    std::vector<RegionList> presetRegions;
    /** The bank's file or folder. */
    juce::File path;
    /** Present only for an SFZ bank. */
    std::unique_ptr<SfzBankData> sfz;

    /** What an SFZ load left out while the bank still loaded: sample and
        include paths that leave the bank's root (the first few, as written,
        and how many in all), .sfz files refused as too large to read, and
        .sfz files that named samples by paths longer than a file system
        takes (those regions left out). */
    juce::StringArray pathsOutsideRoot;
    int pathsOutsideRootCount = 0;
    juce::StringArray refusedFiles;
    juce::StringArray filesWithLongPaths;

private:
    JUCE_DECLARE_NON_COPYABLE (SF2File)
};

/** The bank pointer the sampler, its sounds and voices hold; swapped with the
    standard atomic shared-pointer operations. */
using SharedBank = std::shared_ptr<SF2File>;

/** SoundFont timecents to seconds: 0 for -32768, else 2^(timecents / 1200). */
float timecentsToSeconds (int16_t timecents) noexcept;

} // namespace fenwald
