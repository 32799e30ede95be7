#pragma once

#include "sampler/SF2File.h"
#include "sampler/SamplerStatus.h"

#include <juce_core/juce_core.h>

namespace fenwald
{

/** Whether a loaded bank can make any sound: a bank of the right format may
    still name samples that are missing, unreadable or silent. */
struct BankSoundCheck
{
    int soundingPreset = -1;    ///< the first preset with a region whose frames are not all zero; -1 none
    juce::String missingSample; ///< SFZ: the first sample no readable file answers, relative to the bank's root; empty when none

    bool sounds() const noexcept { return soundingPreset >= 0; }
};

/** Looks for the first preset that sounds. An SFZ bank's sample files are
    read only up to their first frame that is not zero, and nothing is kept.
    Message thread or a bank loader thread; never the audio thread. */
BankSoundCheck checkBankSounds (SF2File& bank);

/** Why a bank that loaded cannot sound, translated when shown; empty when
    it sounds. */
SamplerStatus silentBankReason (const BankSoundCheck& check);

} // namespace fenwald
