// The default bank a fresh machine gets: Debian's FluidR3 General MIDI
// SoundFont linked into the local "Fenwald" folder with the bank map kept in
// sampler/data. The map covers every instrument number the parts can be
// given, and a fresh home set up by tools/install-default-bank.sh starts an
// engine that finds the bank and plays the mapped presets. These tests run
// only where fluid-soundfont-gm is installed.

#include "engine/PartInstruments.h"
#include "engine/PartTable.h"
#include "engine/Styles.h"
#include "sampler/BankFolders.h"
#include "sampler/BankMap.h"
#include "sampler/GeneralMidiPresets.h"
#include "sampler/MultiSampler.h"
#include "sampler/SF2File.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace testing_support;

namespace
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    constexpr int drumKitBank = 128;

    juce::File repositoryFile (const char* path)
    {
        return juce::File (QUILLMERE_TEST_DATA).getParentDirectory().getParentDirectory().getChildFile (path);
    }

    juce::File mapFile() { return repositoryFile ("sampler/data/FluidR3_GM.mapa.json"); }
    juce::File installScript() { return repositoryFile ("tools/install-default-bank.sh"); }

    /** Every instrument number each part can be given: its default, every
        style's choice at every texture level and its second layer, and the
        inner strings' numbers 5, 7 and 9 that the orchestration gives parts
        12, 13 and 14 in the classical, epic, march and scherzo styles. */
    std::map<int, std::set<int>> reachableInstruments()
    {
        std::map<int, std::set<int>> result;
        for (int part = 0; part < numParts; ++part)
        {
            auto& numbers = result[part];
            numbers.insert (fenwald::defaultInstrument[(size_t) part]);
            numbers.insert (partInstrumentRow (part).layerInstrument);
            for (int style = -1; style <= numStyles; ++style)
                for (int level = textureAuto; level <= textureTutti + 1; ++level)
                    numbers.insert (partInstrument (part, style, level));
        }
        result[12].insert (5);
        result[13].insert (7);
        result[14].insert (9);
        return result;
    }

    /** The map's preset name for a part's instrument, read from the JSON
        itself: the part's own entry, else the global one; empty when none. */
    juce::String mappedName (const juce::var& map, int part, int instrument)
    {
        const auto perPart = map["porParte"].getProperty (juce::String (part) + ":" + juce::String (instrument), {});
        if (perPart.isString())
            return perPart.toString();
        const auto global = map["instrumentos"].getProperty (juce::String (instrument), {});
        return global.isString() ? global.toString() : juce::String();
    }

    int presetIndexNamed (const fenwald::SF2File& bank, const juce::String& name)
    {
        for (size_t i = 0; i < bank.presets.size(); ++i)
            if (bank.presets[i].name == name)
                return (int) i;
        return -1;
    }

    class DefaultBank : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            if (! fluidR3.existsAsFile())
                return;
            bank = std::make_unique<fenwald::SF2File>();
            juce::String error;
            loaded = bank->load (fluidR3, error);
            map = juce::JSON::parse (mapFile().loadFileAsString());
        }

        static void TearDownTestSuite() { bank.reset(); }

        void SetUp() override
        {
            if (! fluidR3.existsAsFile())
                GTEST_SKIP() << "fluid-soundfont-gm is not installed";
            ASSERT_TRUE (loaded);
            ASSERT_TRUE (map.isObject()) << "the bank map is not a JSON object";
        }

        static inline std::unique_ptr<fenwald::SF2File> bank;
        static inline bool loaded = false;
        static inline juce::var map;
    };

    /** Runs the install script with HOME at home and no XDG_DATA_HOME;
        returns its exit code. */
    int runInstallScript (const juce::File& home)
    {
        const ScopedEnvironment env { { "HOME", home.getFullPathName().toStdString() }, { "XDG_DATA_HOME", std::nullopt } };
        juce::ChildProcess script;
        if (! script.start (juce::StringArray { "/bin/bash", installScript().getFullPathName() }))
            return -1;
        script.readAllProcessOutput();
        return (int) script.getExitCode();
    }
}

TEST_F (DefaultBank, MapGivesEveryReachableInstrumentAPresetOfItsFamily)
{
    for (const auto& [part, numbers] : reachableInstruments())
        for (const int instrument : numbers)
        {
            const auto name = mappedName (map, part, instrument);
            const int index = presetIndexNamed (*bank, name);
            if (name.isEmpty() || index < 0)
            {
                ADD_FAILURE() << "part " << part << " instrument " << instrument << " maps to no preset of FluidR3_GM: "
                              << name.quoted();
                continue;
            }
            // Drum parts play kits (bank 128), every other part a melodic preset.
            const bool kit = bank->presets[(size_t) index].bank == drumKitBank;
            EXPECT_EQ (kit, part >= firstPercussionPart) << "part " << part << " instrument " << instrument << ": " << name;
        }
}

TEST_F (DefaultBank, MapHoldsNoDeadOrAmbiguousEntries)
{
    const auto reachable = reachableInstruments();
    std::set<int> anyPart;
    for (const auto& [part, numbers] : reachable)
        anyPart.insert (numbers.begin(), numbers.end());

    for (const char* key : { "instrumentos", "porParte" })
    {
        auto* object = map[key].getDynamicObject();
        ASSERT_NE (object, nullptr) << key;
        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();
            // The map matches the first preset of a name: each name here is unique in the bank.
            int count = 0;
            for (const auto& preset : bank->presets)
                count += preset.name == property.value.toString() ? 1 : 0;
            EXPECT_EQ (count, 1) << key << " " << name << ": " << property.value.toString().quoted();

            if (name.containsChar (':'))
            {
                const int part = name.upToFirstOccurrenceOf (":", false, false).getIntValue();
                const int instrument = name.fromFirstOccurrenceOf (":", false, false).getIntValue();
                EXPECT_TRUE (reachable.count (part) > 0 && reachable.at (part).count (instrument) > 0)
                    << "porParte " << name << " is never asked for";
            }
            else
            {
                EXPECT_TRUE (anyPart.count (name.getIntValue()) > 0) << "instrumentos " << name << " is never asked for";
            }
        }
    }
}

TEST_F (DefaultBank, EngineMapResolvesThePartsThatShareANumber)
{
    juce::StringArray names;
    for (const auto& preset : bank->presets)
        names.add (preset.name);
    const auto bankMap = fenwald::parseBankMap (mapFile().loadFileAsString(), names);
    ASSERT_TRUE (bankMap.loaded);

    // The tuba and the timpani share 40, the organ and the choir 35; the
    // drums choose between the orchestral and the standard kit.
    struct Case { int part, instrument; const char* preset; };
    const Case cases[] = {
        { 7, 40, "Tuba" },          { 8, 40, "Timpani" },      { 7, 34, "Tuba" },
        { 22, 35, "Church Organ" }, { 23, 35, "Ahh Choir" },
        { 24, 36, "Orchestra Kit" }, { 25, 36, "Orchestra Kit" }, { 26, 36, "Standard" },
        { 31, 36, "Standard" },     { 35, 36, "Orchestra Kit" },
        { 0, 15, "Flute" },         { 17, 25, "Bassoon" },     { 9, 1, "Harp" },
    };
    for (const auto& c : cases)
    {
        const int preset = bankMap.presetForInstrument (c.part, c.instrument);
        ASSERT_GE (preset, 0);
        EXPECT_EQ (names[preset], c.preset) << "part " << c.part << " instrument " << c.instrument;
    }
}

TEST_F (DefaultBank, WithoutItsMapTheBankPlaysWhatTheMapChoosesByGeneralMidiNumber)
{
    // The same file chosen where Debian installs it, with no map beside it:
    // its programs give every part the preset the shipped map names.
    const auto byNumber = fenwald::generalMidiBankMap (bank->presets);
    ASSERT_TRUE (byNumber.loaded);
    ASSERT_EQ (byNumber.rule, fenwald::PresetRule::generalMidi);
    for (const auto& [part, numbers] : reachableInstruments())
        for (const int instrument : numbers)
        {
            const int preset = byNumber.presetForInstrument (part, instrument);
            ASSERT_GE (preset, 0);
            ASSERT_LT (preset, (int) bank->presets.size());
            EXPECT_EQ (bank->presets[(size_t) preset].name, mappedName (map, part, instrument))
                << "part " << part << " instrument " << instrument;
        }
}

TEST_F (DefaultBank, InstallScriptLinksTheBankAndKeepsWhatTheUserChanged)
{
    const auto home = freshFolder ("install-home");
    const auto folder = home.getChildFile (".local/share/Fenwald");

    ASSERT_EQ (runInstallScript (home), 0);
    const auto link = folder.getChildFile ("FluidR3_GM.sf2");
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), fluidR3);
    EXPECT_EQ (folder.getChildFile ("mapa.json").loadFileAsString(), mapFile().loadFileAsString());

    // A map edited by hand survives a second run.
    folder.getChildFile ("mapa.json").replaceWithText (R"({"instrumentos": {"15": "Piccolo"}})");
    ASSERT_EQ (runInstallScript (home), 0);
    EXPECT_EQ (folder.getChildFile ("mapa.json").loadFileAsString(), R"({"instrumentos": {"15": "Piccolo"}})");

    // A folder that already holds another bank gets neither link nor map.
    const auto other = freshFolder ("install-other");
    const auto otherFolder = other.getChildFile (".local/share/Fenwald");
    otherFolder.createDirectory();
    otherFolder.getChildFile ("Mine.sf2").replaceWithText ("x");
    ASSERT_EQ (runInstallScript (other), 0);
    EXPECT_FALSE (otherFolder.getChildFile ("FluidR3_GM.sf2").exists());
    EXPECT_FALSE (otherFolder.getChildFile ("mapa.json").exists());
}

TEST_F (DefaultBank, FreshHomeStartsAnEngineThatPlaysTheMappedPresets)
{
    const auto home = freshFolder ("fresh-home");
    ASSERT_EQ (runInstallScript (home), 0);

    // The folders this machine's search derives from HOME; nothing else
    // (system folders, the program's own folders) can offer a bank.
    const ScopedEnvironment env { { "HOME", home.getFullPathName().toStdString() },
                                  { "XDG_DATA_HOME", std::nullopt },
                                  { "XDG_CONFIG_HOME", std::nullopt } };
    auto places = fenwald::BankSearchPlaces::fromSystem();
    const auto empty = freshFolder ("no-banks");
    places.systemDataFolders = { empty.getChildFile ("usr/local/share"), empty.getChildFile ("usr/share") };
    places.moduleFile = empty.getChildFile ("lib/quillmere.so");
    places.executableFile = empty.getChildFile ("bin/quillmere");
    places.workingFolder = empty.getChildFile ("cwd");

    const auto saved = fenwald::getBankSearchPlacesOverride();
    fenwald::setBankSearchPlacesOverride (places);
    {
        // Construction returns at once; the bank arrives from the background.
        // Reading this 148 MB bank takes 0.7 s or more, so a construction that
        // waited for it would find the reading over (the speed itself is a
        // figure for a benchmark).
        MultiSampler sampler;
        EXPECT_TRUE (sampler.isLoadingInBackground());
        ASSERT_TRUE (sampler.waitForStartupBank (20000));
        ASSERT_TRUE (sampler.hasBank()) << sampler.getStatusText();
        EXPECT_EQ (sampler.getBankName(), home.getChildFile (".local/share/Fenwald/FluidR3_GM.sf2").getFullPathName());
        EXPECT_TRUE (sampler.isBankMapLoaded());
        EXPECT_EQ (sampler.getPresetRule(), fenwald::PresetRule::bankMap);

        for (int part = 0; part < numParts; ++part)
        {
            const int instrument = fenwald::defaultInstrument[(size_t) part];
            EXPECT_EQ (sampler.getPresetName (sampler.getPartPreset (part)), mappedName (map, part, instrument))
                << "part " << part;
        }

        // A flute note and the bass drum's note sound through the link.
        sampler.prepareToPlay (44100.0, 512);
        struct Note { int part, channel, key; };
        for (const auto& note : { Note { 0, 1, 72 }, Note { firstPercussionPart, 16, 36 } })
        {
            sampler.allNotesOff();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (note.channel, note.key, (juce::uint8) 100), 0);
            const std::vector<int> partOfEvent { note.part };
            juce::AudioBuffer<float> out (2, 8192);
            out.clear();
            sampler.render (out, midi, &partOfEvent);
            EXPECT_GT (rmsDb (out.getReadPointer (0), out.getNumSamples()), -45.0) << "part " << note.part;
        }
    }
    fenwald::setBankSearchPlacesOverride (saved);
}
