#include "engine/Scales.h"

#include "language/Translation.h"

namespace
{
    struct ScaleRow
    {
        const char* name;
        bool translated;
        std::initializer_list<int32_t> pitchClasses;
    };

    const ScaleRow scaleRows[numScales] = {
        { "Mayor",             true,  { 0, 2, 4, 5, 7, 9, 11 } },
        { "Menor natural",     true,  { 0, 2, 3, 5, 7, 8, 10 } },
        { "Menor armonica",    true,  { 0, 2, 3, 5, 7, 8, 11 } },
        { "Pentatonica mayor", true,  { 0, 2, 4, 7, 9 } },
        { "Pentatonica menor", true,  { 0, 3, 5, 7, 10 } },
        { "Dorico",            true,  { 0, 2, 3, 5, 7, 9, 10 } },
        { "Mixolidio",         true,  { 0, 2, 4, 5, 7, 9, 10 } },
        { "Lidio",             true,  { 0, 2, 4, 6, 7, 9, 11 } },
        { "Frigio",            true,  { 0, 1, 3, 5, 7, 8, 10 } },
        { "Menor melodica",    true,  { 0, 2, 3, 5, 7, 9, 11 } },
        { "Blues",             false, { 0, 3, 5, 6, 7, 10 } },
        { "Whole tone",        false, { 0, 2, 4, 6, 8, 10 } },
        { "Octatonica",        true,  { 0, 2, 3, 5, 6, 8, 9, 11 } },
    };
}

std::vector<juce::String> scaleNames()
{
    std::vector<juce::String> names;
    for (const auto& row : scaleRows)
        names.push_back (juce::String::fromUTF8 (row.translated ? translate (row.name) : row.name));
    return names;
}

std::vector<int32_t> scaleIntervals (int32_t scale)
{
    const auto& row = scaleRows[scale >= 0 && scale < numScales ? scale : 0];
    return row.pitchClasses;
}
