#pragma once

#include <juce_core/juce_core.h>

namespace fenwald
{

/** The .sfz files of a folder bank: those at the folder's top and in its
    sub-folders down to sfzMaxFolderDepth levels, without following links to
    folders. The walk visits at most sfzMaxFolderEntries directory entries:
    a folder that holds more (the root, a home folder) is no sound bank, and
    the result is then false with files empty, as it is for a folder without
    any .sfz within the depth. When entriesVisited is given it receives the
    number of directory entries the walk looked at. [message thread] */
bool findBankSfzFiles (const juce::File& folder, juce::Array<juce::File>& files,
                       int64_t* entriesVisited = nullptr);

/** A folder that findBankSfzFiles accepts: it holds an .sfz file within the
    depth, and the walk stays within its cap. [message thread] */
bool isSfzBankFolder (const juce::File& folder);

} // namespace fenwald
