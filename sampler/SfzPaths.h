#pragma once

#include <juce_core/juce_core.h>

#include <map>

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

} // namespace fenwald
