#include "sampler/SfzPaths.h"

namespace fenwald
{
namespace
{
    /** Splits at "/" into names, skipping empty names and ".", following
        ".." (false when it would climb above the first name). */
    bool followNames (const juce::String& path, juce::StringArray& names)
    {
        auto p = path.getCharPointer();
        while (! p.isEmpty())
        {
            const auto start = p;
            while (! p.isEmpty() && *p != '/')
                ++p;
            const juce::String name (start, p);
            if (! p.isEmpty())
                ++p; // past "/"

            if (name.isEmpty() || name == ".")
                continue;
            if (name == "..")
            {
                if (names.isEmpty())
                    return false;
                names.remove (names.size() - 1);
                continue;
            }
            names.add (name);
        }
        return true;
    }
}

juce::File sfzPathInBank (const juce::File& folder, const juce::String& path, const juce::File& bankRoot)
{
    const juce::String relative = path.replaceCharacter ('\\', '/');
    if (relative.isEmpty() || relative.startsWithChar ('/'))
        return {};

    // Built as text and joined once: juce::File would take a leading "~" of
    // a name as the home folder, and its own ".." handling, like appending
    // name by name, costs the whole path per name.
    const juce::String root = bankRoot.getFullPathName();
    const juce::String rootPrefix = root.endsWithChar ('/') ? root : root + "/";
    const juce::String start = folder.getFullPathName();
    if (start != root && ! start.startsWith (rootPrefix))
        return {};

    juce::StringArray names;
    if (start != root && ! followNames (start.substring (rootPrefix.length()), names))
        return {};
    if (! followNames (relative, names) || names.isEmpty())
        return {}; // above the bank folder, or the bank folder itself

    return juce::File::createFileWithoutCheckingPath (rootPrefix + names.joinIntoString ("/"));
}

} // namespace fenwald
