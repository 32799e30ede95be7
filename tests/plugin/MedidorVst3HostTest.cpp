// Loads the built "Quillmere Medidor.vst3" through JUCE's VST3 hosting, as a
// DAW would: its name and buses, blocks through it, its state in a fresh
// instance, and its editor.

#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/MeterSlots.h"
#include "meterlink/SlotWords.h"
#include "tests/meter/DamagedMeterStates.h"
#include "HostCopyBytes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    juce::String bundlePath()
    {
        return juce::File (QUILLMERE_MEDIDOR_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }

    /** A temporary home, so the meter reads no idioma.txt of the user's and
        keeps what it cannot read in a data folder of the test's own. */
    void useTemporaryHome()
    {
        static const juce::TemporaryFile home;
        static const bool done = [] {
            const auto folder = home.getFile();
            folder.createDirectory();
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
            return true;
        }();
        juce::ignoreUnused (done);
    }

    /** The hosted meter opens this user's real shared block; when the block
        did not exist before the tests, its name is removed again at the end,
        so the tests leave nothing behind. */
    struct RealBlockCleanup
    {
        const std::string name = "/QuillmereMedidores3." + std::to_string (::geteuid());
        const bool existed = juce::File ("/dev/shm" + juce::String (name)).exists();
        ~RealBlockCleanup()
        {
            if (! existed)
                ::shm_unlink (name.c_str());
        }
    };
    const RealBlockCleanup realBlockCleanup;

    class HostedMedidor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            useTemporaryHome();
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundlePath());
            ASSERT_EQ (found.size(), 1) << bundlePath();
            description = *found[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };
}

TEST_F (HostedMedidor, IsAnEffectWithEqualInputAndOutput)
{
    EXPECT_EQ (description.name, "Quillmere Medidor");
    EXPECT_EQ (description.manufacturerName, "Ventrosk");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Quillmere Medidor");
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Entrada");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Salida");
    for (auto* parameter : plugin->getParameters())
        EXPECT_TRUE (parameter == plugin->getBypassParameter() || parameter->getName (128).startsWith ("MIDI CC "))
            << parameter->getName (128);

    // Mono in and out is accepted.
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->setBusesLayout (layout));
}

TEST_F (HostedMedidor, PassesAudioAtUnityGain)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 16; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                audio.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (block * 512 + i) + ch));
        juce::AudioBuffer<float> input (audio);
        plugin->processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (audio.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
    }
    plugin->releaseResources();
}

TEST_F (HostedMedidor, StateRoundTripsIntoAFreshInstance)
{
    auto first = create();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_TRUE (again == state);
}

TEST_F (HostedMedidor, OpensItsEditor)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 280);
    editor.reset();
}

namespace
{
    /** The slots of the user's shared block that a meter holds. */
    std::vector<bool> slotsInUse (const MedidorSharedBlock& block)
    {
        std::vector<bool> held;
        for (const auto& slot : block.slots)
            held.push_back (loadWord (slot.inUse) != 0);
        return held;
    }
}

TEST_F (HostedMedidor, AStateItCannotReadGoesBackToTheHostUntilSomethingChangesAndIsTold)
{
    // The host's copy of a fresh meter: the meter's 197 bytes, then what
    // JUCE's wrapper adds after them.
    juce::MemoryBlock freshCopy;
    {
        auto fresh = create();
        ASSERT_NE (fresh, nullptr);
        fresh->getStateInformation (freshCopy);
    }
    const auto freshBytes = hostcopy::pluginBytesInside (freshCopy);
    const auto users = meter_test::usersMeterState();
    ASSERT_EQ (users.getSize(), 197u);
    ASSERT_GT (freshBytes.getSize(), users.getSize());
    const juce::MemoryBlock wrapperTail (static_cast<const char*> (freshBytes.getData()) + users.getSize(),
                                         freshBytes.getSize() - users.getSize());
    auto bytesWithTail = [&wrapperTail] (const juce::MemoryBlock& meterBytes) {
        juce::MemoryBlock joined (meterBytes);
        joined.append (wrapperTail.getData(), wrapperTail.getSize());
        return joined;
    };
    const auto usersCopy = hostcopy::withPluginBytesReplaced (freshCopy, bytesWithTail (users));

    // The hosted meter opens this user's block; the test finds the slot it takes there.
    auto* block = openMedidorBlock (medidorBlockObjectName());
    ASSERT_NE (block, nullptr);

    const auto kept = juce::File (std::getenv ("XDG_DATA_HOME")).getChildFile ("Quillmere/estados-rechazados");
    for (const auto& damage : meter_test::damagedMeterStates (users))
    {
        SCOPED_TRACE (damage.what);
        kept.deleteRecursively();
        const auto damaged = hostcopy::withPluginBytesReplaced (freshCopy, bytesWithTail (damage.bytes));
        ASSERT_FALSE (damaged.isEmpty());

        const auto heldBefore = slotsInUse (*block);
        auto meter = create();
        ASSERT_NE (meter, nullptr);
        const auto heldAfter = slotsInUse (*block);
        MedidorSlot* slot = nullptr;
        for (size_t i = 0; i < heldAfter.size(); ++i)
            if (heldAfter[i] && ! heldBefore[i])
                slot = &block->slots[i];
        ASSERT_NE (slot, nullptr);

        meter->setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
        meter->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        auto play = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        audio.setSample (ch, i, 0.1f * std::sin (0.05f * static_cast<float> (b * 512 + i)));
                meter->processBlock (audio, midi);
            }
        };

        // The host saves its song with the window closed, open, and after 300 blocks.
        auto expectHandedBack = [&] {
            juce::MemoryBlock copy;
            meter->getStateInformation (copy);
            EXPECT_TRUE (hostcopy::pluginBytesInside (copy) == bytesWithTail (damage.bytes));
        };
        expectHandedBack();
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (meter->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            // The window is taller than its 280 px by the notice it shows.
            EXPECT_EQ (editor->getWidth(), 440);
            EXPECT_GT (editor->getHeight(), 280);
            expectHandedBack();
        }
        play (300);
        expectHandedBack();

        // Kept on the disk byte for byte.
        const auto files = kept.findChildFiles (juce::File::findFiles, false);
        ASSERT_EQ (files.size(), 1);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (files[0].loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == damage.bytes);

        // The main plug-in's calibration sync changes the correction: the
        // host's next copy is the meter's own, and it reads back.
        postSlotCommand (*slot, { 3.0f, 80.0f, 250.0f, 1.5f, 5000.0f, -2.0f, true });
        play (1);
        juce::MemoryBlock afterSync;
        meter->getStateInformation (afterSync);
        const auto ownBytes = hostcopy::pluginBytesInside (afterSync);
        EXPECT_FALSE (ownBytes == bytesWithTail (damage.bytes));
        EXPECT_FALSE (ownBytes == freshBytes);
        auto next = create();
        ASSERT_NE (next, nullptr);
        next->setStateInformation (afterSync.getData(), static_cast<int> (afterSync.getSize()));
        juce::MemoryBlock nextCopy;
        next->getStateInformation (nextCopy);
        EXPECT_TRUE (hostcopy::pluginBytesInside (nextCopy) == ownBytes);
        meter->releaseResources();

        // A meter holding the user's state keeps it.
        auto holding = create();
        ASSERT_NE (holding, nullptr);
        holding->setStateInformation (usersCopy.getData(), static_cast<int> (usersCopy.getSize()));
        holding->setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
        juce::MemoryBlock holdingCopy;
        holding->getStateInformation (holdingCopy);
        EXPECT_TRUE (hostcopy::pluginBytesInside (holdingCopy) == bytesWithTail (users));
    }
}
