// Fuzz target: the state block a host hands to setStateInformation. Inputs
// that name a bank ("banco") are passed over: a document naming a folder
// would make every input a bank load, and the bank readers have their own
// targets.

#include "tests/fuzz/ProjectInvariants.h"

#include "platform/ShellFolders.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const char bank[] = "banco";
    for (size_t i = 0; i + 5 <= size; ++i)
        if (std::memcmp (data + i, bank, 5) == 0)
            return 0;

    // A refused state is copied to the data folder: a folder of the run's
    // own, emptied after each input, so that a long run fills no disk.
    static const auto dataFolder = []
    {
        auto folder = juce::File::createTempFile ("quillmere-fuzz-data");
        folder.createDirectory();
        platform::setShellFolderOverride (platform::ShellFolder::localAppData, folder);
        return folder;
    }();
    (void) dataFolder;

    fuzzing::checkRead ([data, size] (MelvaneProcessor& p)
    {
        p.setStateInformation (data, static_cast<int> (size));
    });
    MelvaneProcessor::refusedStatesFolder().deleteRecursively();
    return 0;
}
