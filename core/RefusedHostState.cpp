// A host state the reader refuses is still the user's work: the host is
// handed its bytes back, unchanged, until the project is changed in this
// instance, and a copy goes to the program's data folder, which the window
// names. Without this, the next save of the host's song (or of the
// standalone's settings) would write the default project over it.

#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "platform/FileAside.h"
#include "platform/ShellFolders.h"

juce::File MelvaneProcessor::refusedStatesFolder()
{
    return platform::shellFolder (platform::ShellFolder::localAppData)
        .getChildFile (productName)
        .getChildFile ("estados-rechazados");
}

juce::String MelvaneProcessor::chapterStateText()
{
    const StateLock lock (stateLock);
    return bookSession != nullptr ? bookSession->writeState().toXmlString() : juce::String();
}

void MelvaneProcessor::keepRefusedHostState (const void* data, size_t size, std::string refusal)
{
    juce::MemoryBlock bytes (data, size);

    // The copy on the disk, outside the state lock: a large state takes a while.
    juce::File kept;
    juce::String keptFailure;
    if (const auto written = platform::keepBytesInFolder (refusedStatesFolder(), "estado-", ".dat", bytes, kept); written.failed())
        keptFailure = written.getErrorMessage();

    {
        const StateLock lock (stateLock);
        projectReadFailure = refusal;
        refusedHostState.changesAtRefusal = projectChanges;
        refusedHostState.chapterAtRefusal = chapterStateText();
        refusedHostState.keptFile = kept;
        refusedHostState.bytes = std::move (bytes);
        unshownLoadNotice = {};
        unshownLoadNotice.refusal = std::move (refusal);
        if (kept != juce::File())
            unshownLoadNotice.keptAt.add (kept.getFullPathName());
        unshownLoadNotice.keptFailure = keptFailure;
        unshownLoadNotice.handedBack = true;
    }
    notifyContentChanged (projectRefused);
}

bool MelvaneProcessor::holdsRefusedHostState()
{
    const StateLock lock (stateLock);
    return ! refusedHostState.bytes.isEmpty();
}

void MelvaneProcessor::refusedHostStateKeptAside (const juce::File& aside)
{
    {
        const StateLock lock (stateLock);
        if (refusedHostState.bytes.isEmpty())
            return;
        unshownLoadNotice = {};
        unshownLoadNotice.refusal = projectReadFailure;
        unshownLoadNotice.keptAt.add (aside.getFullPathName());
        if (refusedHostState.keptFile != juce::File())
            unshownLoadNotice.keptAt.add (refusedHostState.keptFile.getFullPathName());
        refusedHostState = {};
    }
    notifyContentChanged (projectRefused);
}

void MelvaneProcessor::noteProjectChanged()
{
    const StateLock lock (stateLock);
    ++projectChanges;
}
