#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fenwald
{

/** The file an SFZ sample or #include path names, read literally: "\" and
    "/" separate names, "." and empty names are skipped and ".." goes up one
    folder, all relative to folder (the .sfz file's own). A name is never
    expanded: "~" or "~user" is a folder of that name, not a home folder.
    An empty File when the path is empty or absolute (starts with a
    separator), or when the result leaves bankRoot, the bank folder the user
    chose: a bank reads only its own files. Message thread (the bank
    reader); no file is touched. */
juce::File sfzPathInBank (const juce::File& folder, const juce::String& path, const juce::File& bankRoot);

/** True when file lies inside folder (at any depth), compared as text in
    one pass: juce::File::isAChildOf walks up a parent at a time, copying
    the path each step, which a path of many thousand names makes slow. */
bool isInsideFolder (const juce::File& file, const juce::File& folder);

/** Folder listings kept while one bank's samples are looked up, so that a
    library whose every sample path is spelt in another case lists each
    folder once. Keyed by the folder's full path. */
using SfzFolderListings = std::map<juce::String, juce::StringArray>;

/** The file that a sample path inside bankRoot names when its names are
    compared ignoring case, for libraries made on systems that ignore case
    ("Samples/a.wav" finding "samples/A.WAV"). Name by name from bankRoot: a
    name that exists as written is taken; otherwise the one entry of that
    folder equal to it ignoring case; none or several such entries (an
    ambiguous spelling) give an empty File, and so does a file outside
    bankRoot. Reads folders; message thread or the preset reader. */
juce::File sfzFileIgnoringCase (const juce::File& file, const juce::File& bankRoot, SfzFolderListings& listings);

/** The sample paths of one .sfz file, each the file sfzPathInBank names for
    default_path + sample, worked out once per distinct pair and shared by
    every region that names it (one juce::String buffer), so that a long
    default_path or group sample inherited by thousands of regions costs its
    length once rather than once per region. default_path's folders are
    followed once per distinct default_path, the sample's names once per
    distinct sample; a pair then costs the length of its result. A result
    longer than sfzMaxPathBytes is refused without being built. Message
    thread (the bank reader); no file is touched. */
class SfzSamplePaths
{
public:
    SfzSamplePaths (const juce::File& folder, const juce::File& bankRoot);

    enum class Outcome
    {
        inBank,    ///< path holds the full path, "/" separators
        outside,   ///< absolute, above bankRoot, or bankRoot itself
        tooLong    ///< longer than sfzMaxPathBytes
    };

    struct Resolved
    {
        Outcome outcome = Outcome::outside;
        juce::String path;
    };

    /** The sample file of default_path + sample; the reference stays valid
        as long as this object. */
    const Resolved& resolve (const juce::String& defaultPath, const juce::String& sample);

    /** Distinct pairs resolved so far. */
    int64_t resolutions() const noexcept { return resolved; }

private:
    /** default_path up to its last "/" followed from the .sfz file's folder:
        the names as one text below bankRoot, where each name ends, and the
        rest of default_path, which runs into the sample's first name. */
    struct Prefix
    {
        bool outside = false;
        std::string names;
        std::vector<size_t> nameEnds;
        std::string tail;
    };

    /** A sample up to its first "/" (it runs on from default_path's tail),
        then the rest followed on its own: how many names it climbs above
        its start, and the names that remain, joined. */
    struct SampleNames
    {
        std::string lead;
        size_t climbs = 0;
        std::string rest;
    };

    const Prefix& prefixOf (const juce::String& defaultPath);
    const SampleNames& namesOf (const juce::String& sample);
    Resolved join (const juce::String& defaultPath, const juce::String& sample);

    std::string rootPrefix;
    bool folderInside = false;
    std::vector<std::string> folderNames;

    /** Orders strings by their text, but tells the same buffer equal at
        once: juce::String's own "<" reads both texts to the end however
        often it meets them, and an inherited value is met once per region. */
    struct TextOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept;
        bool operator() (const std::pair<juce::String, juce::String>& a,
                         const std::pair<juce::String, juce::String>& b) const noexcept;
    };

    std::map<juce::String, Prefix, TextOrder> prefixes;
    std::map<juce::String, SampleNames, TextOrder> samples;
    std::map<std::pair<juce::String, juce::String>, Resolved, TextOrder> results;
    std::unordered_map<std::string, juce::String> paths;
    /** The last pair asked for: a group's regions ask for the same one
        (the same buffers, held here so that their addresses stay theirs)
        over and over. */
    juce::String lastDefaultPath, lastSample;
    const Resolved* lastResult = nullptr;
    int64_t resolved = 0;
};

} // namespace fenwald
