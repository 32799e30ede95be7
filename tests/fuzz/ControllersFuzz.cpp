// Fuzz target: the controller list text ("data") of the project document.
// Events are appended after what the lane held, one per whole 5-byte record,
// within the record's ranges, and encode back to the same text.

#include "core/ProjectEncodings.h"
#include "textguard/TextGuard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto check = [] (bool condition) { if (! condition) std::abort(); };
    const auto* text = reinterpret_cast<const char*> (data);
    if (! textguard::isValidUtf8 (text, size))
        return 0;

    const ControllerEvent first { 5, 1, 2, 7 };
    std::vector<ControllerEvent> lane { first };
    decodeControllerList (juce::String::fromUTF8 (text, static_cast<int> (size)), lane, 7);
    check (! lane.empty() && lane.front() == first);

    const std::vector<ControllerEvent> added (lane.begin() + 1, lane.end());
    for (const auto& e : added)
        check (e.part == 7 && e.tick >= 0 && e.tick <= 0xFFFFFF && e.type >= 0 && e.type <= 255 && e.value >= 0 && e.value <= 255);

    std::vector<ControllerEvent> again;
    decodeControllerList (encodeControllerList (added), again, 7);
    check (again == added);
    return 0;
}
