#include "language/Translation.h"
#include "sampler/BankFolders.h"
#include "sampler/MultiSampler.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace
{
    /** Sets the interface language for one scope. */
    using testing_support::ScopedLanguage;

}

TEST (MultiSampler, WithoutABankItReportsTheMissingDefaultAndStaysSilent)
{
    EngineRig rig;
    auto& s = *rig.sampler;
    EXPECT_FALSE (s.hasBank());
    EXPECT_EQ (s.getNumPresets(), 0);
    EXPECT_EQ (s.getStatusText(), "No se encontro Sonatina_Symphonic_Orchestra.sf2");
    EXPECT_EQ (s.getBankName(), "No se encontro Sonatina_Symphonic_Orchestra.sf2");
    EXPECT_EQ (s.getPresetName (0), "");
    EXPECT_EQ (s.getPartSynth (0), nullptr);

    s.setPartPreset (3, 5);
    EXPECT_EQ (s.getPartPreset (3), 0);

    s.prepareToPlay (44100.0, 512);
    auto out = rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
    EXPECT_EQ (peakOf (out.getReadPointer (0), 512), 0.0f);

    // The text was built in Spanish and is translated when shown.
    const ScopedLanguage english (1);
    EXPECT_EQ (s.getStatusText(), "Sonatina_Symphonic_Orchestra.sf2 was not found");
}

TEST (MultiSampler, SettersClampAndIgnorePartsOutOfRange)
{
    EngineRig rig;
    ASSERT_TRUE (rig.load (sinePresets (5)));
    auto& s = *rig.sampler;

    s.setPartGain (3, 5.0f);   EXPECT_EQ (s.getPartGain (3), 2.0f);
    s.setPartGain (3, -1.0f);  EXPECT_EQ (s.getPartGain (3), 0.0f);
    s.setPartArticulation (4, 9);  EXPECT_EQ (s.getPartArticulation (4), 7);
    s.setPartArticulation (4, -3); EXPECT_EQ (s.getPartArticulation (4), 0);
    s.setPartLayer (5, 4, 0.0005f);
    EXPECT_EQ (s.getPartLayerMix (5), 0.0005f);
    EXPECT_EQ (s.getPartLayerPreset (5), -1);
    s.setPartLayer (5, -2, 0.5f);  EXPECT_EQ (s.getPartLayerPreset (5), -1);
    s.setPartLayer (5, 2, 1.5f);
    EXPECT_EQ (s.getPartLayerPreset (5), 2);
    EXPECT_EQ (s.getPartLayerMix (5), 1.0f);
    s.setPartPreset (6, 99); EXPECT_EQ (s.getPartPreset (6), 4);
    s.setPartPreset (6, -7); EXPECT_EQ (s.getPartPreset (6), 0);

    s.setPartPreset (40, 1);
    s.setPartGain (40, 0.5f);
    EXPECT_EQ (s.getPartGain (40), 1.0f);
    EXPECT_EQ (s.getPartLayerPreset (-1), -1);
    EXPECT_EQ (s.getPartPreset (40), 0);

    s.setReverbMix (3.0f);          EXPECT_EQ (s.getReverbMix(), 1.0f);
    s.setMasterGain (-1.0f);        EXPECT_EQ (s.getMasterGain(), 0.0f);
    s.setArticulationAmount (0.1f); EXPECT_EQ (s.getArticulationAmount(), 0.2f);

    EXPECT_EQ (MultiSampler::articulationName (2), "staccato");
    EXPECT_EQ (MultiSampler::articulationName (9), "auto");
    EXPECT_EQ (MultiSampler::articulationName (0), "auto");
}

TEST (MultiSampler, LoadGivesEveryPartItsDefaultPresetOverOneSharedBank)
{
    EngineRig rig;
    auto& s = *rig.sampler;
    ASSERT_TRUE (rig.load (sinePresets (50), "cuerdas.sf2"));
    ASSERT_TRUE (s.hasBank());
    EXPECT_EQ (s.getNumPresets(), 50);
    EXPECT_EQ (s.getStatusText(), "cuerdas.sf2 · 50 instrumentos");
    {
        const ScopedLanguage english (1);
        EXPECT_EQ (s.getStatusText(), "cuerdas.sf2 · 50 instruments");
    }
    EXPECT_EQ (s.getBankName(), rig.folder.getChildFile ("cuerdas.sf2").getFullPathName());
    EXPECT_EQ (s.getPresetName (7), "P7");
    EXPECT_EQ (s.findPresetByName ("P12"), 12);
    EXPECT_EQ (s.findPresetByName ("p12"), -1);
    EXPECT_EQ (s.findPresetByName (""), -1);

    for (int p = 0; p < MultiSampler::numParts; ++p)
    {
        EXPECT_EQ (s.getPartPreset (p), fenwald::defaultInstrument[(size_t) p]) << p;
        ASSERT_NE (s.getPartSynth (p), nullptr);
        EXPECT_EQ (s.getPartSynth (p)->synth.getNumVoices(), 32);
        EXPECT_EQ (s.getPartSynth (p)->sound()->getBank(), s.getBank());
    }

    // A later load chooses again, whatever was set; a small bank clamps.
    s.setPartPreset (0, 3);
    ASSERT_TRUE (rig.load (sinePresets (3), "poco.sf2"));
    EXPECT_EQ (s.getPartPreset (0), 2);  // instrument 15
    EXPECT_EQ (s.getPartPreset (10), 0); // instrument 0
    EXPECT_EQ (s.getPartPreset (9), 1);  // instrument 1
    for (int p = 0; p < MultiSampler::numParts; ++p)
        EXPECT_EQ (s.getPartSynth (p)->sound()->getBank(), s.getBank());
}

TEST (MultiSampler, BankMapBesideTheBankAssignsPresetsGloballyAndPerPart)
{
    EngineRig rig;
    auto writer = sinePresets (10);
    // Part 0's instrument 15 maps to P7, and for part 0 alone to P3.
    rig.folder.getChildFile ("mapa.json").replaceWithText (
        R"({"instrumentos": {"15": "P7", "17": "P9", "99": "Missing"}, "porParte": {"0:15": "P3"}})");
    ASSERT_TRUE (rig.load (writer));
    auto& s = *rig.sampler;
    EXPECT_TRUE (s.isBankMapLoaded());
    EXPECT_EQ (s.getPartPreset (0), 3);
    EXPECT_EQ (s.getPartPreset (1), 9);  // instrument 17
    EXPECT_EQ (s.getPartPreset (2), 0);  // instrument 21: not in the map
    EXPECT_EQ (s.presetForInstrument (5, 15), 7);

    // A map of per-part entries only is not used.
    rig.folder.getChildFile ("mapa.json").replaceWithText (R"({"porParte": {"0:15": "P3"}})");
    ASSERT_TRUE (rig.load (writer));
    EXPECT_FALSE (s.isBankMapLoaded());
    EXPECT_EQ (s.getPartPreset (0), 9); // instrument 15 clamped to the 10 presets
    EXPECT_EQ (s.getPartPreset (10), 0);
}

TEST (MultiSampler, RefusedAndBrokenBanksKeepWhatWasLoaded)
{
    EngineRig rig;
    auto& s = *rig.sampler;

    const auto huge = rig.folder.getChildFile ("enorme.sf2");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 700ull * 1048576ull); // sparse
    EXPECT_FALSE (s.loadBank (huge));
    EXPECT_EQ (s.getStatusText(), "enorme.sf2 pesa 700 MB y el limite son 600. Un banco mas pequeno, o menos partes sonando a la vez.");
    {
        const ScopedLanguage english (1);
        EXPECT_EQ (s.getStatusText(), "enorme.sf2 weighs 700 MB and the limit is 600. A smaller bank, or fewer parts playing at once.");
    }

    ASSERT_TRUE (rig.load (sinePresets (4)));
    const auto bankBefore = s.getBank();
    s.setPartPreset (2, 1);

    EXPECT_FALSE (s.loadBank (huge));
    const auto broken = rig.folder.getChildFile ("roto.sf2");
    broken.replaceWithText ("RIFF----sfbk but nothing more");
    EXPECT_FALSE (s.loadBank (broken));

    EXPECT_EQ (s.getBank(), bankBefore);
    EXPECT_EQ (s.getPartPreset (2), 1);
    EXPECT_EQ (s.getStatusText(), "test.sf2 · 4 instrumentos");
    huge.deleteFile();
}

TEST (MultiSampler, ABankLoadedAfterPrepareToPlaySoundsAtTheCurrentRate)
{
    EngineRig rig;
    auto& s = *rig.sampler;
    s.prepareToPlay (48000.0, 512);
    s.setReverbMix (0.0f);
    ASSERT_TRUE (rig.load (sinePresets (1)));

    const auto out = rig.blocks (40, 512, { { 0, juce::MidiMessage::noteOn (1, 81, 1.0f), 0 } });
    EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (0, 4000), 12000, 48000.0), 882.0, 882.0 * 0.002);
}

TEST (MultiSampler, TheRetiredBankIsFreedOnTheMessageThreadOnceNothingHoldsIt)
{
    EngineRig rig;
    auto& s = *rig.sampler;
    s.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (rig.load (sinePresets (1), "a.sf2"));
    std::weak_ptr<fenwald::SF2File> first = s.getBank();
    rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 69, 1.0f), 0 } });
    ASSERT_EQ (rig.activeVoices (0), 1);

    // The sounding note is cut by the load, so the old bank goes at once.
    ASSERT_TRUE (rig.load (sinePresets (1), "b.sf2"));
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (rig.activeVoices (0), 0);

    // A holder that stands for a block in flight keeps it until it lets go.
    std::weak_ptr<fenwald::SF2File> second = s.getBank();
    {
        auto inFlight = s.getBank();
        ASSERT_TRUE (rig.load (sinePresets (1), "c.sf2"));
        EXPECT_FALSE (second.expired());
    }
    EXPECT_FALSE (second.expired()); // the engine still holds it: the holder's release freed nothing
    EXPECT_EQ (s.releaseRetiredBanks(), 0);
    EXPECT_TRUE (second.expired());
}

TEST (MultiSampler, StartsWithTheDefaultBankFoundInTheSearchPlaces)
{
    const auto root = freshFolder ("search");
    fenwald::BankSearchPlaces places;
    places.localAppData = root.getChildFile ("local");
    places.roamingAppData = root.getChildFile ("roaming");
    places.workingFolder = root.getChildFile ("cwd");
    sinePresets (40).writeTo (places.roamingAppData.getChildFile ("Fenwald/Sonatina_Symphonic_Orchestra.sf2"));
    places.localAppData.getChildFile ("Fenwald").createDirectory();
    places.localAppData.getChildFile ("Fenwald/mapa.json").replaceWithText (R"({"instrumentos": {"15": "P3"}})");

    const auto saved = fenwald::getBankSearchPlacesOverride();
    fenwald::setBankSearchPlacesOverride (places);
    {
        MultiSampler s;
        ASSERT_TRUE (s.waitForStartupBank (10000));
        EXPECT_TRUE (s.hasBank());
        EXPECT_EQ (s.getStatusText(), "Sonatina_Symphonic_Orchestra.sf2 · 40 instrumentos");
        EXPECT_EQ (s.getPartPreset (0), 15); // the map in another folder is not this bank's
    }

    // A default bank that cannot be read is named in the status.
    places.roamingAppData.getChildFile ("Fenwald/Sonatina_Symphonic_Orchestra.sf2").replaceWithText ("no");
    fenwald::setBankSearchPlacesOverride (places);
    {
        MultiSampler s;
        ASSERT_TRUE (s.waitForStartupBank (10000));
        EXPECT_FALSE (s.hasBank());
        EXPECT_EQ (s.getStatusText(), "No se pudo leer Sonatina_Symphonic_Orchestra.sf2");
    }
    fenwald::setBankSearchPlacesOverride (saved);
}

TEST (MultiSampler, EnginesThatLoadOneFileShareOneBankFreedWhenTheLastLetsGo)
{
    EngineRig a, b;
    const auto file = sinePresets (3).writeTo (a.folder.getChildFile ("shared.sf2"));
    ASSERT_TRUE (a.sampler->loadBank (file));
    ASSERT_TRUE (b.sampler->loadBank (file));
    EXPECT_EQ (a.sampler->getBank(), b.sampler->getBank());
    std::weak_ptr<fenwald::SF2File> shared = a.sampler->getBank();

    // A file changed on disk is another bank.
    EngineRig c;
    juce::Thread::sleep (20);
    sinePresets (4).writeTo (file);
    ASSERT_TRUE (c.sampler->loadBank (file));
    EXPECT_NE (c.sampler->getBank(), a.sampler->getBank());
    EXPECT_EQ (c.sampler->getNumPresets(), 4);

    a.sampler.reset();
    EXPECT_FALSE (shared.expired());
    b.sampler.reset();
    EXPECT_TRUE (shared.expired());
}
