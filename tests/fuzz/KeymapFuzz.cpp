// Fuzz target: the key map file reader and the note-name parser over
// arbitrary text.

#include "export/KeyswitchMapFile.h"

#include <cstdlib>
#include <string>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) maxKeyswitchMapBytes)
        return 0; // the processor refuses larger files before reading

    // As the processor reads a file: UTF-16 turned into UTF-8 first.
    const auto text = keyswitchMapTextFromBytes (reinterpret_cast<const char*> (data), size);
    const auto map = readKeyswitchMap (text, numParts);

    check (map.lead == -1 || (map.lead >= 1 && map.lead <= 240));
    check (map.length == -1 || (map.length >= 1 && map.length <= 240));
    for (const auto& k : map.keyswitches)
        check (k.part >= 0 && k.part < numOrchestralParts && k.technique >= 0 && k.technique < 5 && k.note >= -1 && k.note <= 127);
    for (const auto& p : map.percussion)
        check (p.drum >= 0 && p.drum < 12 && p.stroke >= 0 && p.stroke < 5 && p.note >= 0 && p.note <= 127);
    for (const auto& r : map.ranges)
        check (r.part >= 0 && r.part < numOrchestralParts && r.low >= -1 && r.low <= 127 && r.high >= -1 && r.high <= 127
               && (r.low < 0 || r.high < 0 || r.low <= r.high));
    for (const auto& e : map.errors)
        check (e.rfind ("linea ", 0) == 0);

    const int32_t note = parseNoteName (text.substr (0, 64));
    check (note >= -1 && note <= 127);
    return 0;
}
