#include "sampler/SfzPaths.h"

#include <vector>

namespace fenwald
{

juce::File sfzPathInBank (const juce::File& folder, const juce::String& path, const juce::File& bankRoot)
{
    const juce::String relative = path.replaceCharacter ('\\', '/');
    if (relative.isEmpty() || relative.startsWithChar ('/'))
        return {};

    // Built as text: juce::File would take a leading "~" of a name as the
    // home folder, and its own ".." handling walks the whole path per step.
    const juce::String root = bankRoot.getFullPathName();
    const juce::String rootPrefix = root.endsWithChar ('/') ? root : root + "/";
    juce::String result = folder.getFullPathName();
    if (result != root && ! result.startsWith (rootPrefix))
        return {};

    auto p = relative.getCharPointer();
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
            if (result == root)
                return {}; // above the bank folder
            result = result.upToLastOccurrenceOf ("/", false, false);
            if (result.length() < root.length())
                result = root;
            continue;
        }
        if (! result.endsWithChar ('/'))
            result << "/";
        result << name;
    }

    if (result == root)
        return {}; // the bank folder itself is no file
    return juce::File::createFileWithoutCheckingPath (result);
}

} // namespace fenwald
