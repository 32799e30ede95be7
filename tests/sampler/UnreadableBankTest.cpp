// What a bank load refuses without waiting, reading or walking: pipes and
// other non-regular files named as a bank, a sample, a bank map or found by
// the default search, a file one byte over the size limit (refused before
// any byte is read), and folders too large or too deep to be a bank.
//
// The promises are about work not done, so the work is counted (bytes read,
// directory entries looked at). The time bounds left only tell a refusal
// from a hang: a pipe opened for reading blocks until a writer comes, which
// in these tests is never.

#include "sampler/BankFolders.h"
#include "sampler/BankLimits.h"
#include "sampler/MultiSampler.h"
#include "sampler/SfzFolder.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace testing_support;

namespace
{
    juce::File makeFifo (const juce::File& file)
    {
        file.deleteFile();
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Far beyond what a loaded machine needs to refuse (a few milliseconds),
    // far below forever.
    constexpr double hangBoundSeconds = 30.0;

    // Bytes this process has read through read() and its kin since it
    // started, as the kernel counts them (rchar in /proc/self/io).
    int64_t bytesReadByThisProcess()
    {
        std::ifstream io ("/proc/self/io");
        std::string key;
        int64_t value = 0;
        while (io >> key >> value)
            if (key == "rchar:")
                return value;
        ADD_FAILURE() << "no rchar in /proc/self/io";
        return 0;
    }

    /** Search places with the local data folder given and an empty working
        folder, everything else left out. */
    fenwald::BankSearchPlaces searchPlacesUnder (const juce::File& root, const char* localData)
    {
        fenwald::BankSearchPlaces places;
        places.localAppData = root.getChildFile (localData);
        places.workingFolder = root.getChildFile ("cwd");
        places.workingFolder.createDirectory();
        return places;
    }

    /** Half a second of note 69 on the first part sounds on both channels. */
    void expectANoteOnBothChannels (MultiSampler& engine)
    {
        engine.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> out (2, 22050);
        out.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
        engine.render (out, midi);
        EXPECT_GT (rmsDb (out.getReadPointer (0), out.getNumSamples()), -40.0);
        EXPECT_GT (rmsDb (out.getReadPointer (1), out.getNumSamples()), -40.0);
    }
}

TEST (UnreadableBanks, APipeNamedAsABankIsRefusedAtOnce)
{
    EngineRig rig;
    const auto pipe = makeFifo (rig.folder.getChildFile ("tubo.sf2"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (rig.sampler->loadBank (pipe));
    EXPECT_LT (secondsSince (start), hangBoundSeconds);
    EXPECT_EQ (rig.sampler->getStatusText(), "No se pudo leer el archivo.");
}

TEST (UnreadableBanks, APipeNamedAsASampleOrABankMapLeavesItOut)
{
    EngineRig rig;
    const auto folder = rig.folder.getChildFile ("sfz");
    folder.createDirectory();
    makeFifo (folder.getChildFile ("tubo.wav"));
    makeFifo (folder.getChildFile ("mapa.json"));
    folder.getChildFile ("pipe.sfz").replaceWithText ("<region> sample=tubo.wav\n");
    // A bank whose only sample is the pipe cannot sound and is refused; a
    // second preset that sounds lets it in.
    ASSERT_TRUE (writeSineWav (folder.getChildFile ("seno.wav")));
    folder.getChildFile ("seno.sfz").replaceWithText ("<region> sample=seno.wav\n");

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (rig.sampler->loadBank (folder)); // the definitions read; the pipe's sample is not
    rig.sampler->preloadPartPresets();
    EXPECT_LT (secondsSince (start), hangBoundSeconds);
    EXPECT_FALSE (rig.sampler->isBankMapLoaded());
    EXPECT_TRUE (rig.sampler->getBank()->regionsOf (0).empty());
    rig.sampler.reset(); // the preset reader stops without waiting on a pipe
    EXPECT_LT (secondsSince (start), 2 * hangBoundSeconds);
}

TEST (UnreadableBanks, TheDefaultSearchPassesOverPipes)
{
    const auto root = freshFolder ("fifo-search");
    fenwald::BankSearchPlaces places;
    places.workingFolder = root;
    makeFifo (root.getChildFile (fenwald::defaultBankFileName));
    makeFifo (root.getChildFile ("otro.sf2"));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (fenwald::findDefaultBankIn (places), juce::File());
    const auto real = sinePresets (1).writeTo (root.getChildFile ("real.sf2"));
    EXPECT_EQ (fenwald::findDefaultBankIn (places), real);
    EXPECT_LT (secondsSince (start), hangBoundSeconds);
}

TEST (UnreadableBanks, OneByteOverTheLimitIsRefusedBeforeReading)
{
    EngineRig rig;
    ASSERT_TRUE (rig.load (sinePresets (2)));
    const auto bankBefore = rig.sampler->getBank();

    const auto huge = rig.folder.getChildFile ("justo.sf2");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 600ull * 1048576ull + 1ull); // sparse
    const auto readBefore = bytesReadByThisProcess();
    EXPECT_FALSE (rig.sampler->loadBank (huge));
    EXPECT_LT (bytesReadByThisProcess() - readBefore, 64 * 1024) << "the 600 MB were read, not refused";
    EXPECT_EQ (rig.sampler->getBank(), bankBefore);
    huge.deleteFile();
}

TEST (UnreadableBanks, TheRootAndDeepFoldersAreRefusedWithoutWalkingThem)
{
    EngineRig rig;
    ASSERT_TRUE (rig.load (sinePresets (2)));
    const auto bankBefore = rig.sampler->getBank();

    auto deep = freshFolder ("deep");
    const auto top = deep;
    for (int level = 0; level < 8; ++level)
        deep = deep.getChildFile ("d" + juce::String (level));
    deep.createDirectory();
    deep.getChildFile ("lejos.sfz").replaceWithText ("<region> sample=a.wav\n");

    const auto shallow = freshFolder ("shallow");
    shallow.getChildFile ("strings/violins").createDirectory();
    shallow.getChildFile ("strings/violins/legato.sfz").replaceWithText ("<region> sample=a.wav\n");
    ASSERT_TRUE (writeSineWav (shallow.getChildFile ("strings/violins/a.wav")));

    // The root holds far more than the cap within three levels; the deep
    // folder's only .sfz is eight levels down, so its walk stops at the
    // fourth level having looked at one folder per level.
    struct Case { juce::File folder; int64_t mostEntries; };
    for (const auto& c : { Case { juce::File ("/"), fenwald::sfzMaxFolderEntries + 1 }, Case { top, 4 } })
    {
        SCOPED_TRACE (c.folder.getFullPathName());
        juce::Array<juce::File> found;
        int64_t entries = -1;
        EXPECT_FALSE (fenwald::findBankSfzFiles (c.folder, found, &entries));
        EXPECT_TRUE (found.isEmpty());
        EXPECT_GT (entries, 0);
        EXPECT_LE (entries, c.mostEntries);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (fenwald::isSfzBankFolder (c.folder));
        EXPECT_FALSE (rig.sampler->loadBank (c.folder));
        EXPECT_LT (secondsSince (start), hangBoundSeconds);
        EXPECT_EQ (rig.sampler->getStatusText(), "test.sf2 · 2 instrumentos");
    }
    EXPECT_EQ (rig.sampler->getBank(), bankBefore);

    EXPECT_TRUE (fenwald::isSfzBankFolder (shallow));
    ASSERT_TRUE (rig.sampler->loadBank (shallow));
    EXPECT_EQ (rig.sampler->getPresetName (0), "strings/violins/legato");
}

TEST (UnreadableBanks, AnInstalledBankThatCannotBeReadGivesWayToTheNextBankAndSaysWhy)
{
    struct Case { const char* name; const char* file; const char* content; const char* silentWav = nullptr; const char* reason = ""; };
    const Case cases[] = {
        { "no bank at all", "readme.txt", "hola" },
        { "a damaged SoundFont", "banco.sf2", "RIFF, but nothing more" },
        // Banks that read but cannot sound: every part would stay silent.
        { "an SFZ whose sample is missing", "orquesta.sfz", "<region> sample=Samples/falta.wav\n", nullptr,
          "No suena: ninguna de sus muestras se puede leer. La primera que falta es Samples/falta.wav" },
        { "an SFZ whose sample is silence", "orquesta.sfz", "<region> sample=nada.wav\n", "nada.wav",
          "No suena: sus muestras están vacías o en silencio." },
    };
    const auto saved = fenwald::getBankSearchPlacesOverride();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto places = searchPlacesUnder (freshFolder ("installed-fallback"), "local");
        const auto installed = fenwald::bankRootFolder (places).getChildFile ("Ventrosk Orquesta");
        installed.createDirectory();
        installed.getChildFile (".instalado").replaceWithText ("{}");
        installed.getChildFile (c.file).replaceWithText (c.content);
        if (c.silentWav != nullptr)
            ASSERT_TRUE (writeSineWav (installed.getChildFile (c.silentWav), 0.0));
        sinePresets (3).writeTo (places.workingFolder.getChildFile (fenwald::defaultBankFileName));
        fenwald::setBankSearchPlacesOverride (places);

        MultiSampler engine;
        ASSERT_TRUE (engine.waitForStartupBank (20000));
        EXPECT_EQ (engine.getNumPresets(), 3);
        const auto status = engine.getStatusText();
        EXPECT_TRUE (status.startsWith (fenwald::defaultBankFileName)) << status;
        EXPECT_TRUE (status.contains ("El banco instalado en " + installed.getFullPathName() + " no se pudo cargar: "
                                      + juce::String::fromUTF8 (c.reason))) << status;

        // The bank that took its place plays.
        expectANoteOnBothChannels (engine);
    }
    fenwald::setBankSearchPlacesOverride (saved);
}

TEST (UnreadableBanks, TheStartUpSearchPassesOverAFoundBankThatCannotSoundAndSaysWhy)
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";

    // The reason each bad bank gives when it is loaded alone.
    const auto readerReason = [] (const juce::File& bank)
    {
        EngineRig rig;
        EXPECT_FALSE (rig.sampler->loadBank (bank));
        return rig.sampler->getErrorText();
    };

    struct Case { const char* what; const char* name; };
    const Case cases[] = { { "a SoundFont whose samples are all zero", "Silent.sf2" },
                           { "a file of garbage bytes", "Roto.sf2" } };
    const auto saved = fenwald::getBankSearchPlacesOverride();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto places = searchPlacesUnder (freshFolder ("silent-first"), "home/.local/share");

        // Found first: the Brisolde folder comes before the Fenwald one.
        const auto bad = places.localAppData.getChildFile ("Brisolde").getChildFile (c.name);
        ASSERT_TRUE (bad.getParentDirectory().createDirectory().wasOk());
        if (juce::String (c.name) == "Silent.sf2")
        {
            SoundFontWriter writer;
            const int zeros = writer.addSample ("cero", std::vector<int16_t> (44100, 0), 44100, 69, 0, 44000);
            writer.addPreset ("Flute", 0, 73, { writer.addInstrument ("Flute", { { 0, 127, 0, 127, zeros, { { 54, 1 } } } }) });
            writer.writeTo (bad);
        }
        else
        {
            juce::MemoryBlock garbage (4096);
            juce::Random random (20240611);
            random.fillBitsRandomly (garbage.getData(), garbage.getSize());
            ASSERT_TRUE (bad.replaceWithData (garbage.getData(), garbage.getSize()));
        }
        const auto working = places.localAppData.getChildFile ("Fenwald/FluidR3_GM.sf2");
        ASSERT_TRUE (working.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (fluidR3.createSymbolicLink (working, true));
        ASSERT_EQ (fenwald::findDefaultBankIn (places), bad) << "the bad bank is the one found first";
        const auto reason = readerReason (bad);
        ASSERT_TRUE (reason.isNotEmpty());

        fenwald::setBankSearchPlacesOverride (places);
        MultiSampler engine;
        ASSERT_TRUE (engine.waitForStartupBank (30000));
        fenwald::setBankSearchPlacesOverride (saved);
        EXPECT_EQ (engine.getBankPath(), working.getFullPathName()) << engine.getStatusText();

        // The status names the bank passed over and why, in the reader's words.
        const auto status = engine.getStatusText();
        EXPECT_TRUE (status.startsWith ("FluidR3_GM.sf2 · ")) << status;
        EXPECT_TRUE (status.contains ("El banco " + bad.getFullPathName() + " no se pudo cargar: " + reason)) << status;
        EXPECT_FALSE (status.contains ("No se pudo leer " + bad.getFileName())) << status;

        // The bank that took its place plays, on both channels.
        expectANoteOnBothChannels (engine);

        // Alone, with nothing after it: a bank that was read says why it
        // cannot sound; one that could not be read says so, by name.
        ASSERT_TRUE (working.deleteFile());
        fenwald::setBankSearchPlacesOverride (places);
        MultiSampler alone;
        ASSERT_TRUE (alone.waitForStartupBank (30000));
        fenwald::setBankSearchPlacesOverride (saved);
        EXPECT_FALSE (alone.hasBank());
        EXPECT_EQ (alone.getStatusText(), juce::String (c.name) == "Silent.sf2"
                                              ? "El banco " + bad.getFullPathName() + " no se pudo cargar: " + reason
                                              : "No se pudo leer " + bad.getFileName());
    }
    fenwald::setBankSearchPlacesOverride (saved);
}
