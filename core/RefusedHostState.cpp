// A host state the reader refuses is still the user's work: the host is
// handed its bytes back, unchanged, until the project is changed in this
// instance, and a copy goes to the program's data folder, which the window
// names. Without this, the next save of the host's song (or of the
// standalone's settings) would write the default project over it.

#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "platform/AtomicFile.h"
#include "platform/FileAside.h"
#include "platform/FileKind.h"
#include "platform/ShellFolders.h"

#include <cerrno>
#include <cstring>

namespace
{
    /** A file of the folder that already holds exactly these bytes: a host
        hands the same refused state at every opening of its song, and one
        copy of it is enough. */
    juce::File copyWithSameBytes (const juce::File& folder, const juce::MemoryBlock& bytes)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "estado-*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (platform::fileKind (file) != platform::FileKind::regularFile
                || file.getSize() != static_cast<juce::int64> (bytes.getSize()))
                continue;
            juce::MemoryBlock held;
            if (file.loadFileAsData (held) && held == bytes)
                return file;
        }
        return {};
    }
}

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
    const auto folder = refusedStatesFolder();
    juce::File kept;
    juce::String keptFailure;
    auto written = folder.createDirectory();
    if (written.wasOk())
    {
        kept = copyWithSameBytes (folder, bytes);
        if (kept == juce::File())
        {
            kept = platform::freeStampedFile (folder, "estado-", ".dat");
            written = kept != juce::File() ? platform::writeFileAtomicallyChecked (kept, bytes.getData(), bytes.getSize())
                                           : juce::Result::fail (juce::String::fromUTF8 (std::strerror (EEXIST)));
        }
    }
    if (written.failed())
    {
        keptFailure = platform::describeWriteFailure (kept != juce::File() ? kept : folder, written);
        kept = juce::File();
    }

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

void MelvaneProcessor::unreadStateContainer (std::string refusal, const juce::File& aside, const juce::String& keptFailure)
{
    {
        const StateLock lock (stateLock);
        projectReadFailure = refusal;
        unshownLoadNotice = {};
        unshownLoadNotice.refusal = std::move (refusal);
        if (aside != juce::File())
            unshownLoadNotice.keptAt.add (aside.getFullPathName());
        unshownLoadNotice.keptFailure = keptFailure;
    }
    notifyContentChanged (projectRefused);
}

void MelvaneProcessor::noteProjectChanged()
{
    const StateLock lock (stateLock);
    ++projectChanges;
}
