// The default-bank search of every engine a test builds looks only into empty
// temporary folders: no test finds a bank it did not give.

#include "sampler/BankFolders.h"
#include "tests/TestEnvironment.h"

namespace
{
    void isolateBankSearch()
    {
        const auto home = testing_support::isolatedRoot().getChildFile ("home");
        const auto isolated = testing_support::isolatedRoot().getChildFile ("bank-search");
        fenwald::BankSearchPlaces places;
        places.localAppData = home.getChildFile (".local/share");
        places.roamingAppData = home.getChildFile (".config");
        places.systemDataFolders = { isolated.getChildFile ("usr/local/share"), isolated.getChildFile ("usr/share") };
        places.moduleFile = isolated.getChildFile ("lib/quillmere.so");
        places.executableFile = isolated.getChildFile ("bin/quillmere_tests");
        places.workingFolder = isolated.getChildFile ("cwd");
        fenwald::setBankSearchPlacesOverride (places);
    }

    const testing_support::IsolationStep bankSearch (&isolateBankSearch);
}
