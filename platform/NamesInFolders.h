#pragma once

#include <juce_core/juce_core.h>

// A name the user types, or any file name the program was given, joined to a
// folder as the system reads the pair. JUCE's File::getChildFile and
// getSiblingFile read a name that starts with "~" as a home folder ("~" the
// user's, "~name" that user's, when one exists) and fold "..": "~borrador" in
// a folder would then be a relative path that names nothing, and "~root" the
// folder /root.

namespace platform
{

/** The file that name names in folder, joined as text: a leading "~" is part
    of the name, and "..", "." and links are left to the system. A name that
    starts with "/" is a whole path of its own, as the system reads it.
    Any thread. */
juce::File fileInFolder (const juce::File& folder, const juce::String& name);

/** fileInFolder in the file's own folder: another name beside it. */
juce::File fileBeside (const juce::File& file, const juce::String& name);

} // namespace platform
