// Fuzz target: the structure text ("formEdit") of the project document.
// Every section read lies in its ranges, and the text written from the form
// reads back as the same form.

#include "core/ProjectEncodings.h"
#include "textguard/TextGuard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto check = [] (bool condition) { if (! condition) std::abort(); };
    const auto* text = reinterpret_cast<const char*> (data);
    if (! textguard::isValidUtf8 (text, size))
        return 0;

    const Form form = formFromText (juce::String::fromUTF8 (text, static_cast<int> (size)));
    for (const auto& s : form.sections)
        check (s.bars >= 1 && s.bars <= 64 && s.keyOffset >= -12 && s.keyOffset <= 12 && s.dynamicLevel >= 0
               && s.dynamicLevel <= 2 && s.energy >= 0 && s.energy <= 6 && s.tempo >= 0 && s.tempo <= 240
               && s.timeNumerator >= 0 && s.timeNumerator <= 32 && s.timeDenominator >= 0 && s.timeDenominator <= 32
               && s.modeChange >= 0 && s.modeChange <= 2);

    const Form again = formFromText (formToText (form));
    check (again.sections.size() == form.sections.size());
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& a = form.sections[i];
        const auto& b = again.sections[i];
        check (a.bars == b.bars && a.keyOffset == b.keyOffset && a.dynamicLevel == b.dynamicLevel && a.soloPart == b.soloPart
               && a.energy == b.energy && a.tempo == b.tempo && a.timeNumerator == b.timeNumerator
               && a.timeDenominator == b.timeDenominator && a.modeChange == b.modeChange);
    }
    return 0;
}
