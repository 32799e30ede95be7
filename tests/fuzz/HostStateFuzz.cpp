// Fuzz target: the state block a host hands to setStateInformation. Inputs
// that name a bank ("banco") are passed over: a document naming a folder
// would make every input a bank load, and the bank readers have their own
// targets.

#include "tests/fuzz/ProjectInvariants.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const char bank[] = "banco";
    for (size_t i = 0; i + 5 <= size; ++i)
        if (std::memcmp (data + i, bank, 5) == 0)
            return 0;

    fuzzing::checkRead ([data, size] (MelvaneProcessor& p)
    {
        p.setStateInformation (data, static_cast<int> (size));
    });
    return 0;
}
