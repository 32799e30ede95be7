#include "sampler/SfzPaths.h"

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

} // namespace fenwald
