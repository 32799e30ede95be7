#pragma once

#include "sampler/SampleData.h"
#include "sampler/SampleRegion.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace fenwald
{

/** One region of an .sfz file before its sample is read. The embedded region
    carries every field except data, length and sampleRate, which come from
    the sample file when the preset is loaded. */
struct SfzRegionDef
{
    SampleRegion region;
    juce::String samplePath;                 // full path, "/" separators
    int64_t offset = 0;                      // first frame used
    int64_t end = -1;                        // last frame used, inclusive; -1 = to the end
    int32_t loopMode = -1;                   // -1 = take it from the sample file
    int64_t loopStart = -1;                  // -1 = from the sample file
    int64_t loopEnd = -1;                    // last loop frame, inclusive; -1 = from the sample file
};

/** The lazily loaded part of an SFZ bank: region definitions per preset, the
    region lists built so far, and the decoded sample files they point into.
    Everything here lives exactly as long as the bank that owns it. */
struct SfzBankData
{
    SfzBankData();
    ~SfzBankData();

    /** [message thread] Makes one null "loaded" slot per preset; called once,
        by the loader, before the bank is shared. */
    void resetLoaded (size_t presetCount);

    /** [message thread or preset reader thread, with mutex held; never the
        audio thread] The decoded sample file at a full path, or null when it
        cannot be read; a failure is remembered and not retried. A path not
        found as written is looked up ignoring case inside sampleRoot (a
        unique match only). */
    const SampleData* getSample (const juce::String& fullPath);

    /** [message thread, preset reader or bank loader, with mutex held]
        The file a sample path names: as written, else ignoring case inside
        sampleRoot (a unique match only); an empty File when neither. */
    juce::File resolveSample (const juce::String& fullPath);

    /** [message thread, preset reader or bank loader, with mutex held]
        Whether the sample file can be read and holds a frame that is not
        zero, read block by block up to the first such frame; nothing is
        kept (a decoded sample of the cache is looked at instead). readable
        tells whether the file could be opened at all. */
    bool sampleSounds (const juce::String& fullPath, bool& readable);

    std::vector<std::vector<SfzRegionDef>> definitions;
    /** Per preset: null until its region list is built, then that list. The
        audio thread reads these without a lock. */
    std::unique_ptr<std::atomic<const RegionList*>[]> loaded;
    size_t loadedCount = 0;
    /** Serialises building region lists and filling the sample cache. */
    std::mutex mutex;
    std::vector<std::unique_ptr<RegionList>> ownedLists;
    std::map<juce::String, std::unique_ptr<SampleData>> sampleCache;
    /** The folder the bank's samples may come from (set by the loader). */
    juce::File sampleRoot;
    /** Folders listed by the lookup ignoring case (with mutex held). */
    std::map<juce::String, juce::StringArray> folderListings;
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE (SfzBankData)
};

} // namespace fenwald
