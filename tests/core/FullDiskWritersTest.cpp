// Every file the processor writes, on a nearly full disk: the write fails,
// the file that was there keeps its bytes, no temporary file stays beside
// it, and the message the window shows names the file and the system's
// reason. A disk with a few KiB left is the hard case: the new bytes fit in
// part, and a writer that does not check each step moves the cut file over
// the good one and reports success.

#include "core/HostStateFile.h"
#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/platform/SmallDisk.h"
#include "tests/sampler/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
    using testing_support::SmallDisk;

    /** What one writer reports: whether it says it wrote, and its message. */
    struct Outcome
    {
        bool written = false;
        juce::String message;
    };

    struct Writer
    {
        const char* name;
        juce::String fileName;      ///< the file on the small disk
        juce::int64 roomLeft;       ///< bytes the disk keeps free: less than the new file
        bool diskIsOutputFolder;    ///< the writer chooses the folder: the disk is mounted there
        std::function<Outcome (MelvaneProcessor&, const juce::File&)> write;
        juce::StringArray alsoHeld = {}; ///< files the case puts on the disk besides the target
    };

    juce::MemoryBlock oldBytes()
    {
        // Not a multiple of a page: a cut copy of it would show.
        juce::MemoryOutputStream out;
        for (int i = 0; i < 1500; ++i)
            out << "viejo " << i << "\n";
        return out.getMemoryBlock();
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    Outcome waitForRender (MelvaneProcessor& p)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        Outcome outcome;
        while (! p.takeRenderResult (outcome.message, outcome.written) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return outcome;
    }

    struct FullDiskWriters : generation_kit::GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            ASSERT_TRUE (p.sampler.loadBank (testing_support::sinePresets (40).writeTo (documents.getChildFile ("b.sf2"))));
            p.prepareToPlay (48000.0, 512);
            ASSERT_TRUE (p.generate());
        }
    };
}

TEST_F (FullDiskWriters, EveryWriterKeepsTheOldFileAndNamesThePathAndTheReason)
{
    int32_t part = 0;
    while (part < numParts && p.parts[(size_t) part].empty())
        ++part;
    ASSERT_LT (part, numParts);

    const std::vector<Writer> writers = {
        { "project", "obra.melvaneproj", 8192, false,
          [] (MelvaneProcessor& p, const juce::File& f) { return Outcome { p.saveProjectFile (f), p.projectSaveFailure }; } },
        { "standalone state", "estado.bin", 0, false,
          [] (MelvaneProcessor& p, const juce::File& f)
          {
              const auto written = writeHostStateFile (p, f);
              return Outcome { written.wasOk(), written.getErrorMessage() };
          } },
        { "orquesta.mid", orchestraMidiFileName, 4096, true,
          [] (MelvaneProcessor& p, const juce::File&) { return Outcome { p.exportOrchestraMidi(), p.midiExportFailureMessage() }; } },
        { "Generar's orquesta.mid", orchestraMidiFileName, 4096, true,
          [] (MelvaneProcessor& p, const juce::File&)
          {
              p.style = 7;
              return Outcome { p.generate(), juce::String::fromUTF8 (p.generationFailure.c_str()) };
          } },
        { "one part's MIDI", partMidiFileName (part), 0, true,
          [part] (MelvaneProcessor& p, const juce::File&) { return Outcome { p.exportPartMidiFile (part), p.midiExportFailureMessage() }; } },
        { "base melody MIDI", baseMelodyMidiFileName, 0, true,
          [] (MelvaneProcessor& p, const juce::File&) { return Outcome { p.exportBaseMelodyMidi(), p.midiExportFailureMessage() }; } },
        { "keyswitch map", "teclas.txt", 0, false,
          [] (MelvaneProcessor& p, const juce::File& f)
          {
              Outcome outcome;
              outcome.written = p.saveKeyMapFile (f, &outcome.message);
              return outcome;
          } },
        { "REAPER script", "orchestra_reaper.lua", 0, false,
          [] (MelvaneProcessor& p, const juce::File& f)
          {
              juce::StringArray problems;
              const bool written = p.exportReaperKit (f.getSiblingFile ("orquesta.mid"), &problems);
              return Outcome { written && problems.isEmpty(), problems.joinIntoString ("\n") };
          }, { "orquesta.mid" } },
        { "WAV render", "musica.wav", 8192, false,
          [] (MelvaneProcessor& p, const juce::File& f)
          {
              if (! p.startAudioRender (f, 1))
                  return Outcome { false, "no render" };
              return waitForRender (p);
          } },
    };

    const auto reason = juce::String (std::strerror (ENOSPC));
    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        const auto folder = w.diskIsOutputFolder ? getOutputFolder() : testing_support::freshFolder ("disco");
        SmallDisk disk (folder, "256k");
        if (! disk.mounted)
            GTEST_SKIP() << "cannot mount a small disk here";

        const auto target = folder.getChildFile (w.fileName);
        const auto old = oldBytes();
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        for (const auto& other : w.alsoHeld)
            ASSERT_TRUE (folder.getChildFile (other).replaceWithText ("MThd"));
        ASSERT_TRUE (disk.fill (w.roomLeft));

        const auto outcome = w.write (p, target);

        EXPECT_FALSE (outcome.written);
        EXPECT_TRUE (bytesOf (target) == old) << target.getSize() << " bytes now";
        auto expected = w.alsoHeld;
        expected.add (w.fileName);
        expected.sort (false);
        EXPECT_EQ (disk.namesHeld(), expected);
        EXPECT_TRUE (outcome.message.contains (target.getFullPathName())) << outcome.message;
        EXPECT_TRUE (outcome.message.contains (reason)) << outcome.message;
    }
}

TEST_F (FullDiskWriters, AProjectSavedOnANearlyFullDiskStillLoadsAsItWas)
{
    // The user's case: a project saved, the disk filled, a save over it.
    const auto folder = testing_support::freshFolder ("disco-proyecto");
    SmallDisk disk (folder, "2m"); // two copies of a project of about 600 KB
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    const auto file = folder.getChildFile ("obra.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    const auto first = bytesOf (file);
    const auto firstNotes = generation_kit::dump (p);

    ASSERT_TRUE (disk.fill (8192));
    p.style = 7;
    ASSERT_TRUE (p.generate());
    ASSERT_NE (generation_kit::dump (p), firstNotes);
    EXPECT_FALSE (p.saveProjectFile (file));
    EXPECT_TRUE (bytesOf (file) == first);
    EXPECT_TRUE (p.projectSaveFailure.startsWith ("No se ha podido guardar el proyecto en " + file.getFullPathName() + ": "))
        << p.projectSaveFailure;

    MelvaneProcessor reader { MultiSampler::StartupBank::none };
    reader.generationHook = nullptr;
    ASSERT_TRUE (reader.loadProjectFile (file)) << reader.projectReadFailure;
    EXPECT_EQ (generation_kit::dump (reader), firstNotes);

    // Room again: the same save goes through and clears the message.
    folder.getChildFile (SmallDisk::fillerName).deleteFile();
    EXPECT_TRUE (p.saveProjectFile (file)) << p.projectSaveFailure << ", " << first.getSize() << " bytes before";
    EXPECT_TRUE (p.projectSaveFailure.isEmpty());
    EXPECT_FALSE (bytesOf (file) == first);
}
