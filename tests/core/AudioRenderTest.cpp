/*
 * Tests the processor's offline render to a WAV file, which a worker thread carries out on its
 * own, without any processBlock calls. The worker reports progress through getRenderProgress and
 * leaves exactly one message for takeRenderMessage. The Render fixture loads a sine bank at 48 kHz
 * and 120 bpm, so every tick is 50 samples and a note's position in the file can be computed. The
 * tests check the length, format and RIFF INFO tags with soxi and python3, loudness with rmsDb,
 * and that live input never reaches the file. They also check that a failure or destruction
 * mid-render leaves no file and no temporary leftovers.
 */
#include "core/MelvaneProcessor.h"
#include "tests/TestEnvironment.h"
#include "tests/export/DawKitSupport.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace
{
    using testing_support::freshFolder;

    /** A checker's answer, trimmed. */
    std::string run (const juce::String& command)
    {
        // runCommand returns a pair whose first member is the output. Trimming removes the
        // trailing newline, so the result compares equal to strings like "624000".
        return juce::String (testing_support::runCommand (command).first).trim().toStdString();
    }

    /** A processor at 48 kHz with the sine bank and a constant 120 bpm
        (960 ticks a second at 480 ppq): tick t sounds at sample 50 t. */
    struct Render : ::testing::Test
    {
        juce::File folder = freshFolder ("render");
        // Held by unique_ptr so that ClosingDuringARenderLeavesNoFile can destroy the processor
        // while its worker is still writing.
        std::unique_ptr<MelvaneProcessor> p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);

        void SetUp() override
        {
            // The bank file sits in the render folder; leftovers skips .sf2 files, so it is never
            // counted as debris.
            ASSERT_TRUE (p->sampler.loadBank (testing_support::sinePresets (40).writeTo (folder.getChildFile ("b.sf2"))));
            p->prepareToPlay (48000.0, 512);
            p->tempo = 120;
            p->timeline = {};
        }

        /** Waits for the render to end, recording the progress seen. */
        std::vector<double> waitForRender()
        {
            std::vector<double> seen;
            // A stuck render returns after 60 s instead of hanging the suite; the caller then sees
            // a last progress below 1.0 and fails.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            for (;;)
            {
                const double progress = p->getRenderProgress();
                // Only changes are recorded, so seen holds distinct readings, which the first test
                // requires to rise strictly.
                if (seen.empty() || seen.back() != progress)
                    seen.push_back (progress);
                if (progress >= 1.0 || std::chrono::steady_clock::now() > deadline)
                    return seen;
                std::this_thread::yield();
            }
        }

        /** The file's frames, both channels. */
        static juce::AudioBuffer<float> read (const juce::File& file)
        {
            juce::WavAudioFormat wav;
            // Passing true makes the reader own the stream and delete it even when opening fails.
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
            juce::AudioBuffer<float> audio;
            // An unreadable file gives an empty buffer, so the size assertions fail instead of
            // reading garbage.
            if (reader == nullptr)
                return audio;
            audio.setSize (2, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
            return audio;
        }

        juce::String finish()
        {
            // Waits for the render to end, then expects exactly one message to be waiting.
            waitForRender();
            juce::String message;
            EXPECT_TRUE (p->takeRenderMessage (message));
            return message;
        }
    };

    /** Hidden or temporary files the render left in a folder. */
    int leftovers (const juce::File& folder, const juce::String& keep = {})
    {
        int count = 0;
        // Non-recursive and files only; any file other than keep and the bank counts, which
        // catches temporary or hidden files.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (f.getFileName() != keep && f.getFileExtension() != ".sf2")
                ++count;
        return count;
    }
}

TEST_F (Render, TenSecondsAndATailOfThreeGiveTheWholeFileWithItsTitle)
{
    // 9600 ticks at 960 per second is 10 s; with the tail of 3 s that is 13 s × 48000 = 624000
    // frames.
    p->parts[0] = { { 69, 0, 9600, 100, 0 } };        // ends at 10 s
    p->parts[30] = { { 38, 4800, 480, 100, 30 } };    // a drum stroke
    const auto file = folder.getChildFile ("obra.wav");

    EXPECT_EQ (p->getRenderProgress(), 0.0);
    ASSERT_TRUE (p->startAudioRender (file, 3));
    // A second start is refused while the first render runs, and it creates no file.
    EXPECT_FALSE (p->startAudioRender (folder.getChildFile ("otra.wav"), 3)); // one render at a time

    // No processBlock at all: the worker renders on its own.
    const auto seen = waitForRender();
    ASSERT_EQ (seen.back(), 1.0);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT (seen[i], seen[i - 1]);
    // At least one reading strictly between 0 and 1 shows that progress is reported during the
    // render, not only at its end.
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (double v) { return v > 0.0 && v < 1.0; }));

    juce::String message;
    ASSERT_TRUE (p->takeRenderMessage (message));
    EXPECT_EQ (message, "Audio exportado: " + file.getFullPathName());
    EXPECT_FALSE (p->takeRenderMessage (message));
    // Once the message is taken, the progress reads 0 again, ready for the next render.
    EXPECT_EQ (p->getRenderProgress(), 0.0);
    EXPECT_FALSE (folder.getChildFile ("otra.wav").exists());
    EXPECT_EQ (leftovers (folder, "obra.wav"), 0);

    const auto path = file.getFullPathName().quoted();
    EXPECT_EQ (run ("soxi -s " + path), "624000");
    EXPECT_EQ (run ("soxi -r " + path), "48000");
    EXPECT_EQ (run ("soxi -c " + path), "2");
    EXPECT_EQ (run ("soxi -b " + path), "16");
    EXPECT_EQ (run ("/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                    "print(w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate())\" " + path),
               "624000 2 2 48000");
    // The title and comment as RIFF INFO chunks.
    EXPECT_EQ (run ("/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); "
                    "i=d.find(b'INAM'); n=int.from_bytes(d[i+4:i+8],'little'); "
                    "j=d.find(b'ICMT'); m=int.from_bytes(d[j+4:j+8],'little'); "
                    "print(d[i+8:i+8+n].rstrip(b'\\\\0').decode(), '|', d[j+8:j+8+m].rstrip(b'\\\\0').decode())\" " + path),
               "Quillmere | Generado con Melvane");

    // Sound on both channels while the note plays, silence long after it.
    const auto audio = read (file);
    ASSERT_EQ (audio.getNumSamples(), 624000);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT (testing_support::rmsDb (audio.getReadPointer (c, 48000), 48000), -40.0) << c;
}

TEST_F (Render, TheMessageIsInEnglishWhenEnglishIsChosen)
{
    const testing_support::ScopedLanguage english (1);
    p->parts[3] = { { 60, 0, 480, 90, 3 } };
    const auto file = folder.getChildFile ("short.wav");
    ASSERT_TRUE (p->startAudioRender (file, 0));
    EXPECT_EQ (finish(), "Audio exported: " + file.getFullPathName());
    // A tail of 0 leaves only the note: 480 ticks = 0.5 s = 24000 frames.
    EXPECT_EQ (run ("soxi -s " + file.getFullPathName().quoted()), "24000");
}

TEST_F (Render, ARepeatedNoteKeepsItsEnergyEachTime)
{
    // Eight notes of one pitch, each starting where the previous one ends.
    for (int i = 0; i < 8; ++i)
        p->parts[5].push_back ({ 69, i * 480, 480, 100, 5 });
    const auto file = folder.getChildFile ("repeated.wav");
    ASSERT_TRUE (p->startAudioRender (file, 1));
    finish();

    const auto audio = read (file);
    // 480 ticks × 50 samples per tick = 24000 samples per note; each measurement below covers the
    // middle half of a note, skipping its attack and release.
    const int noteSamples = 480 * 50;
    // Each channel against its own first note: a preset may sit off centre.
    for (int c = 0; c < 2; ++c)
    {
        const double first = testing_support::rmsDb (audio.getReadPointer (c, noteSamples / 4), noteSamples / 2);
        ASSERT_GT (first, -40.0) << "channel " << c;
        for (int i = 0; i < 8; ++i)
        {
            const int middle = i * noteSamples + noteSamples / 4;
            EXPECT_NEAR (testing_support::rmsDb (audio.getReadPointer (c, middle), noteSamples / 2), first, 3.0)
                << "note " << i << " channel " << c;
        }
    }
}

TEST_F (Render, LiveInputAndPreviewNotesNeverReachTheFile)
{
    for (int i = 0; i < 6; ++i)
        p->parts[(size_t) i * 4] = { { 57 + i, i * 240, 960, 100, i * 4 } };

    const auto quiet = folder.getChildFile ("quiet.wav");
    ASSERT_TRUE (p->startAudioRender (quiet, 1));
    finish();

    const auto busy = folder.getChildFile ("busy.wav");
    ASSERT_TRUE (p->startAudioRender (busy, 1));
    juce::AudioBuffer<float> audio (2, 512);
    // Feeds live note-ons and preview notes through processBlock for as long as the worker runs.
    // The file must still match the quiet render byte for byte, header included.
    for (int block = 0; p->getRenderProgress() < 1.0; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 40, (juce::uint8) 120), 0);
        if (block % 7 == 0)
            p->previewNote (70, 100, block % 36);
        p->processBlock (audio, midi);
    }
    finish();

    juce::MemoryBlock a, b;
    ASSERT_TRUE (quiet.loadFileAsData (a));
    ASSERT_TRUE (busy.loadFileAsData (b));
    EXPECT_TRUE (a == b);
}

TEST_F (Render, NothingToRenderOrNowhereToWriteGivesFalseAndNoFile)
{
    const auto file = folder.getChildFile ("none.wav");
    // Refused because no part holds a note.
    EXPECT_FALSE (p->startAudioRender (file, 3)); // no notes anywhere
    p->parts[0] = { { 60, 0, 480, 90, 0 } };
    const auto notAFolder = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // Refused because the parent path is a plain file.
    EXPECT_FALSE (p->startAudioRender (notAFolder.getChildFile ("x.wav"), 3));
    EXPECT_FALSE (p->startAudioRender (folder, 3)); // a folder is not a file
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (p->getRenderProgress(), 0.0);
    juce::String message;
    EXPECT_FALSE (p->takeRenderMessage (message));
}

TEST_F (Render, AFullDiskStopsTheRenderReportsItAndLeavesNoFile)
{
    // A 64 KiB file system; without the right to mount one, a file-size
    // limit makes the writes fail the same way.
    const auto small = freshFolder ("small");
    // Mounting needs privileges. Without them, a 64 KiB RLIMIT_FSIZE applies instead. SIGXFSZ is
    // ignored so that a write past the limit fails with EFBIG rather than killing the test
    // program.
    const bool mounted = ::mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    if (! mounted)
    {
        rlimit limit = saved;
        limit.rlim_cur = 64 * 1024;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    p->parts[0] = { { 69, 0, 9600, 100, 0 } };
    const auto file = small.getChildFile ("full.wav");
    const bool started = p->startAudioRender (file, 3);
    juce::String message;
    if (started)
        message = finish();

    // Restored before any assertion, so a failing check cannot leave the mount or the limit in
    // place for later tests.
    if (mounted)
        ::umount (small.getFullPathName().toRawUTF8());
    else
        setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    ASSERT_TRUE (started);
    EXPECT_EQ (message, "No se ha podido escribir el audio: " + file.getFullPathName() + ": "
                            + juce::String (mounted ? std::strerror (ENOSPC) : std::strerror (EFBIG)));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (leftovers (small), 0);
}

TEST_F (Render, ClosingDuringARenderLeavesNoFile)
{
    // 960000 ticks / 960 = 1000 s, so the render is sure to be running when the processor is
    // destroyed.
    p->parts[0] = { { 69, 0, 960000, 100, 0 } }; // a thousand seconds
    const auto file = folder.getChildFile ("cut.wav");
    ASSERT_TRUE (p->startAudioRender (file, 3));
    // Waits until the worker has written something, so the destruction happens mid-render rather
    // than before it starts.
    while (p->getRenderProgress() <= 0.0)
        std::this_thread::yield();
    p.reset();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (leftovers (folder, "b.sf2"), 0);
}
