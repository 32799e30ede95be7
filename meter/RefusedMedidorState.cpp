// A host state the meter cannot read is still the user's work (a correction
// measured and sent in an earlier session): a copy goes to the program's
// data folder, which the window names, and the host is handed its bytes
// back, unchanged, while the meter holds nothing of the user's. Without
// this, the next save of the host's song would write the defaults over it.

#include "meter/MedidorProcessor.h"

#include "platform/FileAside.h"
#include "platform/ShellFolders.h"

namespace
{
    juce::File refusedStatesFolder()
    {
        return platform::shellFolder (platform::ShellFolder::localAppData)
            .getChildFile ("Quillmere")
            .getChildFile ("estados-rechazados");
    }
}

void MedidorProcessor::keepRefusedState (const void* data, size_t size)
{
    juce::MemoryBlock bytes (data, size);
    juce::File kept;
    const auto written = platform::keepBytesInFolder (refusedStatesFolder(), "estado-medidor-", ".dat", bytes, kept);

    // Fresh or holding the user's work is decided by what a save would write.
    juce::MemoryBlock own;
    writeOwnState (own);
    const std::scoped_lock lock (refusalLock);
    refusal = {};
    refusal.refused = true;
    refusal.kept = kept;
    if (written.failed())
        refusal.keptFailure = written.getErrorMessage();
    if (own == stateWhenMade)
        refusedBytes = std::move (bytes);
    else
        refusedBytes.reset();
}

MedidorProcessor::StateRefusal MedidorProcessor::getStateRefusal() const
{
    juce::MemoryBlock own;
    writeOwnState (own);
    const std::scoped_lock lock (refusalLock);
    auto told = refusal;
    told.handedBack = ! refusedBytes.isEmpty() && own == stateWhenMade;
    return told;
}
