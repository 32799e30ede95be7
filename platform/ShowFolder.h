#pragma once

#include <juce_core/juce_core.h>

namespace platform
{

/** Shows a folder in the system file browser. On Linux this hands the folder
    to the desktop's opener (`xdg-open`, found on PATH) in a detached process
    that nobody waits for, so a browser that never returns cannot hang the
    caller. Returns false when no opener can be started (the caller tells the
    user); true only says the opener was launched. Message thread.

    opener names the program to run; tests give their own. */
bool showFolderInFileBrowser (const juce::File& folder, const juce::String& opener = "xdg-open");

/** The first executable file of that name in the PATH folders, or none; a
    name with a '/' is taken as a path. Any thread. */
juce::File findExecutableOnPath (const juce::String& name);

} // namespace platform
