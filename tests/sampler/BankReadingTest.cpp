// Banks as users meet them: large but legal SFZ programs and bank maps read
// (or refused) promptly, the usual library layout of program and sample
// folders, and banks shared and freed across engines.

#include "sampler/BankFolders.h"
#include "sampler/MultiSampler.h"
#include "sampler/SharedBankCache.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SlowSfzPrograms.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
using juce::MidiMessage;

namespace
{
    // A read that takes longer than this has hung (the quadratic readers
    // took minutes); the real figures come from bench/bank_reader_bench.
    // Sanitizer builds run the readers ten to thirty times slower.
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    constexpr double hangBoundMs = 60000.0;
#else
    constexpr double hangBoundMs = 5000.0;
#endif

    juce::File writeText (const juce::File& file, const std::string& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());
        return file;
    }

    double millisecondsOf (const std::function<void()>& work)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    /** Plays a note on part 0 with the given preset and gives the level of
        each channel, dB. */
    std::pair<double, double> levelsOfPreset (EngineRig& rig, int preset, int note = 60)
    {
        auto& s = *rig.sampler;
        s.setPartPreset (0, preset);
        s.preloadPartPresets();
        const auto out = rig.blocks (20, 512, { { 0, MidiMessage::noteOn (1, note, 1.0f), 0 } });
        rig.block (512, { { 0, MidiMessage::noteOff (1, note), 0 } });
        rig.blocks (40, 512);
        return { rmsDb (out.getReadPointer (0, 2048), 6144), rmsDb (out.getReadPointer (1, 2048), 6144) };
    }
}

TEST (BankReading, LargeLegalProgramsAreReadOrRefusedPromptly)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        { "group of 45000 opcodes over 45000 regions", groupOverRegions (45000), true },
        { "25000 defines over 25000 lines", definesOverLines (25000, false), true },
        { "48 KB that includes itself twice", includesItselfTwice (48 * 1024), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_LE (c.text.size(), (size_t) 1024 * 1024);
        EngineRig rig;
        rig.sampler->prepareToPlay (44100.0, 512);
        rig.sampler->setReverbMix (0.0f);
        const auto bank = rig.folder.getChildFile ("bank");
        ASSERT_TRUE (writeSineWav (bank.getChildFile ("tone.wav")));
        writeText (bank.getChildFile ("program.sfz"), c.text);

        bool loaded = false;
        const double ms = millisecondsOf ([&] { loaded = rig.sampler->loadBank (bank); });
        EXPECT_LT (ms, hangBoundMs);
        EXPECT_EQ (loaded, c.loads) << rig.sampler->getStatusText();
        if (loaded)
        {
            const auto [left, right] = levelsOfPreset (rig, 0);
            EXPECT_GT (left, -40.0);
            EXPECT_GT (right, -40.0);
        }
        else
        {
            // Refused whole, and the status names the file and the limit.
            EXPECT_FALSE (rig.sampler->hasBank());
            EXPECT_TRUE (rig.sampler->getStatusText().contains ("program.sfz")) << rig.sampler->getStatusText();
            EXPECT_TRUE (rig.sampler->getStatusText().contains ("8 MB")) << rig.sampler->getStatusText();
        }
    }
}

TEST (BankReading, SamplePathsLongerThanAFileSystemTakesAreLeftOutAndNamed)
{
    // No file system opens a path of more than 4096 bytes: regions naming
    // one are left out, and the status names the program and the reason.
    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 512);
    rig.sampler->setReverbMix (0.0f);
    const auto only = rig.folder.getChildFile ("only");
    ASSERT_TRUE (writeSineWav (only.getChildFile ("tone.wav")));
    writeText (only.getChildFile ("program.sfz"), longInheritedPath (64 * 1024, 30000));

    const double cpuStart = processCpuMilliseconds();
    EXPECT_FALSE (rig.sampler->loadBank (only));
    EXPECT_LT (processCpuMilliseconds() - cpuStart, hangBoundMs);
    EXPECT_FALSE (rig.sampler->hasBank());
    EXPECT_EQ (rig.sampler->getStatusText(),
               "El banco SFZ nombra muestras con rutas de más de 4096 bytes, más de lo que admite un sistema de archivos: program.sfz");

    const auto mixed = rig.folder.getChildFile ("mixed");
    ASSERT_TRUE (writeSineWav (mixed.getChildFile ("tone.wav")));
    writeText (mixed.getChildFile ("long.sfz"), longInheritedPath (256 * 1024, 3000, true));
    writeText (mixed.getChildFile ("tone.sfz"), "<region> sample=tone.wav key=60\n");
    ASSERT_TRUE (rig.sampler->loadBank (mixed)) << rig.sampler->getStatusText();
    ASSERT_EQ (rig.sampler->getNumPresets(), 1);
    EXPECT_EQ (rig.sampler->getPresetName (0), "tone");
    EXPECT_EQ (rig.sampler->getLoadWarning(), "muestras con rutas de más de 4096 bytes, omitidas: long.sfz");
    const auto [left, right] = levelsOfPreset (rig, 0, 60);
    EXPECT_GT (left, -40.0);
    EXPECT_GT (right, -40.0);
}

TEST (BankReading, ASamplePathOfSixtyThousandFoldersIsLookedUpPromptly)
{
    // A missing sample is looked up again ignoring case; the path's depth
    // must not multiply the work (once about a minute of processor time for this bank).
    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 512);
    rig.sampler->setReverbMix (0.0f);
    const auto bank = rig.folder.getChildFile ("bank");
    ASSERT_TRUE (writeSineWav (bank.getChildFile ("tone.wav")));
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "a/";
    writeText (bank.getChildFile ("program.sfz"), "<region> sample=" + deep + "s.wav key=40\n<region> sample=tone.wav key=60\n");

    const double cpuStart = processCpuMilliseconds();
    ASSERT_TRUE (rig.sampler->loadBank (bank)) << rig.sampler->getStatusText();
    EXPECT_LT (processCpuMilliseconds() - cpuStart, hangBoundMs);

    const auto [left, right] = levelsOfPreset (rig, 0, 60);
    EXPECT_GT (left, -40.0);
    EXPECT_GT (right, -40.0);
}

TEST (BankReading, ProgramAndSampleFoldersLoadAndSoundInsideTheBankRoot)
{
    // The usual free library: programs in one folder, samples in a sibling,
    // reached with "..", written with backslashes or slashes; a path that
    // climbs out of the library is dropped and named.
    const auto scratch = freshFolder ("library-layout");
    const auto library = scratch.getChildFile ("Library");
    ASSERT_TRUE (writeSineWav (library.getChildFile ("Samples/pizz/a0_vl4_rr1.wav"), 441.0));
    ASSERT_TRUE (writeSineWav (library.getChildFile ("mono_sample.wav"), 331.0));
    ASSERT_TRUE (writeSineWav (scratch.getChildFile ("outside.wav"), 551.0));
    writeText (library.getChildFile ("Programs/pizz.sfz"), "<region> sample=..\\Samples\\pizz\\a0_vl4_rr1.wav key=60\n");
    writeText (library.getChildFile ("Programs/mono.sfz"), "<region> sample=../mono_sample.wav key=60\n");
    writeText (library.getChildFile ("Programs/escape.sfz"),
               "<region> sample=../../outside.wav key=100\n"
               "<region> sample=..\\Samples\\pizz\\a0_vl4_rr1.wav key=60\n");

    struct Case
    {
        juce::File chosen;
        juce::StringArray presets;
    };
    const Case cases[] = {
        { library, { "Programs/escape", "Programs/mono", "Programs/pizz" } },
        { library.getChildFile ("Programs/pizz.sfz"), { "pizz" } },
        { library.getChildFile ("Programs/mono.sfz"), { "mono" } },
        { library.getChildFile ("Programs/escape.sfz"), { "escape" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        EngineRig rig;
        rig.sampler->prepareToPlay (44100.0, 512);
        rig.sampler->setReverbMix (0.0f);
        ASSERT_TRUE (rig.sampler->loadBank (c.chosen)) << rig.sampler->getStatusText();
        ASSERT_EQ (rig.sampler->getNumPresets(), c.presets.size());

        for (int i = 0; i < c.presets.size(); ++i)
        {
            SCOPED_TRACE (c.presets[i]);
            ASSERT_EQ (rig.sampler->getPresetName (i), c.presets[i]);
            const auto [left, right] = levelsOfPreset (rig, i, 60);
            EXPECT_GT (left, -40.0);
            EXPECT_GT (right, -40.0);
        }

        // The escaping region is left out: its key stays silent, and the
        // status names the path.
        const int escape = rig.sampler->findPresetByName (c.presets.size() == 3 ? "Programs/escape" : "escape");
        const bool hasEscape = escape >= 0;
        if (hasEscape)
        {
            const auto [left, right] = levelsOfPreset (rig, escape, 100);
            EXPECT_LT (left, -100.0);
            EXPECT_LT (right, -100.0);
            EXPECT_TRUE (rig.sampler->getLoadWarning().contains ("../../outside.wav")) << rig.sampler->getLoadWarning();
            EXPECT_TRUE (rig.sampler->getStatusText().contains ("../../outside.wav")) << rig.sampler->getStatusText();
        }
        else
        {
            EXPECT_EQ (rig.sampler->getLoadWarning(), "");
        }
    }
}

TEST (BankReading, LargeBankMapsAreReadOrRefusedPromptlyAndSaySo)
{
    // Presets P0, P1, P2; the map sends every instrument to P1, and part 1's
    // instrument 17 to P0.
    auto mapOf = [] (size_t targetBytes)
    {
        std::string text = "{\"instrumentos\": {";
        for (int key = 0; text.size() + 32 < targetBytes; ++key)
            text += "\"" + std::to_string (key) + "\": \"P1\", ";
        text += "\"0\": \"P1\"}, \"porParte\": {\"1:17\": \"P0\"}}";
        return text;
    };

    struct Case
    {
        const char* name;
        std::string map;
        bool used;
    };
    const Case cases[] = {
        { "just under the 4 MB cap", mapOf (4 * 1024 * 1024 - 64), true },
        { "over the cap", mapOf (4 * 1024 * 1024 + 64), false },
        { "malformed", "{\"instrumentos\": {\"15\": \"P2\",", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        const auto bank = rig.folder.getChildFile ("orquesta.sf2");
        sinePresets (3).writeTo (bank);
        writeText (rig.folder.getChildFile ("mapa.json"), c.map);

        bool loaded = false;
        const double ms = millisecondsOf ([&] { loaded = rig.sampler->loadBank (bank); });
        ASSERT_TRUE (loaded);
        EXPECT_LT (ms, hangBoundMs);
        EXPECT_EQ (rig.sampler->isBankMapLoaded(), c.used);
        if (c.used)
        {
            EXPECT_EQ (rig.sampler->getPartPreset (0), 1);
            EXPECT_EQ (rig.sampler->getPartPreset (1), 0); // part 1 plays instrument 17: its own entry
            EXPECT_EQ (rig.sampler->getStatusText(), "orquesta.sf2 · 3 instrumentos");
        }
        else
        {
            // Not used, and the status says so instead of dropping it silently.
            EXPECT_EQ (rig.sampler->getPartPreset (0), 2); // instrument 15, clamped to the bank
            EXPECT_EQ (rig.sampler->getPartPreset (1), 2);
            EXPECT_EQ (rig.sampler->getStatusText(), "orquesta.sf2 · 3 instrumentos · mapa.json no se pudo leer y no se usa");
        }
    }
}

TEST (BankReading, ALoadOnTheMessageThreadNeverWaitsForTheDefaultBanksMap)
{
    // The default bank comes with a large map; a bank chosen meanwhile, and
    // closing the engine, do not wait for its reading.
    const auto root = freshFolder ("search-large-map");
    fenwald::BankSearchPlaces places;
    places.localAppData = root.getChildFile ("local");
    places.roamingAppData = root.getChildFile ("roaming");
    places.workingFolder = root.getChildFile ("cwd");
    const auto defaultBank = places.roamingAppData.getChildFile ("Fenwald/Sonatina_Symphonic_Orchestra.sf2");
    sinePresets (3).writeTo (defaultBank);
    std::string map = "{\"instrumentos\": {";
    for (int key = 0; map.size() < 4 * 1024 * 1024 - 64; ++key)
        map += "\"" + std::to_string (key) + "\": \"P1\", ";
    map += "\"0\": \"P1\"}}";
    writeText (defaultBank.getSiblingFile ("mapa.json"), map);
    const auto chosen = sinePresets (2).writeTo (root.getChildFile ("chosen/elegido.sf2"));

    const auto saved = fenwald::getBankSearchPlacesOverride();
    fenwald::setBankSearchPlacesOverride (places);
    for (const bool chooseAnother : { false, true })
    {
        SCOPED_TRACE (chooseAnother ? "another bank chosen at once" : "default bank awaited");
        std::unique_ptr<MultiSampler> s;
        EXPECT_LT (millisecondsOf ([&] { s = std::make_unique<MultiSampler>(); }), hangBoundMs);
        if (chooseAnother)
        {
            EXPECT_LT (millisecondsOf ([&] { EXPECT_TRUE (s->loadBank (chosen)); }), hangBoundMs);
            EXPECT_EQ (s->getBankPath(), chosen.getFullPathName());
        }
        else
        {
            ASSERT_TRUE (s->waitForStartupBank ((int) hangBoundMs));
            EXPECT_TRUE (s->isBankMapLoaded());
            EXPECT_EQ (s->getPartPreset (0), 1);
        }
        EXPECT_LT (millisecondsOf ([&] { s.reset(); }), hangBoundMs);
    }
    fenwald::setBankSearchPlacesOverride (saved);
}

TEST (BankReading, EnginesShareOneBankPerFileAndFreeItWhenAllHaveChanged)
{
    const auto folder = freshFolder ("shared-banks");
    const auto first = sinePresets (2).writeTo (folder.getChildFile ("first.sf2"));
    const auto second = sinePresets (3).writeTo (folder.getChildFile ("second.sf2"));
    const auto link = folder.getChildFile ("link.sf2");
    std::filesystem::create_symlink (first.getFullPathName().toStdString(), link.getFullPathName().toStdString());

    auto& cache = fenwald::SharedBankCache::instance();
    cache.releaseUnused();
    const int before = cache.size();
    {
        // One instance reaches the file by a link, the other by its path:
        // one bank in memory, each instance keeping its own path.
        MultiSampler a (MultiSampler::StartupBank::none), b (MultiSampler::StartupBank::none);
        ASSERT_TRUE (a.loadBank (link));
        ASSERT_TRUE (b.loadBank (first));
        EXPECT_EQ (a.getBank(), b.getBank());
        EXPECT_EQ (cache.size(), before + 1);
        EXPECT_EQ (a.getBankPath(), link.getFullPathName());
        EXPECT_EQ (b.getBankPath(), first.getFullPathName());
        EXPECT_EQ (a.getStatusText(), "link.sf2 · 2 instrumentos");

        // Both change bank: the first is freed once the second lets go of it.
        std::weak_ptr<fenwald::SF2File> old = a.getBank();
        ASSERT_TRUE (a.loadBank (second));
        EXPECT_FALSE (old.expired()); // b still plays it
        ASSERT_TRUE (b.loadBank (second));
        EXPECT_TRUE (old.expired());
        EXPECT_EQ (cache.size(), before + 1);
        EXPECT_EQ (a.getBank(), b.getBank());
    }
    cache.releaseUnused();
    EXPECT_EQ (cache.size(), before);
}
