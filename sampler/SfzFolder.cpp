#include "sampler/SfzFolder.h"

#include "platform/FileKind.h"
#include "sampler/BankLimits.h"

#include <vector>

namespace fenwald
{

bool findBankSfzFiles (const juce::File& folder, juce::Array<juce::File>& files, int64_t* entriesVisited)
{
    int64_t entries = 0;
    const auto report = [&] (bool found)
    {
        if (entriesVisited != nullptr)
            *entriesVisited = entries;
        return found;
    };
    files.clear();
    if (platform::fileKind (folder) != platform::FileKind::folder)
        return report (false);

    // Breadth first, one level at a time, so that a huge tree is refused as
    // soon as the cap is reached, wherever its .sfz files are.
    std::vector<juce::File> level { folder }, next;
    for (int depth = 0; depth <= sfzMaxFolderDepth && ! level.empty(); ++depth)
    {
        next.clear();
        for (const auto& current : level)
            for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*",
                                                                    juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            {
                if (++entries > sfzMaxFolderEntries)
                {
                    files.clear();
                    return report (false);
                }
                const auto file = entry.getFile();
                if (entry.isDirectory())
                {
                    if (! file.isSymbolicLink())
                        next.push_back (file);
                }
                else if (file.hasFileExtension ("sfz"))
                {
                    files.add (file);
                }
            }
        level.swap (next);
    }
    return report (! files.isEmpty());
}

bool isSfzBankFolder (const juce::File& folder)
{
    juce::Array<juce::File> files;
    return findBankSfzFiles (folder, files);
}

} // namespace fenwald
