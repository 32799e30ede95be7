#pragma once

#include "sampler/SF2File.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace fenwald
{

/** The banks loaded in this process, one per file: every engine (every
    plug-in instance) that loads the same unchanged file or folder shares one
    bank instead of holding its own copy of a 150 MB SoundFont.

    The cache holds a reference to each bank it lists, so the last reference
    is always its own: a bank is freed only by releaseUnused, on the message
    thread, never by the audio thread letting go of a voice's copy. */
class SharedBankCache
{
public:
    /** The process's cache. */
    static SharedBankCache& instance();

    /** [any thread] The bank already loaded from this file or folder, as it
        is now on disk (same size and modification time), or null. */
    SharedBank find (const juce::File& fileOrFolder);

    /** [any thread] Lists a bank just loaded from this file or folder and
        returns the bank to use: one listed meanwhile by another engine wins. */
    SharedBank add (const juce::File& fileOrFolder, SharedBank bank);

    /** [any thread] True when the cache lists this bank. */
    bool holds (const SharedBank& bank);

    /** [message thread] Frees the banks that no engine uses any more; returns
        how many stay listed. */
    int releaseUnused();

private:
    static juce::String keyOf (const juce::File& fileOrFolder);

    struct Entry
    {
        juce::String key;
        SharedBank bank;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace fenwald
