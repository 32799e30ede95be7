#pragma once

#include "sampler/BankMap.h"
#include "sampler/SF2File.h"

#include <vector>

// The presets of a General MIDI SoundFont for the parts' instrument numbers,
// for a bank that comes without a "mapa.json".

namespace fenwald
{

/** True when the bank's presets carry General MIDI numbers: bank 0 holds
    every program the parts' instruments play (the
    strings, winds, brass, timpani, harp, piano, celesta, organ and choir). A bank numbered 0..n in
    file order, as an orchestral SoundFont made by hand often is, lacks
    most of them and keeps its preset positions. */
bool carriesGeneralMidiNumbers (const std::vector<PresetInfo>& presets);

/** The bank map that plays each part's instrument on the preset of its
    General MIDI program, and the percussion on a bank-128 kit (the asked-for
    kit, else the standard kit 0, else the bank's first kit). An unused map
    (loaded false) when the bank does not carry General MIDI numbers. Any
    thread. */
BankMap generalMidiBankMap (const std::vector<PresetInfo>& presets);

} // namespace fenwald
