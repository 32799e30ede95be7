// The SFZ reader: text fixtures written by the tests, parsed into region
// definitions, then loaded with their sample files.

#include "sampler/SF2File.h"
#include "sampler/SfzReader.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SlowSfzPrograms.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <cmath>
#include <thread>

using testing_support::freshFolder;
using testing_support::ScopedEnvironment;

namespace
{
    juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    std::vector<fenwald::SfzRegionDef> parse (const juce::String& text)
    {
        const auto folder = freshFolder ("sfz");
        return fenwald::parseSfzFile (writeText (folder.getChildFile ("test.sfz"), text), folder);
    }

    /** A WAV file of frames given per channel, with an optional loop written
        into its sampler chunk (end frame inclusive, as WAV files state it). */
    void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int bits,
                   int loopStart = -1, int loopEnd = -1, double rate = 44100.0)
    {
        juce::StringPairArray metadata;
        if (loopStart >= 0)
        {
            metadata.set ("NumSampleLoops", "1");
            metadata.set ("Loop0Type", "0");
            metadata.set ("Loop0Start", juce::String (loopStart));
            metadata.set ("Loop0End", juce::String (loopEnd));
        }
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                              (unsigned int) channels.size(), bits, metadata, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    std::vector<float> ramp (int count, float scale = 1.0f)
    {
        std::vector<float> frames ((size_t) count);
        for (int i = 0; i < count; ++i)
            frames[(size_t) i] = scale * (float) (i % 1000) / 1000.0f;
        return frames;
    }
}

TEST (SfzReader, NoteNames)
{
    const std::pair<const char*, int> cases[] = {
        { "c4", 60 }, { "a4", 69 }, { "c-1", 0 }, { "db3", 49 }, { "C#4", 61 }, { "bb3", 58 }, { "  e3 ", 52 },
        { "61", 61 }, { "-5", -5 }, { "", -1 }, { "h3", -1 }, { "c", -1 }, { "c#", -1 }, { "x", -1 },
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ (fenwald::parseNoteName (text), note) << text;

    EXPECT_TRUE (fenwald::isOpcodeStart ("a lokey=3", 2));
    EXPECT_FALSE (fenwald::isOpcodeStart ("a lokey=3", 1));
    EXPECT_FALSE (fenwald::isOpcodeStart ("a lokey 3", 2));
    EXPECT_FALSE (fenwald::isOpcodeStart ("=3", 0));
}

TEST (SfzReader, HeadersInheritAndValuesMayHoldSpaces)
{
    const auto defs = parse ("<control> default_path=samples\\strings/\n"
                             "<global> volume=-6\n"
                             "<group> lokey=c3 hikey=e3\n"
                             "<region> sample=Violin A3.wav pitch_keycenter=a3\n"
                             "<region> sample=b.wav lokey=10 <region>sample=c.wav key=d4\n"
                             "<group> pan=100 <region> sample=d.wav\n"
                             "<master> <region> sample=e.wav\n"
                             "<curve> lokey=99 <region> sample=f.wav\n");
    ASSERT_EQ (defs.size(), 6u);
    const auto folder = freshFolder ("sfz");

    EXPECT_TRUE (defs[0].samplePath.endsWith ("/samples/strings/Violin A3.wav")) << defs[0].samplePath;
    EXPECT_EQ (defs[0].region.loKey, 48);
    EXPECT_EQ (defs[0].region.hiKey, 52);
    EXPECT_EQ (defs[0].region.rootKey, 57);
    EXPECT_FLOAT_EQ (defs[0].region.attenuation, 60.0f);

    EXPECT_EQ (defs[1].region.loKey, 10);                 // region replaces the group's
    EXPECT_EQ (defs[1].region.hiKey, 52);
    EXPECT_EQ (defs[2].region.loKey, 62);                 // key= sets all three
    EXPECT_EQ (defs[2].region.hiKey, 62);
    EXPECT_EQ (defs[2].region.rootKey, 62);

    EXPECT_FLOAT_EQ (defs[3].region.pan, 50.0f);          // a new group clears the old one
    EXPECT_EQ (defs[3].region.loKey, 0);
    EXPECT_FLOAT_EQ (defs[3].region.attenuation, 60.0f);  // the global level stays

    EXPECT_FLOAT_EQ (defs[4].region.pan, 0.0f);           // master clears the group
    EXPECT_EQ (defs[5].region.loKey, 0);                  // opcodes under an unknown header are ignored
}

TEST (SfzReader, OpcodeValues)
{
    struct Case { const char* opcodes; std::function<void (const fenwald::SfzRegionDef&)> check; };
    const Case cases[] = {
        { "amplitude=50", [] (auto& d) { EXPECT_NEAR (d.region.attenuation, 60.206f, 1e-3f); } },
        { "amplitude=0", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.attenuation, 1440.0f); } },
        { "volume=-6 amplitude=50", [] (auto& d) { EXPECT_NEAR (d.region.attenuation, 120.206f, 1e-3f); } },
        { "pan=100", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.pan, 50.0f); } },
        { "pan=-300", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.pan, -50.0f); } },
        { "ampeg_sustain=0", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.sustain, 1440.0f); } },
        { "ampeg_sustain=50", [] (auto& d) { EXPECT_NEAR (d.region.sustain, 60.206f, 1e-3f); } },
        { "ampeg_sustain=300", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.sustain, 0.0f); } },
        { "", [] (auto& d) { EXPECT_FLOAT_EQ (d.region.release, 0.015f); EXPECT_FLOAT_EQ (d.region.sustain, 0.0f);
                             EXPECT_EQ (d.loopMode, -1); EXPECT_EQ (d.loopStart, -1); EXPECT_EQ (d.end, -1);
                             EXPECT_FLOAT_EQ (d.region.keytrack, 100.0f); } },
        { "ampeg_attack=0.5 ampeg_decay=-3 ampeg_hold=1e9 ampeg_release=2 ampeg_delay=0.25",
          [] (auto& d) { EXPECT_FLOAT_EQ (d.region.attack, 0.5f); EXPECT_FLOAT_EQ (d.region.decay, 0.0f);
                         EXPECT_FLOAT_EQ (d.region.hold, 100.0f); EXPECT_FLOAT_EQ (d.region.release, 2.0f);
                         EXPECT_FLOAT_EQ (d.region.delay, 0.25f); } },
        { "transpose=-12 tune=35 pitch_keytrack=0", [] (auto& d) { EXPECT_EQ (d.region.transpose, -12); EXPECT_EQ (d.region.tune, 35);
                                                                   EXPECT_FLOAT_EQ (d.region.keytrack, 0.0f); } },
        { "lovel=$V hivel=100", [] (auto& d) { EXPECT_EQ (d.region.loVel, 64); EXPECT_EQ (d.region.hiVel, 100); } },
        { "offset=-5 end=999", [] (auto& d) { EXPECT_EQ (d.offset, 0); EXPECT_EQ (d.end, 999); } },
        { "loop_mode=loop_sustain loop_start=10 loopend=20", [] (auto& d) { EXPECT_EQ (d.loopMode, 3); EXPECT_EQ (d.loopStart, 10);
                                                                            EXPECT_EQ (d.loopEnd, 20); } },
        { "loopmode=one_shot", [] (auto& d) { EXPECT_EQ (d.loopMode, 0); } },
        { "loop_mode=loop_continuous", [] (auto& d) { EXPECT_EQ (d.loopMode, 1); } },
        { "loop_mode=sometimes", [] (auto& d) { EXPECT_EQ (d.loopMode, -1); } },
        { "lokey=nonsense hikey=200", [] (auto& d) { EXPECT_EQ (d.region.loKey, 0); EXPECT_EQ (d.region.hiKey, 127); } },
        { "transpose=1e300 tune=nan", [] (auto& d) { EXPECT_EQ (d.region.transpose, 127); EXPECT_EQ (d.region.tune, 0); } },
    };
    for (const auto& c : cases)
    {
        const auto defs = parse (juce::String ("#define $V 64\n<region> sample=a.wav ") + c.opcodes);
        ASSERT_EQ (defs.size(), 1u) << c.opcodes;
        c.check (defs[0]);
    }
}

TEST (SfzReader, DroppedRegions)
{
    const char* dropped[] = {
        "sample=*sine", "trigger=release sample=a.wav", "trigger=Release_Key sample=a.wav", "seq_position=2 sample=a.wav",
        "lorand=0.5 sample=a.wav", "lokey=1", "sample=a.wav lokey=70 hikey=60", "sample=a.wav lovel=100 hivel=20",
        "sample=../outside.wav", "sample=/etc/passwd", "sample=sub/../../outside.wav",
    };
    for (const char* opcodes : dropped)
        EXPECT_TRUE (parse (juce::String ("<region> ") + opcodes).empty()) << opcodes;

    const auto kept = parse ("<region> sample=sub\\..\\in.wav seq_position=1 trigger=attack");
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_TRUE (kept[0].samplePath.endsWith ("/in.wav")) << kept[0].samplePath;
    EXPECT_FALSE (kept[0].samplePath.contains ("sub")) << kept[0].samplePath;
}

TEST (SfzReader, TextThatIsNotUtf8IsReadAsLatin1)
{
    const std::string bytes = "<region> sample=Viol\xedn.wav trigger=\xc3\n<region> sample=b.wav \xf0\x9f lokey=\xe2\x82";
    const auto folder = freshFolder ("latin1");
    const auto file = folder.getChildFile ("raw.sfz");
    file.replaceWithData (bytes.data(), bytes.size());
    const auto defs = fenwald::parseSfzFile (file, folder);
    ASSERT_EQ (defs.size(), 2u);
    EXPECT_TRUE (defs[0].samplePath.endsWith (juce::CharPointer_UTF8 ("/Viol\xc3\xadn.wav"))) << defs[0].samplePath;
    EXPECT_EQ (defs[1].region.loKey, 0);
}

TEST (SfzReader, NoteOffsetsApplyToKeyOpcodesOnly)
{
    const auto defs = parse ("<control> octave_offset=1 note_offset=-2\n"
                             "<region> sample=a.wav lokey=60 pitch_keycenter=c4\n"
                             "<region> sample=b.wav\n");
    ASSERT_EQ (defs.size(), 2u);
    EXPECT_EQ (defs[0].region.loKey, 70);
    EXPECT_EQ (defs[0].region.rootKey, 70);
    EXPECT_EQ (defs[1].region.loKey, 0);
    EXPECT_EQ (defs[1].region.hiKey, 127);
    EXPECT_EQ (defs[1].region.rootKey, 60);
}

TEST (SfzReader, CommentsAndDefines)
{
    const auto defs = parse ("/* a block\n<region> sample=no.wav\n*/<region> sample=a.wav // lokey=99\n"
                             "#define $LONG 10\n#define $LONGNAME 20\n"
                             "<region> sample=b.wav lokey=$LONGNAME hikey=$long0\n"
                             "<region> sample=c.wav // a stray */ closes nothing\n"
                             "<region> sample=d.wav /* unclosed\n<region> sample=e.wav\n");
    ASSERT_EQ (defs.size(), 4u);
    EXPECT_TRUE (defs[0].samplePath.endsWith ("/a.wav"));
    EXPECT_EQ (defs[0].region.loKey, 0);
    EXPECT_EQ (defs[1].region.loKey, 20);                  // $LONGNAME before $LONG
    EXPECT_EQ (defs[1].region.hiKey, 100);                 // names match without case
    EXPECT_TRUE (defs[2].samplePath.endsWith ("/c.wav"));
    EXPECT_TRUE (defs[3].samplePath.endsWith ("/d.wav"));

    // A cut that joins "/" and "*" opens a new comment.
    const auto joined = parse ("<region> sample=a.wav lokey=5 //**/* hikey=7 */\n<region> sample=b.wav");
    ASSERT_EQ (joined.size(), 2u);
    EXPECT_EQ (joined[0].region.hiKey, 127);
}

TEST (SfzReader, TabSeparatedDefinesAndDoubleSlashesInsideSamplePaths)
{
    const auto defs = parse ("#define\t$V\t64\n#define $K\t\t70\n"
                             "<region> sample=Strings//Violin A3.wav lovel=$V key=$K\n"
                             "<region> sample=b.wav\t// lokey=99\n"
                             "// <region> sample=c.wav\n");
    ASSERT_EQ (defs.size(), 2u);
    EXPECT_TRUE (defs[0].samplePath.endsWith ("Strings//Violin A3.wav") || defs[0].samplePath.endsWith ("Strings/Violin A3.wav"))
        << defs[0].samplePath;
    EXPECT_EQ (defs[0].region.loVel, 64);
    EXPECT_EQ (defs[0].region.loKey, 70);
    EXPECT_TRUE (defs[1].samplePath.endsWith ("/b.wav")) << defs[1].samplePath;
    EXPECT_EQ (defs[1].region.loKey, 0);
}

TEST (SfzReader, IncludesStayInsideTheBankAndStop)
{
    const auto folder = freshFolder ("includes");
    writeText (folder.getChildFile ("parts/common.sfz"), "#define $LO 40\n<group> hikey=90");
    writeText (folder.getChildFile ("self.sfz"), "<region> sample=self.wav\n#include \"self.sfz\"\n");
    writeText (folder.getParentDirectory().getChildFile ("outside.sfz"), "<region> sample=outside.wav");
    const auto main = writeText (folder.getChildFile ("main.sfz"),
                                 "#include \"parts\\common.sfz\"\n<region> sample=a.wav lokey=$LO\n"
                                 "#include \"../outside.sfz\"\n");
    const auto defs = fenwald::parseSfzFile (main, folder);
    ASSERT_EQ (defs.size(), 1u);
    EXPECT_EQ (defs[0].region.loKey, 40);                  // a define from the included file
    EXPECT_EQ (defs[0].region.hiKey, 90);

    // A file that includes itself stops at the depth limit.
    EXPECT_EQ (fenwald::parseSfzFile (folder.getChildFile ("self.sfz"), folder).size(), 9u);

    // Two includes per level would double the text per level; the include
    // count stops it long before 2^9 copies.
    writeText (folder.getChildFile ("double.sfz"), "<region> sample=x.wav\n#include \"double.sfz\"\n#include \"double.sfz\"\n");
    const auto doubled = fenwald::parseSfzFile (folder.getChildFile ("double.sfz"), folder);
    EXPECT_LE (doubled.size(), 257u);
    EXPECT_GT (doubled.size(), 9u);

    // Text beyond the budget is not read at all.
    fenwald::SfzPreprocessState state;
    state.bankRoot = folder;
    state.textBytesRead = 32 * 1024 * 1024 - 10;
    EXPECT_TRUE (fenwald::preprocessSfz (main, state, 0).isEmpty());

    // A define whose use multiplies the text is cut at the budget.
    juce::String big = "#define $A " + juce::String::repeatedString ("x", 100000) + "\n<region> sample=a.wav lokey=";
    big << juce::String::repeatedString ("$A", 50000);
    fenwald::SfzPreprocessState fresh;
    fresh.bankRoot = folder;
    EXPECT_LE (fenwald::preprocessSfz (writeText (folder.getChildFile ("big.sfz"), big), fresh, 0).getNumBytesAsUTF8(),
               (size_t) 32 * 1024 * 1024);
}

TEST (SfzReader, FolderBanksNamePresetsBySortedPath)
{
    const auto folder = freshFolder ("bank");
    writeText (folder.getChildFile ("a/piano.sfz"), "<region> sample=p.wav");
    writeText (folder.getChildFile ("B/bass.sfz"), "<region> sample=b.wav");
    writeText (folder.getChildFile ("B/empty.sfz"), "<region> sample=*noise");
    writeText (folder.getChildFile ("notes.txt"), "<region> sample=p.wav");

    fenwald::SF2File bank;
    juce::String error;
    ASSERT_TRUE (bank.load (folder, error)) << error;
    EXPECT_TRUE (bank.isLazy());
    EXPECT_EQ (bank.path, folder);
    ASSERT_EQ (bank.presets.size(), 2u);
    EXPECT_EQ (bank.presets[0].name, "B/bass");
    EXPECT_EQ (bank.presets[1].name, "a/piano");
    EXPECT_EQ (bank.presets[1].bank, 0);
    EXPECT_EQ (bank.presets[1].program, 1);
    EXPECT_TRUE (bank.regionsOf (0).empty());              // not loaded yet

    const auto many = freshFolder ("many");
    for (int i = 0; i < 130; ++i)
        writeText (many.getChildFile (juce::String::formatted ("p%03d.sfz", i)), "<region> sample=x.wav");
    fenwald::SF2File manyBank;
    ASSERT_TRUE (manyBank.load (many, error)) << error;
    ASSERT_EQ (manyBank.presets.size(), 130u);
    EXPECT_EQ (manyBank.presets[129].name, "p129");
    EXPECT_EQ (manyBank.presets[129].bank, 1);
    EXPECT_EQ (manyBank.presets[129].program, 1);

    fenwald::SF2File single;
    ASSERT_TRUE (single.load (folder.getChildFile ("a/piano.sfz"), error)) << error;
    ASSERT_EQ (single.presets.size(), 1u);
    EXPECT_EQ (single.presets[0].name, "piano");

    fenwald::SF2File none;
    EXPECT_FALSE (none.load (folder.getChildFile ("B/empty.sfz"), error));
    EXPECT_EQ (error, "El banco SFZ no tiene ninguna region que se pueda tocar.");
}

TEST (SfzReader, PresetLoadReadsSamplesOnceWithTheirLoops)
{
    const auto folder = freshFolder ("samples");
    writeWav (folder.getChildFile ("loop.wav"), { ramp (3000) }, 16, 1000, 1999);
    writeWav (folder.getChildFile ("stereo.wav"), { std::vector<float> (100, 0.5f), std::vector<float> (100, -0.25f) }, 16, -1, -1, 22050.0);
    writeWav (folder.getChildFile ("deep.wav"), { std::vector<float> (10, 0.3f) }, 24);
    writeText (folder.getChildFile ("broken.wav"), "not audio");
    writeText (folder.getChildFile ("inst.sfz"),
               "<region> sample=loop.wav lokey=0 hikey=10\n"
               "<region> sample=loop.wav offset=500 lokey=11 hikey=20\n"
               "<region> sample=loop.wav loop_mode=no_loop\n"
               "<region> sample=loop.wav loop_mode=loop_sustain loop_start=100 loop_end=199 end=2499\n"
               "<region> sample=loop.wav loop_start=2900 loop_end=3500\n"
               "<region> sample=missing.wav\n<region> sample=broken.wav\n"
               "<region> sample=stereo.wav\n<region> sample=deep.wav\n");

    fenwald::SF2File bank;
    juce::String error;
    ASSERT_TRUE (bank.load (folder.getChildFile ("inst.sfz"), error)) << error;
    EXPECT_TRUE (bank.regionsOf (0).empty());
    ASSERT_TRUE (bank.loadPreset (0));
    EXPECT_FALSE (bank.loadPreset (1));
    const auto& regions = bank.regionsOf (0);
    ASSERT_EQ (regions.size(), 7u);                       // missing and undecodable samples left out

    EXPECT_EQ (regions[0].length, 3000);
    EXPECT_EQ (regions[0].loopStart, 1000);
    EXPECT_EQ (regions[0].loopEnd, 2000);
    EXPECT_EQ (regions[0].loopMode, 1);
    EXPECT_EQ (regions[0].hiKey, 10);

    EXPECT_EQ (regions[1].data, regions[0].data + 500);   // one decoded file shared by both regions
    EXPECT_EQ (regions[1].length, 2500);
    EXPECT_EQ (regions[1].loopStart, 500);
    EXPECT_EQ (regions[1].loopEnd, 1500);

    EXPECT_EQ (regions[2].loopMode, 0);
    EXPECT_EQ (regions[2].loopEnd, 0);

    EXPECT_EQ (regions[3].length, 2500);
    EXPECT_EQ (regions[3].loopMode, 3);
    EXPECT_EQ (regions[3].loopStart, 100);
    EXPECT_EQ (regions[3].loopEnd, 200);

    EXPECT_EQ (regions[4].loopMode, 0);                    // a loop beyond the sample's end is not used
    EXPECT_EQ (regions[4].loopEnd, 0);

    EXPECT_EQ (regions[5].length, 100);                    // stereo folded to mono by averaging
    EXPECT_EQ (regions[5].data[50], (int16_t) std::lrint (0.125 * 32767.0));
    EXPECT_EQ (regions[5].sampleRate, 22050.0);
    EXPECT_EQ (regions[5].loopMode, 0);

    EXPECT_NEAR (regions[6].data[3], 0.3 * 32767.0, 1.0);  // 24-bit reduced to 16
    EXPECT_EQ (regions[6].sampleRate, 44100.0);

    EXPECT_TRUE (bank.loadPreset (0));
    EXPECT_EQ (&bank.regionsOf (0), &regions);             // built once
    EXPECT_EQ (bank.sfz->sampleCache.size(), 5u);          // missing and broken remembered as null
}

TEST (SfzReader, PresetsLoadOnceWhileOtherThreadsReadThem)
{
    // Two loader threads (the preset reader and the message thread) race on
    // every preset while a third thread reads regions as the audio thread
    // does: each reader sees either no list or the whole list.
    const auto folder = freshFolder ("threads");
    writeWav (folder.getChildFile ("s.wav"), { ramp (500) }, 16);
    for (int i = 0; i < 20; ++i)
        writeText (folder.getChildFile (juce::String::formatted ("p%02d.sfz", i)),
                   "<region> sample=s.wav hikey=40\n<region> sample=s.wav lokey=41\n<region> sample=s.wav key=" + juce::String (i));

    fenwald::SF2File bank;
    juce::String error;
    ASSERT_TRUE (bank.load (folder, error)) << error;

    std::atomic<bool> done { false };
    std::atomic<int> partial { 0 };
    std::thread audio ([&]
    {
        while (! done.load())
            for (int p = 0; p < 20; ++p)
            {
                const size_t n = bank.regionsOf (p).size();
                if (n != 0 && n != 3)
                    partial.fetch_add (1);
            }
    });
    auto loadAll = [&bank] (bool forwards)
    {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE (bank.loadPreset (forwards ? i : 19 - i));
    };
    std::thread reader (loadAll, true);
    loadAll (false);
    reader.join();
    done.store (true);
    audio.join();

    EXPECT_EQ (partial.load(), 0);
    EXPECT_EQ (bank.sfz->ownedLists.size(), 20u);          // each preset built once
    EXPECT_EQ (bank.sfz->sampleCache.size(), 1u);          // one decoded file for all
    for (int p = 0; p < 20; ++p)
        EXPECT_EQ (bank.regionsOf (p).size(), 3u);
}

TEST (SfzReader, PathsAreReadLiterallyInsideTheBankFolder)
{
    const auto folder = freshFolder ("literal-paths");
    const auto home = freshFolder ("literal-home");
    const ScopedEnvironment env { { "HOME", home.getFullPathName().toStdString() } };
    writeText (home.getChildFile ("evil.sfz"), "<region> sample=home.wav");
    // (juce::File::getChildFile itself would take "~" as the home folder.)
    writeText (juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/~/inc.sfz"), "<region> sample=tilde-include.wav");

    // "~" is a folder of the bank, never the home folder; absolute paths and
    // paths above the bank are dropped, in samples and includes alike.
    const auto main = writeText (folder.getChildFile ("main.sfz"),
                                 "<region> sample=~/a.wav\n"
                                 "<region> sample=~root/b.wav\n"
                                 "<region> sample=/etc/c.wav\n"
                                 "<region> sample=\\etc\\d.wav\n"
                                 "<control> default_path=../ <region> sample=e.wav\n"
                                 "<control> default_path= \n"
                                 "#include \"~/evil.sfz\"\n"
                                 "#include \"~/inc.sfz\"\n"
                                 "#include \"/etc/passwd\"\n");
    const auto defs = fenwald::parseSfzFile (main, folder);
    juce::StringArray paths;
    for (const auto& d : defs)
        paths.add (d.samplePath);
    const auto root = folder.getFullPathName();
    // (An included file's samples are relative to the file that includes it.)
    EXPECT_EQ (paths.joinIntoString ("|"), root + "/~/a.wav|" + root + "/~root/b.wav|" + root + "/tilde-include.wav");

    // Long names, with and without "~", are only names: the reader neither
    // expands them nor fails on them.
    const juce::String longName = juce::String::repeatedString ("~x", 1000);
    const auto longFile = writeText (folder.getChildFile ("long.sfz"),
                                     "<region> sample=" + longName + "/a.wav\n<region> sample=~" + longName + "\n"
                                     "#include \"~" + longName + "\"\n"
                                     "<region> sample=" + juce::String::repeatedString ("a/../", 20000) + "b.wav\n");
    const auto longDefs = fenwald::parseSfzFile (longFile, folder);
    ASSERT_EQ (longDefs.size(), 3u);
    for (const auto& d : longDefs)
        EXPECT_TRUE (d.samplePath.startsWith (root + "/")) << d.samplePath.substring (0, 80);
}

namespace
{
    /** Bytes of sample path the definitions hold, a path held once however
        many regions share it. */
    size_t samplePathBytesKept (const std::vector<fenwald::SfzRegionDef>& definitions)
    {
        std::set<const void*> held;
        size_t bytes = 0;
        for (const auto& d : definitions)
            if (held.insert (d.samplePath.getCharPointer().getAddress()).second)
                bytes += d.samplePath.getNumBytesAsUTF8();
        return bytes;
    }
}

TEST (SfzReader, AnInheritedPathIsResolvedOnceAndSharedOrRefusedPastTheFileSystemLimit)
{
    // A path every region inherits (the control's default_path, a group's
    // sample) once made each region resolve and keep a copy of it: minutes
    // and gigabytes for a file of under a megabyte.
    struct Case
    {
        size_t pathBytes;
        int regions;
        bool inGroup;
        bool tooLong;
    };
    const Case cases[] = {
        { 3 * 1024, 30000, false, false },
        { 3 * 1024, 3000, true, false },
        { 8 * 1024, 100, false, true },
        { 64 * 1024, 30000, false, true },
        { 512 * 1024, 4000, false, true },
        { 256 * 1024, 3000, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pathBytes) + " bytes over " + juce::String (c.regions) + (c.inGroup ? " in a group" : ""));
        const auto folder = freshFolder ("long-path");
        const auto text = testing_support::longInheritedPath (c.pathBytes, c.regions, c.inGroup);
        const auto file = folder.getChildFile ("program.sfz");
        file.replaceWithData (text.data(), text.size());

        fenwald::SfzReadReport report;
        const auto definitions = fenwald::parseSfzFile (file, folder, &report);
        EXPECT_FALSE (report.tooLarge);
        EXPECT_EQ (report.pathsResolved, 1);
        EXPECT_EQ (report.pathsOutsideRootCount, 0);
        if (c.tooLong)
        {
            EXPECT_TRUE (definitions.empty());
            EXPECT_EQ (report.pathsTooLongCount, c.regions);
            continue;
        }
        ASSERT_EQ (definitions.size(), (size_t) c.regions);
        EXPECT_EQ (report.pathsTooLongCount, 0);
        const auto expected = folder.getFullPathName() + "/" + juce::String::repeatedString ("a/", (int) c.pathBytes / 2) + "tone.wav";
        EXPECT_EQ (definitions.front().samplePath, expected);
        EXPECT_EQ (definitions.back().samplePath, expected);
        EXPECT_EQ (samplePathBytesKept (definitions), (size_t) expected.getNumBytesAsUTF8());
    }
}

TEST (SfzReader, PathsAreJoinedAsTextThenFollowedAndCountedOncePerDistinctPath)
{
    // default_path is joined to sample as text before the names are read: a
    // default_path without a final "/" runs into the sample's first name, and
    // ".." in the sample may climb back through default_path however long it
    // is. Regions naming the same file share its path.
    const auto folder = freshFolder ("joined-paths");
    const juce::String longName = juce::String::repeatedString ("n", 60000);
    const auto file = writeText (folder.getChildFile ("sub/program.sfz"),
                                 "<control> default_path=sam\n"
                                 "<region> sample=ples/a.wav\n<region> sample=ples/a.wav\n<region> sample=ples\\b.wav\n"
                                 "<control> default_path=" + longName + "\n"
                                 "<region> sample=/../c.wav\n<region> sample=x/../../d.wav\n<region> sample=/../../../../e.wav\n"
                                 "<control> default_path=./\n"
                                 "<region> sample=../sub/ples/a.wav\n<region> sample=../.\n");
    fenwald::SfzReadReport report;
    const auto definitions = fenwald::parseSfzFile (file, folder, &report);
    juce::StringArray paths;
    for (const auto& d : definitions)
        paths.add (d.samplePath.fromFirstOccurrenceOf (folder.getFullPathName(), false, false));
    EXPECT_EQ (paths.joinIntoString ("|"), "/sub/samples/a.wav|/sub/samples/a.wav|/sub/samples/b.wav|/sub/c.wav|/d.wav|/sub/ples/a.wav");
    EXPECT_EQ (report.pathsOutsideRootCount, 2);   // e.wav climbs above the bank, "../." the bank folder itself
    EXPECT_EQ (report.pathsTooLongCount, 0);
    EXPECT_EQ (report.pathsResolved, 7);
    EXPECT_EQ (samplePathBytesKept ({ definitions[0], definitions[1] }), (size_t) definitions[0].samplePath.getNumBytesAsUTF8());
}

TEST (SfzReader, SharedPathsNameTheFilesThePathReaderNames)
{
    // Short default_path and sample texts of names, dots and separators,
    // from a fixed seed: the shared resolution gives what sfzPathInBank
    // gives for the joined text, inside and outside the bank alike.
    const auto root = freshFolder ("shared-paths");
    const auto folder = root.getChildFile ("p/q");
    const char* const pieces[] = { "a", "b", ".", "..", "/", "\\", "~", "", "x.wav" };
    std::mt19937 random (20261214u);
    auto text = [&] {
        juce::String t;
        for (uint32_t n = random() % 6u; n > 0; --n)
            t << pieces[random() % (uint32_t) std::size (pieces)];
        return t;
    };
    fenwald::SfzSamplePaths paths (folder, root);
    int inside = 0;
    for (int i = 0; i < 4000; ++i)
    {
        const auto defaultPath = text();
        const auto sample = text();
        if (sample.isEmpty())
            continue;
        const auto expected = fenwald::sfzPathInBank (folder, defaultPath + sample, root);
        const auto& got = paths.resolve (defaultPath, sample);
        SCOPED_TRACE ("[" + defaultPath + "] + [" + sample + "]");
        if (expected == juce::File())
        {
            EXPECT_EQ (got.outcome, fenwald::SfzSamplePaths::Outcome::outside);
            continue;
        }
        ++inside;
        ASSERT_EQ (got.outcome, fenwald::SfzSamplePaths::Outcome::inBank);
        EXPECT_EQ (got.path, expected.getFullPathName());
    }
    EXPECT_GT (inside, 1000);
}
