#include "sampler/SharedBankCache.h"

#include "platform/FileKind.h"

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
    // The file itself, not the path that names it; a file replaced on disk
    // is another bank. Something that cannot be examined is keyed by its
    // path, which no examined file's key can equal.
    const auto identity = platform::fileIdentity (fileOrFolder);
    if (identity.isNotEmpty())
        return identity;
    return "path|" + fileOrFolder.getFullPathName();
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
    entries.push_back ({ key, bank, 0 });
    return bank;
}

bool SharedBankCache::holds (const SharedBank& bank)
{
    const std::lock_guard<std::mutex> guard (mutex);
    return std::any_of (entries.begin(), entries.end(), [&bank] (const Entry& e) { return e.bank == bank; });
}

void SharedBankCache::use (const SharedBank& bank)
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto& entry : entries)
        if (entry.bank == bank)
            ++entry.users;
}

void SharedBankCache::stopUsing (const SharedBank& bank)
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto& entry : entries)
        if (entry.bank == bank && entry.users > 0)
            --entry.users;
}

int SharedBankCache::releaseUnused()
{
    std::vector<SharedBank> unused; // freed after the lock is let go
    int waiting = 0;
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
                waiting += it->users == 0 ? 1 : 0;
                ++it;
            }
        }
    }
    return waiting;
}

int SharedBankCache::size()
{
    const std::lock_guard<std::mutex> guard (mutex);
    return (int) entries.size();
}

} // namespace fenwald
