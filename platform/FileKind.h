#pragma once

#include <juce_core/juce_core.h>

namespace platform
{

/** What a path names. Readers of outside files open only regular files and
    folders: a device, pipe or socket can block a read forever or never end. */
enum class FileKind
{
    missing,      ///< nothing there, or it cannot be examined
    regularFile,
    folder,
    other         ///< a device, pipe, socket or anything else that is not a plain file
};

/** The kind of what the path names, following symbolic links (a link to a
    device is a device). Any thread. */
FileKind fileKind (const juce::File& file);

/** Why a file that may be there cannot be read, in the system's words
    ("Permission denied": a folder on its way the user may not enter, a
    file of another user), or an empty string when it can be read or when
    nothing is there. Opens only a regular file, and only to see that it
    opens. Any thread. */
juce::String readProblem (const juce::File& file);

/** What makes a file or folder the same one whatever path reaches it (a
    symbolic link, a second hard link, "a/../b"): its device and inode, then
    its size and modification time in nanoseconds, so that a file rewritten
    in place is another. Empty when it cannot be examined. Any thread. */
juce::String fileIdentity (const juce::File& file);

} // namespace platform
