#include "sampler/SfzPaths.h"

#include "platform/FileKind.h"
#include "sampler/BankLimits.h"

#include <string>
#include <string_view>
#include <vector>

namespace fenwald
{
namespace
{
    /** Splits at "/" into names, skipping empty names and ".", following
        ".." (false when it would climb above the first name). The names
        point into path, which must outlive them. */
    bool followNames (std::string_view path, std::vector<std::string_view>& names)
    {
        size_t at = 0;
        while (at < path.size())
        {
            size_t end = path.find ('/', at);
            if (end == std::string_view::npos)
                end = path.size();
            const auto name = path.substr (at, end - at);
            at = end + 1;

            if (name.empty() || name == ".")
                continue;
            if (name == "..")
            {
                if (names.empty())
                    return false;
                names.pop_back();
                continue;
            }
            names.push_back (name);
        }
        return true;
    }
}

juce::File sfzPathInBank (const juce::File& folder, const juce::String& path, const juce::File& bankRoot)
{
    const std::string relative = path.replaceCharacter ('\\', '/').toStdString();
    if (relative.empty() || relative.front() == '/')
        return {};

    // Built as text and joined once: juce::File would take a leading "~" of
    // a name as the home folder, and its own ".." handling, like appending
    // name by name, costs the whole path per name.
    const std::string root = bankRoot.getFullPathName().toStdString();
    const std::string rootPrefix = (! root.empty() && root.back() == '/') ? root : root + "/";
    const std::string start = folder.getFullPathName().toStdString();
    if (start != root && start.compare (0, rootPrefix.size(), rootPrefix) != 0)
        return {};

    std::vector<std::string_view> names;
    if (start != root && ! followNames (std::string_view (start).substr (rootPrefix.size()), names))
        return {};
    if (! followNames (relative, names) || names.empty())
        return {}; // above the bank folder, or the bank folder itself

    std::string joined = rootPrefix;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            joined += '/';
        joined.append (names[i].data(), names[i].size());
    }
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (joined.data(), (int) joined.size()));
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    const auto& path = file.getFullPathName();
    auto prefix = folder.getFullPathName();
    if (prefix.isEmpty())
        return false;
    if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix << juce::File::getSeparatorChar();
    return path.length() > prefix.length() && path.startsWith (prefix);
}

juce::File sfzFileIgnoringCase (const juce::File& file, const juce::File& bankRoot, SfzFolderListings& listings)
{
    if (bankRoot == juce::File() || ! isInsideFolder (file, bankRoot))
        return {};
    const auto names = juce::StringArray::fromTokens (file.getRelativePathFrom (bankRoot).replaceCharacter ('\\', '/'), "/", {});

    // Joined as text: juce::File would take a name starting with "~" as a home folder.
    const auto child = [] (const juce::File& folder, const juce::String& name)
    { return juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/" + name); };

    auto current = bankRoot;
    for (const auto& name : names)
    {
        if (name.isEmpty() || name == "." || name == "..")
            return {};
        if (const auto exact = child (current, name); platform::fileKind (exact) != platform::FileKind::missing)
        {
            current = exact;
            continue;
        }

        auto listed = listings.find (current.getFullPathName());
        if (listed == listings.end())
        {
            // A folder past the bank walk's own cap is no sample folder.
            juce::StringArray entries;
            for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*", juce::File::findFilesAndDirectories))
            {
                if (entries.size() >= (int) sfzMaxFolderEntries)
                    break;
                entries.add (entry.getFile().getFileName());
            }
            listed = listings.emplace (current.getFullPathName(), std::move (entries)).first;
        }

        juce::String match;
        int matches = 0;
        for (const auto& entry : listed->second)
            if (entry.equalsIgnoreCase (name) && ++matches == 1)
                match = entry;
        if (matches != 1)
            return {};
        current = child (current, match);
    }
    return current;
}

} // namespace fenwald
