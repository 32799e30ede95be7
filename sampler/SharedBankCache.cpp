#include "sampler/SharedBankCache.h"

#include <algorithm>

namespace fenwald
{

SharedBankCache& SharedBankCache::instance()
{
    static SharedBankCache cache;
    return cache;
}

juce::String SharedBankCache::keyOf (const juce::File& fileOrFolder)
{
    // A file replaced on disk is another bank.
    return fileOrFolder.getFullPathName() + "|" + juce::String (fileOrFolder.getSize()) + "|"
         + juce::String (fileOrFolder.getLastModificationTime().toMilliseconds());
}

SharedBank SharedBankCache::find (const juce::File& fileOrFolder)
{
    const auto key = keyOf (fileOrFolder);
    const std::lock_guard<std::mutex> guard (mutex);
    for (const auto& entry : entries)
        if (entry.key == key)
            return entry.bank;
    return {};
}

SharedBank SharedBankCache::add (const juce::File& fileOrFolder, SharedBank bank)
{
    const auto key = keyOf (fileOrFolder);
    const std::lock_guard<std::mutex> guard (mutex);
    for (const auto& entry : entries)
        if (entry.key == key)
            return entry.bank;
    entries.push_back ({ key, bank });
    return bank;
}

bool SharedBankCache::holds (const SharedBank& bank)
{
    const std::lock_guard<std::mutex> guard (mutex);
    return std::any_of (entries.begin(), entries.end(), [&bank] (const Entry& e) { return e.bank == bank; });
}

int SharedBankCache::releaseUnused()
{
    std::vector<SharedBank> unused; // freed after the lock is let go
    {
        const std::lock_guard<std::mutex> guard (mutex);
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->bank.use_count() <= 1)
            {
                unused.push_back (std::move (it->bank));
                it = entries.erase (it);
            }
            else
            {
                ++it;
            }
        }
        return (int) entries.size();
    }
}

} // namespace fenwald
