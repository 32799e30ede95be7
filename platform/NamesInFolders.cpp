#include "platform/NamesInFolders.h"

namespace platform
{

juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    // Taken as it is: the File constructor would read the "~" again and fold "..".
    if (name.startsWithChar ('/'))
        return juce::File::createFileWithoutCheckingPath (name);
    const auto path = folder.getFullPathName();
    return juce::File::createFileWithoutCheckingPath ((path == "/" ? juce::String() : path) + "/" + name);
}

juce::File fileBeside (const juce::File& file, const juce::String& name)
{
    return fileInFolder (file.getParentDirectory(), name);
}

} // namespace platform
