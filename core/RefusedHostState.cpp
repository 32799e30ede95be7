// A host state the reader refuses is still the user's work: a copy goes to
// the program's data folder, which the window names, and the project stays
// as it was. Where the instance held nothing of the user's when it came (a
// DAW opening a song makes a fresh instance and hands it the song's state),
// the host is handed its bytes back, unchanged, until the user changes
// anything a save would write. Without this, the next save of the host's
// song (or of the standalone's settings) would write the default project
// over it; and with the hand-back going on past a change, the change would
// be lost instead.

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

namespace
{
    /** The document less what a save writes that is not the user's work:
        - the window's size and shown tab: the host sizes the window, the
          window turns to the tab that tells a refusal, a small screen fits it;
        - the learned style, shared by every instance of the process;
        - the parts' display names, in the interface language of the moment;
        - the bank and the presets it gives the parts (their numbers and
          names): the default bank arrives in the background after the
          instance is made. The instruments the parts stand for stay; the
          user's own bank or preset choice counts as a change of its own
          (noteProjectChanged, an undo step). */
    juce::ValueTree withoutWhatIsNotTheUsers (juce::ValueTree project)
    {
        project.removeProperty ("adaptive", nullptr);
        project.removeProperty ("banco", nullptr);
        auto window = project.getChildWithName ("Ventana");
        for (const char* name : { "pestana", "ancho", "alto" })
            window.removeProperty (name, nullptr);
        for (auto part : project)
            if (part.hasType ("Part"))
                for (const char* name : { "name", "preset", "morphB", "presetName", "morphName" })
                    part.removeProperty (name, nullptr);
        return project;
    }
}

juce::ValueTree MelvaneProcessor::usersProject()
{
    return withoutWhatIsNotTheUsers (createProjectXml());
}

bool MelvaneProcessor::handsBackRefusedState()
{
    if (refusedHostState.bytes.isEmpty())
        return false;
    if (projectChanges == refusedHostState.changesAtRefusal
        && usersProject().isEquivalentTo (refusedHostState.usersProjectAtRefusal))
        return true;
    refusedHostState = {}; // its copy on the disk stays
    return false;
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
        // Only an instance that holds nothing of the user's hands the bytes
        // back: any other keeps what it holds, and that is what is saved.
        auto project = usersProject();
        const bool holdsNothingOfTheUsers = projectChanges == 0 && project.isEquivalentTo (usersProjectWhenMade);
        refusedHostState = {};
        if (holdsNothingOfTheUsers)
        {
            refusedHostState.changesAtRefusal = projectChanges;
            refusedHostState.usersProjectAtRefusal = std::move (project);
            refusedHostState.keptFile = kept;
            refusedHostState.bytes = std::move (bytes);
        }
        unshownLoadNotice = {};
        unshownLoadNotice.refusal = std::move (refusal);
        if (kept != juce::File())
            unshownLoadNotice.keptAt.add (kept.getFullPathName());
        unshownLoadNotice.keptFailure = keptFailure;
        unshownLoadNotice.handedBack = holdsNothingOfTheUsers;
        unshownLoadNotice.openWorkKept = ! holdsNothingOfTheUsers;
    }
    notifyContentChanged (projectRefused);
}

bool MelvaneProcessor::holdsRefusedHostState()
{
    const StateLock lock (stateLock);
    return handsBackRefusedState();
}

void MelvaneProcessor::refusedHostStateKeptAside (const juce::File& aside)
{
    {
        const StateLock lock (stateLock);
        if (! handsBackRefusedState())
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
