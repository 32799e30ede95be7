// Loads the built "Quillmere Medidor.vst3" through JUCE's VST3 hosting, as a
// DAW would: its name and buses, blocks through it, its state in a fresh
// instance, and its editor.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    juce::String bundlePath()
    {
        return juce::File (QUILLMERE_MEDIDOR_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }

    /** A temporary home, so the meter reads no idioma.txt of the user's. */
    void useTemporaryHome()
    {
        static const juce::TemporaryFile home;
        static const bool done = [] {
            const auto folder = home.getFile();
            folder.createDirectory();
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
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
