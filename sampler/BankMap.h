#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <string>

// Each part's default instrument number and the optional bank map
// "mapa.json" that translates instrument numbers into the presets of one bank.

namespace fenwald
{

/** The default instrument number of each part. Without a bank map an
    instrument number is a preset index; with the default SoundFont these are
    its preset positions. */
inline constexpr std::array<int, 36> defaultInstrument {
    15, 17, 21, 24, 30, 28, 32, 34,     // parts 0..7
    40, 1, 0, 2, 4, 6, 8, 10,           // parts 8..15
    1, 25, 19, 18, 22, 42, 35, 35,      // parts 16..23
    36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36 // percussion parts 24..35
};

/** What turns the parts' instrument numbers into presets of a bank. */
enum class PresetRule
{
    position,       ///< the instrument number is the preset's position in the bank
    bankMap,        ///< the bank's "mapa.json"
    generalMidi     ///< the General MIDI program of each instrument (see GeneralMidiPresets.h)
};

/** The bank map of one bank, with the preset names already turned into
    preset indices of that bank. */
struct BankMap
{
    bool loaded = false;                            ///< "instrumentos" gave at least one entry
    PresetRule rule = PresetRule::position;         ///< which rule the entries come from (position when not loaded)
    bool refused = false;                           ///< a "mapa.json" was there but could not be read
    std::map<int, int> instrumentMap;               ///< instrument number -> preset index
    std::map<std::string, int> partInstrumentMap;   ///< "part:instrument" -> preset index

    /** The preset for a part's instrument: the instrument number itself
        without a usable map (or for a negative instrument), else the per-part
        entry, else the global entry, else 0. The caller clamps the result to
        the bank's presets. */
    int presetForInstrument (int part, int instrument) const;
};

/** The folder a bank's "mapa.json" lives in: the bank itself when it is a
    folder, else the folder holding the bank file. */
juce::File bankMapFile (const juce::File& bankPath);

/** Parses a bank map text against the bank's preset names (exact,
    case-sensitive, first match). Names that match no preset and keys other
    than "instrumentos" and "porParte" are skipped; text that is not one JSON
    object (malformed, or nesting deeper than textguard::maxJsonDepth) gives
    an unused map marked refused. One pass over the text, linear in its size
    whatever the number of keys. Any thread. */
BankMap parseBankMap (const juce::String& jsonText, const juce::StringArray& presetNames);
BankMap parseBankMap (const char* utf8, size_t size, const juce::StringArray& presetNames);

/** Reads the map beside a bank: an empty map when there is none; an unused
    map marked refused when the file is there but is not a regular file, is
    larger than config::maxBankMapBytes, is not UTF-8 or does not parse. */
BankMap readBankMapFile (const juce::File& bankPath, const juce::StringArray& presetNames);

} // namespace fenwald
