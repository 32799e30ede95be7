#include "tests/core/GenerationTestKit.h"
#include "tests/export/DawKitSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <map>

namespace
{
    /** A processor with a few parts of notes and its orchestra MIDI file written. */
    struct DawKit : generation_kit::GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            p.parts[0] = { { 72, 0, 480, 90, 0, 3 }, { 74, 480, 480, 80, 0, 3 } };
            p.parts[10] = { { 60, 0, 960, 70, 10, 2 } };
            p.parts[25] = { { 38, 0, 120, 100, 25, 1 } };
            p.dawBuildStamp = "Melvane build fijo partes=36";
            ASSERT_TRUE (p.exportOrchestraMidi());
        }

        static juce::String bytesOf (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        }

        /** CR LF line ends only, no byte-order mark. */
        static void expectDawText (const juce::File& file)
        {
            const auto text = bytesOf (file);
            ASSERT_TRUE (text.isNotEmpty()) << file.getFileName();
            EXPECT_FALSE (text.startsWith (juce::String::fromUTF8 ("\xEF\xBB\xBF"))) << file.getFileName();
            EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << file.getFileName();
            EXPECT_TRUE (text.endsWith ("\r\n")) << file.getFileName();
        }
    };
}

TEST_F (DawKit, TheScriptRebuildsTheTracksOfTheMapAndImportsTheMidiFile)
{
    const auto midi = p.lastOrchestraMidiPath;
    EXPECT_FALSE (p.exportReaperKit (midi.getSiblingFile ("missing.mid")));
    EXPECT_FALSE (midi.getSiblingFile ("orchestra_reaper.lua").exists());

    juce::StringArray problems;
    ASSERT_TRUE (p.exportReaperKit (midi, &problems));
    EXPECT_TRUE (problems.isEmpty());
    const auto script = midi.getSiblingFile ("orchestra_reaper.lua");
    const auto csv = midi.getSiblingFile ("daw_map.csv");
    const auto readMe = midi.getSiblingFile ("LEEME.txt");
    for (const auto& file : { script, csv, readMe })
        expectDawText (file);
    EXPECT_TRUE (bytesOf (readMe).endsWith ("Generado por: Melvane build fijo partes=36\r\n"));

    EXPECT_EQ (testing_support::runCommand ("luac5.4 -p " + script.getFullPathName().quoted()).second, 0);
    juce::String error;
    const auto calls = testing_support::runReaperScript (script, &error);
    ASSERT_TRUE (error.isEmpty()) << error;

    // The tracks the script leaves are the map's, in order, and the MIDI file goes in.
    const auto tracks = p.buildExportTracks();
    const auto lines = juce::StringArray::fromLines (bytesOf (csv).trimEnd());
    ASSERT_EQ (lines.size(), (int) tracks.size() + 1);
    std::vector<std::string> created, mapped;
    bool inserted = false;
    for (const auto& call : calls)
    {
        if (call[0] == "track")
            created.push_back (call[2]);
        if (call[0] == "InsertMedia")
            inserted = call[1] == midi.getFullPathName().toStdString();
    }
    for (int i = 1; i < lines.size(); ++i)
        mapped.push_back (lines[i].upToFirstOccurrenceOf (",", false, false).getIntValue() == i
                              ? lines[i].fromFirstOccurrenceOf (",", false, false).upToFirstOccurrenceOf (",", false, false).toStdString()
                              : std::string ("?"));
    EXPECT_EQ (created, mapped);
    EXPECT_EQ ((int) created.size(), (int) tracks.size());
    EXPECT_TRUE (inserted);
    EXPECT_EQ (testing_support::csvFieldCounts (csv), "10" + juce::String::repeatedString (" 10", (int) tracks.size()).toStdString() + "\n");
}

TEST_F (DawKit, FilesThatCannotBeWrittenAreNamed)
{
    const auto midi = p.lastOrchestraMidiPath;
    ASSERT_TRUE (midi.getSiblingFile ("daw_map.csv").createDirectory());
    juce::StringArray problems;
    EXPECT_TRUE (p.exportReaperKit (midi, &problems));
    EXPECT_EQ (problems, juce::StringArray ("No se ha podido escribir el archivo " + midi.getSiblingFile ("daw_map.csv").getFullPathName()
                                            + ": " + juce::String (std::strerror (EISDIR))));

    ASSERT_TRUE (midi.getSiblingFile ("orchestra_reaper.lua").deleteFile());
    ASSERT_TRUE (midi.getSiblingFile ("orchestra_reaper.lua").createDirectory());
    EXPECT_FALSE (p.exportReaperKit (midi));
}

TEST_F (DawKit, TheGuideIsWrittenWithItsTitleAndFailsWhereNoFileCanBe)
{
    const auto folder = testing_support::freshFolder ("guide");
    const auto file = folder.getChildFile ("bounce.txt");
    ASSERT_TRUE (p.writeDawGuide (file, "Melvane"));
    expectDawText (file);
    const auto text = bytesOf (file);
    EXPECT_TRUE (text.startsWith ("BOUNCE: Melvane\r\n"));
    EXPECT_TRUE (text.contains ("PISTA"));
    EXPECT_TRUE (text.contains ("orchestra_reaper.lua) BORRA todas las pistas"));
    EXPECT_FALSE (p.writeDawGuide (file.getChildFile ("x.txt"), "Melvane"));

    // Each refusal says which step failed; the file there stays as it was.
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.getChildFile ("bounce.txt").replaceWithText ("antes"));
    ASSERT_TRUE (testing_support::setReadOnlyWithFolder (locked.getChildFile ("bounce.txt"), true));
    ASSERT_TRUE (folder.getChildFile ("a folder").createDirectory());
    const struct { juce::File target; FileWriteFailure failure; } cases[] = {
        { file.getChildFile ("x.txt"), FileWriteFailure::noFolder },
        { folder.getChildFile ("missing").getChildFile ("bounce.txt"), FileWriteFailure::noFolder },
        { folder.getChildFile ("a folder"), FileWriteFailure::isFolder },
        { locked.getChildFile ("bounce.txt"), FileWriteFailure::cannotCreate },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        FileWriteFailure failure = FileWriteFailure::none;
        const auto written = p.writeDawGuide (c.target, "Melvane", &failure);
        EXPECT_TRUE (written.failed());
        EXPECT_EQ (failure, c.failure);
        EXPECT_NE (written.getErrorMessage(), ""); // the system's reason
    }
    EXPECT_TRUE (testing_support::setReadOnlyWithFolder (locked.getChildFile ("bounce.txt"), false));
    EXPECT_EQ (locked.getChildFile ("bounce.txt").loadFileAsString(), "antes");
}

TEST_F (DawKit, TheReadMeSaysHowManyTracksEachPartHasInTheMidiFile)
{
    struct Case { bool split, layer; };
    for (const auto& c : { Case { false, false }, Case { true, false }, Case { true, true } })
    {
        SCOPED_TRACE (juce::String (c.split ? "split" : "one track") + (c.layer ? " with layers" : ""));
        p.bounce.bounceSplit = c.split;
        p.bounce.bounceCapa = c.layer;
        if (c.layer)
            p.sampler.setPartLayer (0, 0, 0.5f);
        ASSERT_TRUE (p.exportOrchestraMidi());
        const auto midi = p.lastOrchestraMidiPath;
        ASSERT_TRUE (p.exportReaperKit (midi));

        // Tracks per part as the MIDI file names them: the part's name, and
        // " (largo)", " (corto)" or " (capa)" after it.
        juce::MidiFile file;
        juce::FileInputStream in (midi);
        ASSERT_TRUE (file.readFrom (in));
        std::map<juce::String, int> perPart;
        int most = 0;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* event : *file.getTrack (t))
                if (event->message.isTrackNameEvent())
                {
                    const auto name = event->message.getTextFromTextMetaEvent();
                    const auto part = name.upToLastOccurrenceOf (" (", false, false);
                    most = std::max (most, ++perPart[part.isNotEmpty() ? part : name]);
                }
        ASSERT_GT (most, 0);
        EXPECT_EQ (most, c.layer ? 3 : c.split ? 2 : 1);

        const auto readMe = bytesOf (midi.getSiblingFile ("LEEME.txt"));
        if (most == 1)
            EXPECT_TRUE (readMe.contains ("orquesta.mid (Tipo 1, una pista por parte)\r\n")) << readMe;
        else
            EXPECT_TRUE (readMe.contains (juce::String::fromUTF8 ("orquesta.mid (Tipo 1, hasta ") + juce::String (most)
                                          + juce::String::fromUTF8 (" pistas por parte; daw_map.csv dice de qué parte es cada una)\r\n")))
                << readMe;
        EXPECT_FALSE (most > 1 && readMe.contains ("una pista por parte")) << readMe;
    }
}
