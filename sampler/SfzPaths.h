#pragma once

#include <juce_core/juce_core.h>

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

} // namespace fenwald
