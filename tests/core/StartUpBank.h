#pragma once

// A start-up bank given by a test: a small SoundFont the default-bank search
// finds, loaded in the background as a DAW's fresh instance loads it.

#include "core/MelvaneProcessor.h"
#include "sampler/BankFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <optional>

namespace startup_bank
{

/** A bank of a sine under several General MIDI programs, so that the
    parts' presets are not all the same one. */
inline juce::File writeOrchestraBank (const juce::File& file)
{
    testing_support::SoundFontWriter writer;
    const int sample = writer.addSample ("seno", testing_support::SoundFontWriter::sine (440.0, 44100, 4410), 44100, 69, 100, 4000);
    const int instrument = writer.addInstrument ("seno", { { 0, 127, 0, 127, sample, {} } });
    for (const int program : { 0, 40, 41, 42, 43, 46, 56, 57, 58, 60, 68, 70, 71, 73 })
        writer.addPreset ("GM " + juce::String (program), 0, program, { instrument });
    return writer.writeTo (file);
}

/** For one scope the start-up search finds that bank in the working folder. */
struct StartUpBankGiven
{
    StartUpBankGiven()
    {
        const auto folder = testing_support::freshFolder ("startup-bank");
        bank = writeOrchestraBank (folder.getChildFile (fenwald::defaultBankFileName));
        fenwald::BankSearchPlaces places;
        places.workingFolder = folder;
        places.systemDataFolders = { folder.getChildFile ("none") };
        fenwald::setBankSearchPlacesOverride (places);
    }
    ~StartUpBankGiven() { fenwald::setBankSearchPlacesOverride (saved); }
    StartUpBankGiven (const StartUpBankGiven&) = delete;
    StartUpBankGiven& operator= (const StartUpBankGiven&) = delete;

    std::optional<fenwald::BankSearchPlaces> saved = fenwald::getBankSearchPlacesOverride();
    juce::File bank;
};

/** Waits for the bank loader and delivers the notification it posts. */
inline void landBank (MelvaneProcessor& p)
{
    ASSERT_TRUE (p.sampler.waitForStartupBank (60000));
    testing_support::pumpMessagesFor (20);
    ASSERT_TRUE (p.sampler.hasBank()) << p.sampler.getStatusText();
}

} // namespace startup_bank
