// Debian's General MIDI SoundFonts chosen by hand with the bank button, in
// the folder their packages install them in (no "mapa.json" there): each
// orchestral part plays an instrument of its family, before and after a
// generation, and sounds on both channels; the panel says which rule chose
// the presets. tools/install-packages.sh installs every bank used here.

#include "editor/OrchestrateView.h"
#include "engine/PartTable.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
    constexpr double rate = 44100.0;
    const juce::File debianBanks ("/usr/share/sounds/sf2");

    /** Words of the preset names (in any of these banks) of each orchestral
        part's family; the melody guide plays whatever it is given. */
    const juce::StringArray& familyWords (int part)
    {
        static const std::vector<juce::StringArray> words {
            { "Flute" }, { "Oboe" }, { "Clarinet" }, { "Bassoon" },                  // 0..3
            { "Horn" }, { "Trumpet" }, { "Trombone" }, { "Tuba" },                   // 4..7
            { "Timpani" }, { "Harp" }, { "Piano" },                                  // 8..10
            { "Violin", "Strings" }, { "Violin", "Strings" }, { "Viola", "Strings" }, // 11..13
            { "Cello", "Strings" }, { "Contrabass", "Strings" },                      // 14, 15
            {},                                                                      // 16 melody guide
            { "Bassoon" }, { "English Horn" }, { "Piccolo" }, { "Clarinet" },        // 17..20
            { "Celesta" }, { "Organ" }, { "Choir" },                                 // 21..23
        };
        static const juce::StringArray kits { "Standard", "Orchestra" };
        return part < firstPercussionPart ? words[(size_t) part] : kits;
    }

    struct GeneralMidiBanks : editor_kit::ListenTab
    {
        void TearDown() override { editor.reset(); }

        void chooseBank (const juce::File& file)
        {
            view->loadBankFile (file);
            ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.sampler.isLoadingInBackground() && ! view->chosenBankLoad; },
                                                60000));
            editor_kit::pumpMessages();
        }

        /** The parts whose preset names no word of their family. */
        juce::StringArray partsOutsideTheirFamily()
        {
            juce::StringArray wrong;
            for (int part = 0; part < numParts; ++part)
            {
                const auto& words = familyWords (part);
                const auto name = p.sampler.getPresetName (p.sampler.getPartPreset (part));
                bool inFamily = words.isEmpty();
                for (const auto& word : words)
                    inFamily = inFamily || name.containsIgnoreCase (word);
                if (! inFamily)
                    wrong.add (partName (part) + ": " + name);
            }
            return wrong;
        }

        /** The level of the loudest 50 ms of a channel, dB: a drum's hit
            and a choir's swell alike, whatever their envelope. */
        static double loudestDb (const juce::AudioBuffer<float>& out, int channel)
        {
            constexpr int window = 2205;
            double loudest = -400.0;
            for (int at = 0; at + window <= out.getNumSamples(); at += window / 2)
                loudest = std::max (loudest, testing_support::rmsDb (out.getReadPointer (channel, at), window));
            return loudest;
        }

        /** Half a second of one note of a part through the processor's
            engine: the levels of the left and right channels in dB. */
        std::pair<double, double> playLevels (int part, int key)
        {
            constexpr int samples = 22050, block = 512;
            p.sampler.prepareToPlay (rate, block);
            juce::AudioBuffer<float> out (2, samples);
            out.clear();
            const std::vector<int> partOfEvent { part };
            for (int done = 0; done < samples; done += block)
            {
                juce::AudioBuffer<float> buffer (2, block);
                buffer.clear();
                juce::MidiBuffer midi;
                if (done == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 0);
                p.sampler.render (buffer, midi, &partOfEvent);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, done, buffer, c, 0, std::min (block, samples - done));
            }
            p.sampler.allNotesOff();
            return { loudestDb (out, 0), loudestDb (out, 1) };
        }
    };
}

TEST_F (GeneralMidiBanks, EachPartPlaysItsFamilyOnBothChannels)
{
    const auto table = partTable();
    for (const char* fileName : { "FluidR3_GM.sf2", "TimGM6mb.sf2", "MuseScore_General_Full.sf2" })
    {
        SCOPED_TRACE (fileName);
        const auto bank = debianBanks.getChildFile (fileName);
        ASSERT_TRUE (bank.existsAsFile()) << "tools/install-packages.sh installs " << fileName;
        ASSERT_FALSE (debianBanks.getChildFile ("mapa.json").exists());

        chooseBank (bank);
        ASSERT_EQ (p.sampler.getBankPath(), bank.getFullPathName()) << status();
        EXPECT_EQ (p.sampler.getPresetRule(), fenwald::PresetRule::generalMidi);
        EXPECT_TRUE (status().endsWith (juce::String::fromUTF8 (" · instrumentos según sus números General MIDI"))) << status();
        EXPECT_EQ (editor_kit::textDoesNotFit (view->statusLabel), "") << status();
        EXPECT_EQ (partsOutsideTheirFamily().joinIntoString ("; "), "") << "default instruments";

        // A generation gives the parts their style's instruments: still their families.
        ASSERT_TRUE (p.generate());
        EXPECT_EQ (partsOutsideTheirFamily().joinIntoString ("; "), "") << "after a generation";

        // Every part but the guide sounds on both channels: the orchestral
        // parts in the middle of their range, the drums on the snare.
        for (int part = 0; part < numParts; ++part)
        {
            if (part == melodyGuidePart)
                continue;
            const auto& info = table[(size_t) part];
            const int key = part < firstPercussionPart ? (info.lowestNote + info.highestNote) / 2 : 38;
            const auto [left, right] = playLevels (part, key);
            // -60 dB is a plainly audible note at this velocity; silence reads below -150.
            EXPECT_GT (left, -60.0) << partName (part) << " key " << key << " left";
            EXPECT_GT (right, -60.0) << partName (part) << " key " << key << " right";
        }
    }
}

TEST_F (GeneralMidiBanks, ABankWithoutGeneralMidiNumbersKeepsThePositionsAndSaysSo)
{
    // FluidR3_GS holds only the GS sound-effect variations (banks 1 to 8 and
    // 128): no bank-0 program, so nothing tells which preset is which.
    const auto bank = debianBanks.getChildFile ("FluidR3_GS.sf2");
    ASSERT_TRUE (bank.existsAsFile()) << "tools/install-packages.sh installs fluid-soundfont-gs";
    chooseBank (bank);
    ASSERT_EQ (p.sampler.getBankPath(), bank.getFullPathName()) << status();
    EXPECT_EQ (p.sampler.getPresetRule(), fenwald::PresetRule::position);
    const int last = p.sampler.getNumPresets() - 1;
    for (int part = 0; part < numParts; ++part)
        EXPECT_EQ (p.sampler.getPartPreset (part), juce::jlimit (0, last, fenwald::defaultInstrument[(size_t) part])) << part;
    EXPECT_TRUE (status().endsWith (juce::String::fromUTF8 (
        " · instrumentos según su posición en el banco (sin mapa.json ni números General MIDI)"))) << status();

    // In English too.
    const testing_support::ScopedLanguage english (1);
    chooseBank (debianBanks.getChildFile ("TimGM6mb.sf2"));
    EXPECT_TRUE (status().endsWith (" · instruments by their General MIDI numbers")) << status();
    chooseBank (bank);
    EXPECT_TRUE (status().endsWith (" · instruments by their position in the bank (no mapa.json, no General MIDI numbers)")) << status();
}

namespace
{
    /** Words of the preset names of each orchestral part's second layer
        ("Mezclar con"); the tuba, the timpani and the percussion have none. */
    const juce::StringArray& layerFamilyWords (int part)
    {
        static const std::vector<juce::StringArray> words {
            { "Flute" }, { "English Horn" }, { "Clarinet" }, { "Bassoon" },          // 0..3
            { "Horn" }, { "Trumpet" }, { "Trombone" }, {}, {},                       // 4..8
            { "Strings" }, { "Strings" }, { "Strings" }, { "Violin" },               // 9..12
            { "Viola" }, { "Strings" }, { "Contrabass" }, { "Strings" },             // 13..16
            { "Flute" }, { "Flute" }, { "Clarinet" }, { "Bassoon" },                 // 17..20
            { "Harp" }, { "Strings" }, { "Piano" },                                  // 21..23
        };
        static const juce::StringArray none;
        return part < firstPercussionPart ? words[(size_t) part] : none;
    }

    bool namesOneOf (const juce::String& name, const juce::StringArray& words)
    {
        for (const auto& word : words)
            if (name.containsIgnoreCase (word))
                return true;
        return false;
    }
}

TEST_F (GeneralMidiBanks, ABankChangeAfterAGenerationKeepsEveryMainSoundAndLayerInItsFamily)
{
    // The two files hold the General MIDI programs in different preset orders,
    // so a preset number kept from the other bank names another instrument.
    const auto fluid = debianBanks.getChildFile ("FluidR3_GM.sf2");
    const auto tim = debianBanks.getChildFile ("TimGM6mb.sf2");
    ASSERT_TRUE (fluid.existsAsFile() && tim.existsAsFile()) << "tools/install-packages.sh installs both";

    for (const auto& [first, second] : { std::pair { fluid, tim }, std::pair { tim, fluid } })
    {
        SCOPED_TRACE (first.getFileName() + " then " + second.getFileName());
        chooseBank (first);
        ASSERT_EQ (p.sampler.getBankPath(), first.getFullPathName()) << status();
        constexpr int32_t seed = 4242;
        ASSERT_TRUE (p.orchestrate (seed));
        int layered = 0;
        for (int part = 0; part < numParts; ++part)
            layered += p.sampler.getPartLayerPreset (part) >= 0 ? 1 : 0;
        ASSERT_GT (layered, 10);

        chooseBank (second);
        ASSERT_EQ (p.sampler.getBankPath(), second.getFullPathName()) << status();
        EXPECT_EQ (partsOutsideTheirFamily().joinIntoString ("; "), "");
        juce::StringArray strayLayers;
        for (int part = 0; part < numParts; ++part)
        {
            const int layer = p.sampler.getPartLayerPreset (part);
            if (layer < 0)
                continue;
            const auto name = p.sampler.getPresetName (layer);
            if (! namesOneOf (name, layerFamilyWords (part)))
                strayLayers.add (partName (part) + ": " + name);
        }
        EXPECT_EQ (strayLayers.joinIntoString ("; "), "") << "second layers";
        // The panel's "Mezclar con" shows the flutes' new layer.
        view->selectedPart = 0;
        view->refreshPartSound();
        EXPECT_EQ (view->layerBox.getText(), p.sampler.getPresetName (p.sampler.getPartLayerPreset (0)));
        EXPECT_TRUE (view->layerBox.getText().containsIgnoreCase ("Flute")) << view->layerBox.getText();

        // The same as the generation would give in this bank.
        const auto changed = p.takeGeneration().piece.sounds;
        ASSERT_TRUE (p.orchestrate (seed));
        const auto generated = p.takeGeneration().piece.sounds;
        for (int part = 0; part < numParts; ++part)
        {
            const auto i = (size_t) part;
            EXPECT_EQ (changed.presets[i], generated.presets[i]) << partName (part);
            EXPECT_EQ (changed.layerPresets[i], generated.layerPresets[i]) << partName (part);
            EXPECT_FLOAT_EQ (changed.layerMixes[i], generated.layerMixes[i]) << partName (part);
        }
    }
}

TEST_F (GeneralMidiBanks, APresetChosenByHandStaysWhenTheNewBankHasIt)
{
    const auto fluid = debianBanks.getChildFile ("FluidR3_GM.sf2");
    const auto tim = debianBanks.getChildFile ("TimGM6mb.sf2");
    chooseBank (fluid);
    ASSERT_TRUE (p.generate());

    // The flutes play a piccolo and take a clarinet as their layer, by hand:
    // names both files have.
    view->selectedPart = 0;
    view->refreshPartSound();
    const auto itemNamed = [] (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return box.getItemId (i);
        return 0;
    };
    const int piccolo = itemNamed (view->instrumentBox, "Piccolo");
    const int clarinet = itemNamed (view->layerBox, "Clarinet");
    ASSERT_GT (piccolo, 0);
    ASSERT_GT (clarinet, 0);
    view->instrumentBox.setSelectedId (piccolo, juce::sendNotificationSync);
    view->layerMixSlider.setValue (0.3, juce::dontSendNotification);
    view->layerBox.setSelectedId (clarinet, juce::sendNotificationSync);

    chooseBank (tim);
    ASSERT_EQ (p.sampler.getBankPath(), tim.getFullPathName()) << status();
    EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartPreset (0)), "Piccolo");
    EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartLayerPreset (0)), "Clarinet");
    EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (0), 0.3f);
    // The parts left to the rule follow it.
    EXPECT_TRUE (p.sampler.getPresetName (p.sampler.getPartPreset (1)).containsIgnoreCase ("Oboe"));

    // A bank without those names gives the part the rule's sounds, and
    // they stay the part's from then on.
    chooseBank (testing_support::writeSineBank (testing_support::freshFolder ("hand-chosen").getChildFile ("sine.sf2")));
    chooseBank (fluid);
    EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartPreset (0)), "Flute");
    EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartLayerPreset (0)), "Flute");
}

TEST_F (GeneralMidiBanks, ABankChangeFollowsTheGenerationBroughtBackByTheComparisonOrUndo)
{
    const auto fluid = debianBanks.getChildFile ("FluidR3_GM.sf2");
    const auto tim = debianBanks.getChildFile ("TimGM6mb.sf2");
    constexpr int trumpets = 5;
    const auto trumpetsPlay = [this] { return p.sampler.getPresetName (p.sampler.getPartPreset (trumpets)); };

    // In "Nocturno" the trumpets play the harp's instrument; in "Cine Moderno" their own.
    for (const bool byUndo : { false, true })
    {
        SCOPED_TRACE (byUndo ? "undo" : "A/B");
        chooseBank (fluid);
        p.style = 10;
        ASSERT_TRUE (p.generate());
        ASSERT_TRUE (trumpetsPlay().containsIgnoreCase ("Harp")) << trumpetsPlay();
        p.style = 4;
        ASSERT_TRUE (p.generate());
        ASSERT_TRUE (trumpetsPlay().containsIgnoreCase ("Trumpet")) << trumpetsPlay();

        ASSERT_TRUE (byUndo ? p.undo() : p.toggleAB());
        ASSERT_TRUE (trumpetsPlay().containsIgnoreCase ("Harp")) << trumpetsPlay();
        chooseBank (tim);
        EXPECT_TRUE (trumpetsPlay().containsIgnoreCase ("Harp")) << trumpetsPlay();
        if (! byUndo)
            ASSERT_TRUE (p.toggleAB());
    }
}

namespace
{
    /** The fixture's piece made on another machine, whose bank was a copy
        of a Debian SoundFont in a folder of its own. */
    struct SavedElsewhere
    {
        juce::File bank;          ///< the copy the piece was saved with
        juce::File project;       ///< ".melvaneproj"
        juce::MemoryBlock state;  ///< the host's copy
    };

    /** What became of the saved bank where the piece is opened. */
    enum class SavedBankFate { missing, cannotSound };

    const char* describe (SavedBankFate fate) { return fate == SavedBankFate::missing ? "bank missing" : "bank cannot sound"; }

    /** The bank file replaced by a SoundFont of the same name whose samples
        are all zero: it reads, and the sampler refuses it. */
    void silence (const juce::File& bank)
    {
        testing_support::SoundFontWriter writer;
        const int zeros = writer.addSample ("cero", std::vector<int16_t> (44100, 0), 44100, 69, 0, 44000);
        writer.addPreset ("Flute", 0, 73, { writer.addInstrument ("Flute", { { 0, 127, 0, 127, zeros, { { 54, 1 } } } }) });
        ASSERT_TRUE (bank.deleteFile());
        ASSERT_EQ (writer.writeTo (bank), bank);
    }

    void makeFate (const juce::File& bank, SavedBankFate fate)
    {
        if (fate == SavedBankFate::missing)
            ASSERT_TRUE (bank.deleteFile());
        else
            silence (bank);
    }

    /** The melody, style and form of the listen-tab fixture, composed with
        seed on a copy of bank; handChoice, when given, then sets the
        flutes' preset and layer as the sound panel does. */
    SavedElsewhere saveElsewhere (const juce::File& bank, int32_t seed,
                                  const std::function<void (MelvaneProcessor&)>& handChoice = {})
    {
        SavedElsewhere saved;
        const auto folder = testing_support::freshFolder ("saved-elsewhere");
        saved.bank = folder.getChildFile (bank.getFileName());
        EXPECT_TRUE (bank.copyFileTo (saved.bank));
        MelvaneProcessor author { MultiSampler::StartupBank::none };
        author.generationHook = nullptr;
        author.baseMelody = generation_kit::baseMelody();
        author.style = 4;
        author.formIndex = 1;
        EXPECT_TRUE (author.sampler.loadBank (saved.bank)) << author.sampler.getErrorText();
        EXPECT_TRUE (author.orchestrate (seed));
        if (handChoice)
            handChoice (author);
        saved.project = folder.getChildFile ("pieza.melvaneproj");
        EXPECT_TRUE (author.saveProjectFile (saved.project));
        author.getStateInformation (saved.state);
        return saved;
    }

    /** The window's processor playing bank opens the piece, as the host
        restores its state or as the user loads the file. */
    struct OpenedElsewhere : GeneralMidiBanks
    {
        void openWhere (const juce::File& playing, const SavedElsewhere& saved, bool hostState)
        {
            chooseBank (playing);
            ASSERT_EQ (p.sampler.getBankPath(), playing.getFullPathName()) << status();
            if (hostState)
                p.setStateInformation (saved.state.getData(), (int) saved.state.getSize());
            else
                view->loadProject (saved.project);
            editor_kit::pumpMessages();
        }
    };
}

TEST_F (OpenedElsewhere, AProjectWhoseBankIsMissingOrRefusedPlaysWhatAGenerationGivesInTheBankThatPlays)
{
    constexpr int32_t seed = 4242;
    const auto fluid = debianBanks.getChildFile ("FluidR3_GM.sf2");
    const auto gs = debianBanks.getChildFile ("FluidR3_GS.sf2");
    const auto tim = debianBanks.getChildFile ("TimGM6mb.sf2");
    ASSERT_TRUE (fluid.existsAsFile() && gs.existsAsFile() && tim.existsAsFile()) << "tools/install-packages.sh installs them";

    for (const auto& [savedWith, playing] : { std::pair { fluid, tim }, std::pair { gs, tim }, std::pair { tim, fluid } })
    {
        for (const auto fate : { SavedBankFate::missing, SavedBankFate::cannotSound })
        {
            const auto saved = saveElsewhere (savedWith, seed);
            makeFate (saved.bank, fate);
            for (const bool hostState : { false, true })
            {
                SCOPED_TRACE (savedWith.getFileName() + " saved, " + playing.getFileName() + " plays, " + describe (fate)
                              + (hostState ? ", host state" : ", project file"));
                openWhere (playing, saved, hostState);
                ASSERT_EQ (p.sampler.getBankPath(), playing.getFullPathName()) << status();
                ASSERT_TRUE (std::any_of (p.parts.begin(), p.parts.end(), [] (const auto& notes) { return ! notes.empty(); }))
                    << "the piece was read";

                const auto opened = p.takeGeneration().piece.sounds;
                ASSERT_TRUE (p.orchestrate (seed));
                const auto generated = p.takeGeneration().piece.sounds;
                juce::StringArray wrong;
                const auto named = [this] (int preset) { return preset < 0 ? juce::String ("-") : p.sampler.getPresetName (preset); };
                for (int part = 0; part < numParts; ++part)
                {
                    const auto i = (size_t) part;
                    if (opened.presets[i] != generated.presets[i] || opened.layerPresets[i] != generated.layerPresets[i])
                        wrong.add (partName (part) + ": " + named (opened.presets[i]) + " / " + named (opened.layerPresets[i])
                                   + " instead of " + named (generated.presets[i]) + " / " + named (generated.layerPresets[i]));
                    EXPECT_FLOAT_EQ (opened.layerMixes[i], generated.layerMixes[i]) << partName (part);
                }
                EXPECT_EQ (wrong.joinIntoString ("; "), "") << wrong.size() << " parts";
            }
        }
    }
}

TEST_F (OpenedElsewhere, APresetChosenByHandAndSavedStaysWhereTheBankThatPlaysHasIt)
{
    constexpr int32_t seed = 4242;
    const auto fluid = debianBanks.getChildFile ("FluidR3_GM.sf2");
    const auto tim = debianBanks.getChildFile ("TimGM6mb.sf2");
    // The flutes play a piccolo with a clarinet as their layer, by hand:
    // names both files have, at other preset numbers.
    const auto saved = saveElsewhere (fluid, seed, [] (MelvaneProcessor& author)
    {
        author.setPartPreset (0, author.sampler.findPresetByName ("Piccolo"));
        author.setPartLayer (0, author.sampler.findPresetByName ("Clarinet"), 0.3f);
    });
    makeFate (saved.bank, SavedBankFate::missing);

    for (const bool hostState : { false, true })
    {
        SCOPED_TRACE (hostState ? "host state" : "project file");
        openWhere (tim, saved, hostState);
        ASSERT_EQ (p.sampler.getBankPath(), tim.getFullPathName()) << status();
        EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartPreset (0)), "Piccolo");
        EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartLayerPreset (0)), "Clarinet");
        EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (0), 0.3f);
        // The parts left to the rule follow it.
        EXPECT_TRUE (p.sampler.getPresetName (p.sampler.getPartPreset (1)).containsIgnoreCase ("Oboe"))
            << p.sampler.getPresetName (p.sampler.getPartPreset (1));
        // The panel shows what plays.
        view->selectedPart = 0;
        view->refreshPartSound();
        EXPECT_EQ (view->instrumentBox.getText(), "Piccolo");
        EXPECT_EQ (view->layerBox.getText(), "Clarinet");
    }
}
