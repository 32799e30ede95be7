#include "sampler/SfzPaths.h"

#include "platform/FileKind.h"
#include "sampler/BankLimits.h"

#include <algorithm>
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

SfzSamplePaths::SfzSamplePaths (const juce::File& folder, const juce::File& bankRoot)
{
    const std::string root = bankRoot.getFullPathName().toStdString();
    rootPrefix = (! root.empty() && root.back() == '/') ? root : root + "/";
    const std::string start = folder.getFullPathName().toStdString();
    folderInside = start == root || start.compare (0, rootPrefix.size(), rootPrefix) == 0;
    std::vector<std::string_view> names;
    if (folderInside && start != root)
        folderInside = followNames (std::string_view (start).substr (rootPrefix.size()), names);
    for (const auto name : names)
        folderNames.emplace_back (name);
}

namespace
{
    int textOrder (const juce::String& a, const juce::String& b) noexcept
    {
        return a.getCharPointer() == b.getCharPointer() ? 0 : a.compare (b);
    }
}

bool SfzSamplePaths::TextOrder::operator() (const juce::String& a, const juce::String& b) const noexcept
{
    return textOrder (a, b) < 0;
}

bool SfzSamplePaths::TextOrder::operator() (const std::pair<juce::String, juce::String>& a,
                                            const std::pair<juce::String, juce::String>& b) const noexcept
{
    const int first = textOrder (a.first, b.first);
    return first != 0 ? first < 0 : textOrder (a.second, b.second) < 0;
}

const SfzSamplePaths::Prefix& SfzSamplePaths::prefixOf (const juce::String& defaultPath)
{
    if (auto found = prefixes.find (defaultPath); found != prefixes.end())
        return found->second;

    Prefix prefix;
    const std::string text = defaultPath.replaceCharacter ('\\', '/').toStdString();
    const size_t slash = text.rfind ('/');
    const std::string_view folders = slash == std::string::npos ? std::string_view() : std::string_view (text).substr (0, slash + 1);
    prefix.tail = slash == std::string::npos ? text : text.substr (slash + 1);

    std::vector<std::string_view> names (folderNames.begin(), folderNames.end());
    prefix.outside = ! folderInside || ! followNames (folders, names);
    if (! prefix.outside)
    {
        prefix.nameEnds.reserve (names.size());
        for (const auto name : names)
        {
            if (! prefix.names.empty())
                prefix.names += '/';
            prefix.names.append (name.data(), name.size());
            prefix.nameEnds.push_back (prefix.names.size());
        }
    }
    return prefixes.emplace (defaultPath, std::move (prefix)).first->second;
}

const SfzSamplePaths::SampleNames& SfzSamplePaths::namesOf (const juce::String& sample)
{
    if (auto found = samples.find (sample); found != samples.end())
        return found->second;

    SampleNames result;
    const std::string text = sample.replaceCharacter ('\\', '/').toStdString();
    const size_t slash = text.find ('/');
    result.lead = text.substr (0, slash);
    const std::string_view rest = slash == std::string::npos ? std::string_view() : std::string_view (text).substr (slash);

    std::vector<std::string_view> names;
    size_t at = 0;
    while (at < rest.size())
    {
        size_t end = rest.find ('/', at);
        if (end == std::string_view::npos)
            end = rest.size();
        const auto name = rest.substr (at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name != "..")
            names.push_back (name);
        else if (names.empty())
            ++result.climbs;
        else
            names.pop_back();
    }
    for (const auto name : names)
    {
        if (! result.rest.empty())
            result.rest += '/';
        result.rest.append (name.data(), name.size());
    }
    return samples.emplace (sample, std::move (result)).first->second;
}

SfzSamplePaths::Resolved SfzSamplePaths::join (const juce::String& defaultPath, const juce::String& sample)
{
    ++resolved;
    const Resolved outside { Outcome::outside, {} };
    const juce::String& first = defaultPath.isNotEmpty() ? defaultPath : sample;
    if (first.isEmpty() || first[0] == '/' || first[0] == '\\')
        return outside;

    const Prefix& prefix = prefixOf (defaultPath);
    if (prefix.outside)
        return outside;
    const SampleNames& names = namesOf (sample);

    // default_path's last name runs into the sample's first.
    size_t kept = prefix.nameEnds.size();
    const size_t mergedBytes = prefix.tail.size() + names.lead.size();
    bool merged = mergedBytes > 2;
    if (! merged)
    {
        const std::string name = prefix.tail + names.lead;
        if (name == "..")
        {
            if (kept == 0)
                return outside;
            --kept;
        }
        else
            merged = ! name.empty() && name != ".";
    }
    size_t climbs = names.climbs;
    if (merged && climbs > 0)
    {
        merged = false;
        --climbs;
    }
    if (climbs > kept)
        return outside;
    kept -= climbs;
    if (kept == 0 && ! merged && names.rest.empty())
        return outside; // the bank folder itself

    const size_t keptBytes = kept > 0 ? prefix.nameEnds[kept - 1] : 0;
    const size_t parts = (kept > 0 ? 1u : 0u) + (merged ? 1u : 0u) + (names.rest.empty() ? 0u : 1u);
    const size_t total = rootPrefix.size() + keptBytes + (merged ? mergedBytes : 0) + names.rest.size() + (parts - 1);
    if (total > sfzMaxPathBytes)
        return { Outcome::tooLong, {} };

    std::string joined = rootPrefix;
    joined.reserve (total);
    auto add = [&joined, this] (std::string_view part)
    {
        if (joined.size() > rootPrefix.size())
            joined += '/';
        joined.append (part.data(), part.size());
    };
    if (kept > 0)
        add (std::string_view (prefix.names).substr (0, keptBytes));
    if (merged)
        add (prefix.tail + names.lead);
    if (! names.rest.empty())
        add (names.rest);
    std::replace (joined.begin(), joined.end(), '\\', '/');

    auto held = paths.find (joined);
    if (held == paths.end())
        held = paths.emplace (joined, juce::String::fromUTF8 (joined.data(), (int) joined.size())).first;
    return { Outcome::inBank, held->second };
}

const SfzSamplePaths::Resolved& SfzSamplePaths::resolve (const juce::String& defaultPath, const juce::String& sample)
{
    if (lastResult != nullptr && defaultPath.getCharPointer() == lastDefaultPath.getCharPointer()
        && sample.getCharPointer() == lastSample.getCharPointer())
        return *lastResult;

    auto key = std::make_pair (defaultPath, sample);
    auto found = results.find (key);
    if (found == results.end())
        found = results.emplace (std::move (key), join (defaultPath, sample)).first;
    lastDefaultPath = defaultPath;
    lastSample = sample;
    lastResult = &found->second;
    return found->second;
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
