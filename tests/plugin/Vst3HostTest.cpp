// Loads the built Quillmere.vst3 bundle through JUCE's VST3 hosting, as a DAW
// would, and checks what a host sees of it.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "../core/DamagedChapter.h"
#include "HostCopyBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace
{
    using hostcopy::pluginBytesInside;
    using hostcopy::withPluginBytes;

    /** The bundle folder: the binary lives in Quillmere.vst3/Contents/<arch>/. */
    juce::String bundlePath()
    {
        return juce::File (QUILLMERE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }

    /** The plug-in reads its language file and searches for its default bank
        below HOME: point HOME and the XDG folders at a fresh temporary home,
        once, before the first instance exists. */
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

    class HostedQuillmere : public ::testing::Test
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
            auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        /** The host's copy of a fresh instance that read hostState, as a
            DAW reopening its song makes it; empty when no instance is made. */
        juce::MemoryBlock copyAfterReopening (const juce::MemoryBlock& hostState)
        {
            juce::MemoryBlock copy;
            if (auto instance = create())
            {
                instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
                instance->getStateInformation (copy);
            }
            return copy;
        }

        /** The plug-in's own state inside the host's wrapper of it. */
        static juce::String projectXmlInside (const juce::MemoryBlock& hostState)
        {
            const auto bytes = pluginBytesInside (hostState);
            // The wrapper's bytes hold binary length fields: search them as bytes.
            const std::string_view raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
            const auto begin = raw.find ("<MelvaneProject");
            if (begin == std::string_view::npos)
                return {};
            auto end = raw.find ("</MelvaneProject>", begin);
            end = end == std::string_view::npos ? raw.find ("/>", begin) + 2 : end + 17;
            return juce::String::fromUTF8 (raw.data() + begin, static_cast<int> (end - begin));
        }

        /** The host's copy with the plug-in's "tempo=\"112\"" overwritten in
            place by replacement (as many bytes, so the wrapper's lengths stay
            valid); empty when the copy has no such text. */
        static juce::MemoryBlock withTempoBytes (const juce::MemoryBlock& hostState, const char* replacement)
        {
            return withPluginBytes (hostState, [replacement] (juce::MemoryBlock& bytes)
            {
                auto* data = static_cast<char*> (bytes.getData());
                const auto at = std::string_view (data, bytes.getSize()).find ("tempo=\"112\"");
                if (at == std::string_view::npos)
                    return false;
                std::memcpy (data + at, replacement, 11);
                return true;
            });
        }

        /** The host's copy holding the plug-in's state state instead of its own. */
        static juce::MemoryBlock holding (const juce::MemoryBlock& hostState, const juce::MemoryBlock& state)
        {
            return withPluginBytes (hostState, [&state] (juce::MemoryBlock& bytes) { bytes = state; return ! state.isEmpty(); });
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };
}

TEST_F (HostedQuillmere, DescribesItselfAsAnInstrument)
{
    EXPECT_EQ (description.name, "Quillmere");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostedQuillmere, HasOneOutputBusAndNoParametersOfItsOwn)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Quillmere");
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Orquesta");
    EXPECT_EQ (plugin->getBus (false, 0)->getNumberOfChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());

    // The VST3 client adds only its bypass parameter and the hidden MIDI
    // controller parameters; the plug-in itself declares none.
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (128);
        EXPECT_TRUE (parameter == plugin->getBypassParameter() || name.startsWith ("MIDI CC "))
            << name;
    }
}

TEST_F (HostedQuillmere, OpensItsEditorThroughTheHost)
{
    // The processor's library links no window: the plug-in target hands it
    // the editor's factory, and a host must still get the editor.
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    editor.reset();
}

TEST_F (HostedQuillmere, ProcessesBlocksWithMidi)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8) 100), 10);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block), 400);
        audio.clear();
        plugin->processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
    }
    plugin->releaseResources();
}

TEST_F (HostedQuillmere, StateRoundTripsIntoAFreshInstance)
{
    auto first = create();
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto original = projectXmlInside (state);
    ASSERT_TRUE (original.contains ("tempo=\"112\"")) << original;

    // Change the tempo inside the host's copy, byte for byte in place, and
    // hand it to a fresh instance.
    const auto changed = withTempoBytes (state, "tempo=\"097\"");
    ASSERT_FALSE (changed.isEmpty());

    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));

    juce::MemoryBlock secondState;
    second->getStateInformation (secondState);
    const auto restored = projectXmlInside (secondState);
    EXPECT_TRUE (restored.contains ("tempo=\"97\"")) << restored;
    EXPECT_EQ (restored.replace ("tempo=\"97\"", "tempo=\"112\""), original);

    // And once more, unchanged, into a third instance.
    EXPECT_EQ (projectXmlInside (copyAfterReopening (secondState)), restored);
}

TEST_F (HostedQuillmere, AStateItRefusesGoesBackToTheHostAsItCameAndIsKeptOnTheDisk)
{
    auto first = create();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock state;
    first->getStateInformation (state);

    const struct
    {
        const char* what;
        juce::MemoryBlock damaged;
    } cases[] {
        // One byte of the project inside the host's copy damaged in place (a
        // "<" inside a value): a state the plug-in's reader refuses whole.
        { "a byte of the project", withTempoBytes (state, "tempo=\"1<2\"") },
        // A byte of the header that says what the block holds: read by nothing.
        { "a byte of the block's header", withPluginBytes (state, [] (juce::MemoryBlock& bytes) { bytes[1] ^= 0x04; return true; }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (c.damaged.isEmpty());
        const auto damagedProject = projectXmlInside (c.damaged);
        ASSERT_TRUE (damagedProject.contains ("tempo=\"1")) << damagedProject.substring (0, 200);
        const auto damagedBytes = pluginBytesInside (c.damaged);

        const auto kept = juce::File (std::getenv ("XDG_DATA_HOME")).getChildFile ("Quillmere/estados-rechazados");
        kept.deleteRecursively();
        auto second = create();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (c.damaged.getData(), static_cast<int> (c.damaged.getSize()));

        // The host saves its song: the plug-in's part of it is the refused project, byte for byte.
        for (int save = 0; save < 2; ++save)
        {
            juce::MemoryBlock secondState;
            second->getStateInformation (secondState);
            EXPECT_EQ (projectXmlInside (secondState), damagedProject);
            EXPECT_EQ (std::memcmp (pluginBytesInside (secondState).getData(), damagedBytes.getData(), 8), 0); // the header too
        }
        // And a copy of it waits in the plug-in's data folder.
        const auto files = kept.findChildFiles (juce::File::findFiles, false);
        ASSERT_EQ (files.size(), 1);
        juce::MemoryBlock keptCopy;
        ASSERT_TRUE (files[0].loadFileAsData (keptCopy));
        const std::string_view keptBytes (static_cast<const char*> (keptCopy.getData()), keptCopy.getSize());
        EXPECT_NE (keptBytes.find (damagedProject.toStdString()), std::string_view::npos);
    }
}

TEST_F (HostedQuillmere, AcceptsOnlyTheStereoOutputLayout)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);

    struct Case { juce::AudioChannelSet set; bool accepted; };
    for (const auto& c : { Case { juce::AudioChannelSet::mono(), false }, Case { juce::AudioChannelSet::create5point1(), false },
                           Case { juce::AudioChannelSet::create7point1(), false }, Case { juce::AudioChannelSet::stereo(), true } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted) << c.set.getDescription();
        EXPECT_EQ (plugin->getBus (false, 0)->getNumberOfChannels(), 2) << c.set.getDescription();
    }
}

namespace
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");

    /** The default bank installed as tools/install-default-bank.sh does it,
        a link in the local application-data "Fenwald" folder, for one scope. */
    struct DefaultBankInstalled
    {
        DefaultBankInstalled() { folder.createDirectory(); installed = fluidR3.createSymbolicLink (link, true); }
        ~DefaultBankInstalled() { link.deleteFile(); }

        const juce::File folder = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Fenwald");
        const juce::File link = folder.getChildFile ("FluidR3_GM.sf2");
        bool installed = false;
    };

    /** Plays a note every 40 blocks, as fast as the instance renders, until
        it sounds (its bank has arrived) or 120 s have passed; the
        milliseconds that took. */
    double playUntilItSounds (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (44100.0, 512);
        float peak = 0.0f;
        double untilSoundMs = 0.0;
        const auto built = juce::Time::getMillisecondCounterHiRes();
        for (int block = 0; peak < 1.0e-3f && untilSoundMs < 120000.0; ++block)
        {
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
            plugin.processBlock (audio, midi);
            peak = std::max (audio.getMagnitude (0, 0, 512), audio.getMagnitude (1, 0, 512));
            untilSoundMs = juce::Time::getMillisecondCounterHiRes() - built;
            if (peak < 1.0e-3f)
                juce::Thread::sleep (5);
        }
        EXPECT_GT (peak, 1.0e-3f);
        plugin.releaseResources();
        return untilSoundMs;
    }
}

TEST_F (HostedQuillmere, ConstructsAtOnceAndTheDefaultBankArrivesLaterAndSounds)
{
    if (! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";

    // The bundle's module is loaded and unloaded with the first and last
    // instance (some 200 ms here, with no bank); an instance made before the
    // bank is installed keeps it loaded, as a host does while it scans.
    auto keeper = create();
    const DefaultBankInstalled bank;
    ASSERT_TRUE (bank.installed);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto plugin = create();
    const double constructionMs = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_NE (plugin, nullptr);

    // Reading this 148 MB bank takes 0.7 s or more on an idle machine. A
    // construction that waited for it would leave next to nothing of that
    // time to pass before the first sound; one that returns at once leaves
    // most of the reading still to do. Both slow down together on a loaded
    // machine, so the test compares the two instead of timing either. (The
    // speed itself, well under 100 ms on an idle machine, is a figure to
    // measure, not a test to time.)
    const double untilSoundMs = playUntilItSounds (*plugin);
    RecordProperty ("construction_ms", juce::String (constructionMs, 1).toStdString());
    RecordProperty ("until_sound_ms", juce::String (untilSoundMs, 1).toStdString());
    EXPECT_LT (constructionMs, untilSoundMs) << "construction " << constructionMs << " ms, then "
                                             << untilSoundMs << " ms until the bank sounds";
}

TEST_F (HostedQuillmere, AFreshInstanceHandsARefusedStateBackWhileTheDefaultBankArrives)
{
    if (! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    auto first = create();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto damaged = withTempoBytes (state, "tempo=\"1<2\"");
    ASSERT_FALSE (damaged.isEmpty());

    // A DAW opens its song: a fresh instance, its state at once, the bank still loading.
    const DefaultBankInstalled bank;
    ASSERT_TRUE (bank.installed);
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    playUntilItSounds (*plugin);

    juce::MemoryBlock copy;
    plugin->getStateInformation (copy);
    EXPECT_EQ (projectXmlInside (copy), projectXmlInside (damaged));
}

namespace
{
    /** A user's project (a long chapter and a generated piece) as the
        plug-in hands it to a host, written once by a program of its own. */
    const juce::MemoryBlock& usersProject()
    {
        static const juce::MemoryBlock state = []
        {
            const auto file = juce::File::createTempFile (".dat");
            juce::ChildProcess writer;
            juce::MemoryBlock bytes;
            if (writer.start (juce::StringArray { QUILLMERE_WRITE_USER_PROJECT, file.getFullPathName() })
                && writer.waitForProcessToFinish (600000) && writer.getExitCode() == 0)
                file.loadFileAsData (bytes);
            file.deleteFile();
            return bytes;
        }();
        return state;
    }
}

TEST_F (HostedQuillmere, ARefusedStateAfterAGoodOneLeavesTheGoodProjectInTheHostsNextCopy)
{
    const auto& project = usersProject();
    ASSERT_GT (project.getSize(), 300000u);
    RecordProperty ("users_project_bytes", static_cast<int> (project.getSize()));
    const auto refusedProject = refused_states::withDamagedChapter (project);
    ASSERT_FALSE (refusedProject.isEmpty());

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock own;
    plugin->getStateInformation (own);

    // The song opens with the user's project, then a state the plug-in refuses comes.
    const auto good = holding (own, project);
    plugin->setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    juce::MemoryBlock afterGood;
    plugin->getStateInformation (afterGood);
    const auto goodProject = projectXmlInside (afterGood);
    ASSERT_TRUE (goodProject.contains ("<Capitulo nombre=\"Faro\"")) << goodProject.substring (0, 400);

    const auto refused = holding (own, refusedProject);
    plugin->setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
    juce::MemoryBlock afterRefused;
    plugin->getStateInformation (afterRefused);
    EXPECT_EQ (projectXmlInside (afterRefused), goodProject);

    // The DAW saves and reopens the song: the user's project, whole.
    EXPECT_EQ (projectXmlInside (copyAfterReopening (afterRefused)), goodProject);
}
