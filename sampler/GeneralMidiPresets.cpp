#include "sampler/GeneralMidiPresets.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace fenwald
{
namespace
{
    constexpr int kitBank = 128;

    /** An instrument number and the bank and program it plays. */
    struct Choice
    {
        int instrument, bank, program;
    };

    // The instruments the shipped FluidR3_GM map names, by General MIDI
    // number: 5, 7 and 9 (inner strings) keep their section, 12, 13 and 39
    // are string ensembles, 36 the standard drum kit.
    constexpr Choice globalChoices[] = {
        { 0, 0, 0 },   // Acoustic Grand Piano
        { 1, 0, 46 },  // Orchestral Harp
        { 2, 0, 40 },  { 4, 0, 40 },  { 5, 0, 40 },  // Violin
        { 6, 0, 41 },  { 7, 0, 41 },                 // Viola
        { 8, 0, 42 },  { 9, 0, 42 },                 // Cello
        { 10, 0, 43 },                               // Contrabass
        { 12, 0, 48 },                               // String Ensemble 1
        { 13, 0, 49 }, { 39, 0, 49 },                // String Ensemble 2 (slow)
        { 15, 0, 73 }, { 26, 0, 73 },                // Flute
        { 16, 0, 68 }, { 17, 0, 68 },                // Oboe
        { 18, 0, 72 },                               // Piccolo
        { 19, 0, 69 },                               // English Horn
        { 20, 0, 71 }, { 21, 0, 71 }, { 22, 0, 71 }, // Clarinet
        { 23, 0, 70 }, { 24, 0, 70 }, { 25, 0, 70 }, // Bassoon
        { 27, 0, 56 }, { 28, 0, 56 },                // Trumpet
        { 29, 0, 60 }, { 30, 0, 60 },                // French Horn
        { 31, 0, 57 }, { 32, 0, 57 },                // Trombone
        { 34, 0, 58 },                               // Tuba
        { 35, 0, 19 },                               // Church Organ
        { 36, kitBank, 0 },                          // Standard kit
        { 38, 0, 47 }, { 40, 0, 47 },                // Timpani
        { 42, 0, 8 },                                // Celesta
    };

    /** Parts that share a number with another instrument, and the concert
        percussion that plays the orchestral kit. */
    struct PartChoice
    {
        int part, instrument, bank, program;
    };

    constexpr PartChoice partChoices[] = {
        { 7, 40, 0, 58 },  // the tuba given the timpani's number: Tuba
        { 23, 35, 0, 52 }, // the choir shares the organ's number: Choir Aahs
        { 24, 36, kitBank, 48 }, { 25, 36, kitBank, 48 }, { 32, 36, kitBank, 48 },
        { 33, 36, kitBank, 48 }, { 34, 36, kitBank, 48 }, { 35, 36, kitBank, 48 }, // Orchestra kit
    };

    /** The first preset of a bank and program in file order, -1 when none. */
    int presetOf (const std::vector<PresetInfo>& presets, int bank, int program)
    {
        const auto it = std::find_if (presets.begin(), presets.end(),
                                      [&] (const PresetInfo& p) { return p.bank == bank && p.program == program; });
        return it == presets.end() ? -1 : (int) std::distance (presets.begin(), it);
    }

    /** A melodic program's preset; a kit's, else the standard kit's, else
        the first kit of the bank. -1 when there is none. */
    int presetFor (const std::vector<PresetInfo>& presets, int bank, int program)
    {
        if (const int exact = presetOf (presets, bank, program); exact >= 0 || bank != kitBank)
            return exact;
        if (const int standard = presetOf (presets, kitBank, 0); standard >= 0)
            return standard;
        const auto it = std::find_if (presets.begin(), presets.end(), [] (const PresetInfo& p) { return p.bank == kitBank; });
        return it == presets.end() ? -1 : (int) std::distance (presets.begin(), it);
    }
}

bool carriesGeneralMidiNumbers (const std::vector<PresetInfo>& presets)
{
    const auto held = [&] (int bank, int program) { return bank == kitBank || presetOf (presets, bank, program) >= 0; };
    return std::all_of (std::begin (globalChoices), std::end (globalChoices), [&] (const Choice& c) { return held (c.bank, c.program); })
        && std::all_of (std::begin (partChoices), std::end (partChoices), [&] (const PartChoice& c) { return held (c.bank, c.program); });
}

BankMap generalMidiBankMap (const std::vector<PresetInfo>& presets)
{
    BankMap map;
    if (! carriesGeneralMidiNumbers (presets))
        return map;

    for (const auto& c : globalChoices)
        if (const int preset = presetFor (presets, c.bank, c.program); preset >= 0)
            map.instrumentMap[c.instrument] = preset;
    for (const auto& c : partChoices)
        if (const int preset = presetFor (presets, c.bank, c.program); preset >= 0)
            map.partInstrumentMap[std::to_string (c.part) + ":" + std::to_string (c.instrument)] = preset;

    map.loaded = true;
    map.rule = PresetRule::generalMidi;
    return map;
}

} // namespace fenwald
