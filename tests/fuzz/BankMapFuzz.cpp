// Fuzz target: the bank map "mapa.json". A map either is not used (every
// instrument number stays itself; a map that does not parse is marked
// refused) or gives, for every part and instrument, the index of a preset of
// the bank. Runs take inputs up to the 4 MB cap (bankmap.options).

#include "sampler/BankMap.h"
#include "textguard/TextGuard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto check = [] (bool condition) { if (! condition) std::abort(); };
    const auto* text = reinterpret_cast<const char*> (data);
    if (! textguard::isValidUtf8 (text, size))
        return 0;

    static const juce::StringArray presets { "Piano", "Strings", "Horn", "Flute", "0:15", "" };
    const auto map = fenwald::parseBankMap (text, size, presets);
    check (! (map.refused && map.loaded));
    for (int part = 0; part < 36; part += 7)
        for (const int instrument : { -1, 0, 1, 15, 36, 127, 1000000 })
        {
            const int preset = map.presetForInstrument (part, instrument);
            if (! map.loaded || instrument < 0)
                check (preset == instrument);
            else
                check (preset >= 0 && preset < presets.size());
        }
    return 0;
}
