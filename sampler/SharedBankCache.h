#pragma once

#include "sampler/SF2File.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace fenwald
{

/** The banks loaded in this process, one per file: every engine (every
    plug-in instance) that loads the same unchanged file or folder, by
    whatever path (a link, a second hard link), shares one bank instead of
    holding its own copy of a 150 MB SoundFont.

    The cache holds a reference to each bank it lists, so the last reference
    is always its own: a bank is freed only by releaseUnused, on the message
    thread, never by the audio thread letting go of a voice's copy. Engines
    say which bank they use (use / stopUsing); a bank no engine uses is freed
    as soon as the voices and blocks still playing it let go. */
class SharedBankCache
{
public:
    /** The process's cache. */
    static SharedBankCache& instance();

    /** [any thread] The bank already loaded from this file or folder, as it
        is now on disk (same file, size and modification time), or null. */
    SharedBank find (const juce::File& fileOrFolder);

    /** [any thread] Lists a bank just loaded from this file or folder and
        returns the bank to use: one listed meanwhile by another engine wins. */
    SharedBank add (const juce::File& fileOrFolder, SharedBank bank);

    /** [any thread] True when the cache lists this bank. */
    bool holds (const SharedBank& bank);

    /** [any thread] An engine starts or stops playing a listed bank (a bank
        not listed is ignored). */
    void use (const SharedBank& bank);
    void stopUsing (const SharedBank& bank);

    /** [message thread] Frees the banks that nothing holds any more; returns
        how many banks that no engine uses stay listed because a voice or a
        block still holds them. */
    int releaseUnused();

    /** [any thread] How many banks the cache lists. */
    int size();

private:
    static juce::String keyOf (const juce::File& fileOrFolder);

    struct Entry
    {
        juce::String key;
        SharedBank bank;
        int users = 0;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace fenwald
