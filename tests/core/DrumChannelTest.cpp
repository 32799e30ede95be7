// Where the drums play in the files a user takes to a General MIDI player or
// a DAW, read back by mido and heard through FluidSynth: every drum part of
// every style and texture on channel 10, a track each, with the full
// orchestra and with the style's own ensemble; no pitched part there, the
// timpani included; the part files and the DAW track map say the same.

#include "bench/BenchSupport.h"
#include "engine/Styles.h"
#include "export/MidiExportFiles.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/engine/PythonReference.h"

#include <map>

using namespace generation_kit;

namespace
{
    constexpr int32_t folk = 19, funk = 20; // style indexes
    constexpr int32_t timpani = 8;

    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const juce::File fluidsynth ("/usr/bin/fluidsynth");

    juce::String script() { return testing_support::repositoryRoot().getChildFile ("tests/data/drum_channels.py").getFullPathName(); }

    /** drum_channels.py's figures of one file. */
    struct Channels
    {
        int drumTracks = 0, drumNotes = 0, drumsOff10 = 0, pitchedOn10 = 0, temposAtOneTick = 0;
    };

    /** The figures of each file, by file name; empty when python fails. */
    std::map<juce::String, Channels> channelsOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray command { script() };
        for (const auto& f : files)
            command.add (f.getFullPathName());
        std::map<juce::String, Channels> figures;
        const auto read = testing_support::runPython (command, 600000);
        if (! read.has_value())
            return figures;
        for (const auto& line : juce::StringArray::fromLines (read->trim()))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");
            if (fields.size() == 6)
                figures[fields[0]] = { fields[1].getIntValue(), fields[2].getIntValue(), fields[3].getIntValue(),
                                       fields[4].getIntValue(), fields[5].getIntValue() };
        }
        return figures;
    }

    /** One piece, as the generation bench makes it, on a fixed clock. */
    bool generatePiece (MelvaneProcessor& p, int32_t style, int32_t texture, int64_t seed)
    {
        p.style = style;
        p.textureTarget = texture - 1;
        const ClockAt clock (seed);
        return p.generate();
    }

    struct DrumChannels : GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            p.baseMelody = bench::fixedMelody();
        }

        /** Funk on seed 11: five drum parts and the timpani, all sounding. */
        void generateFunk()
        {
            ASSERT_TRUE (generatePiece (p, funk, 0, 11));
            int drums = 0;
            for (int32_t part = firstPercussionPart; part < numParts; ++part)
                drums += p.parts[(size_t) part].empty() ? 0 : 1;
            ASSERT_GE (drums, 2);
            ASSERT_FALSE (p.parts[timpani].empty());
        }
    };
}

TEST_F (DrumChannels, EveryDrumOfEveryStyleAndTextureIsOnChannel10AndNothingPitched)
{
    const auto copies = testing_support::freshFolder ("drum-channels");
    // The generation bench's seed for every style and texture, and Funk on
    // seed 11 too.
    for (const bool full : { true, false })
        for (int32_t style = 0; style < numStyles; ++style)
            for (int32_t texture = 0; texture < 4; ++texture)
                for (const int64_t seed : { (int64_t) (1000 + 10 * (style + 1) + texture), (int64_t) 11 })
                {
                    if (seed == 11 && style != funk)
                        continue;
                    p.fullOrchestra = full;
                    ASSERT_TRUE (generatePiece (p, style, texture, seed)) << style << " " << texture << " " << seed;
                    ASSERT_TRUE (p.lastOrchestraMidiPath.copyFileTo (copies.getChildFile (juce::String::formatted (
                        "%s-style-%02d-texture-%d-seed-%d.mid", full ? "full" : "ensemble", (int) style + 1, (int) texture, (int) seed))));
                }

    const auto files = copies.findChildFiles (juce::File::findFiles, false, "*.mid");
    const auto figures = channelsOf (files);
    ASSERT_EQ (figures.size(), (size_t) files.size());
    int withSeveralDrums = 0;
    for (const auto& [name, f] : figures)
    {
        EXPECT_EQ (f.drumsOff10, 0) << name << ": drum notes off channel 10 (" << f.drumTracks << " drum tracks)";
        EXPECT_EQ (f.pitchedOn10, 0) << name << ": pitched notes on channel 10";
        withSeveralDrums += f.drumTracks >= 2 ? 1 : 0;
    }
    // The pieces that once put their second and later drums on pitched channels.
    for (const char* name : { "full-style-21-texture-0-seed-11.mid", "full-style-20-texture-2-seed-1202.mid",
                              "ensemble-style-21-texture-0-seed-11.mid", "ensemble-style-20-texture-2-seed-1202.mid" })
    {
        ASSERT_EQ (figures.count (name), 1u) << name;
        EXPECT_GE (figures.at (name).drumTracks, 2) << name;
    }
    EXPECT_GE (withSeveralDrums, 50);
}

TEST_F (DrumChannels, PartFilesAndTheDawMapPutEveryDrumOnChannel10)
{
    generateFunk();

    juce::Array<juce::File> partFiles;
    for (int32_t part = 0; part < numParts; ++part)
    {
        if (p.parts[(size_t) part].empty())
            continue;
        ASSERT_TRUE (p.exportPartMidiFile (part)) << part;
        const auto file = getOutputFolder().getChildFile (partMidiFileName (part));
        const auto copy = file.getSiblingFile (juce::String::formatted ("parte-%02d.mid", (int) part));
        ASSERT_TRUE (file.moveFileTo (copy));
        partFiles.add (copy);
    }
    const auto figures = channelsOf (partFiles);
    ASSERT_EQ (figures.size(), (size_t) partFiles.size());
    int drumFiles = 0;
    for (const auto& [name, f] : figures)
    {
        EXPECT_EQ (f.drumsOff10, 0) << name;
        EXPECT_EQ (f.pitchedOn10, 0) << name;
        drumFiles += f.drumTracks;
    }
    EXPECT_GE (drumFiles, 2);

    // The DAW kit's track map: every drum track on channel 10, no other one.
    juce::StringArray problems;
    ASSERT_TRUE (p.exportReaperKit (p.lastOrchestraMidiPath, &problems)) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    const auto rows = juce::StringArray::fromLines (p.lastOrchestraMidiPath.getSiblingFile ("daw_map.csv").loadFileAsString().trim());
    ASSERT_GT (rows.size(), 1);
    ASSERT_TRUE (rows[0].startsWith ("track,name,part,channel,"));
    int drumRows = 0;
    for (int i = 1; i < rows.size(); ++i)
    {
        // The name is quoted when it holds a comma; the part and the channel are the two fields after it.
        const auto fields = juce::StringArray::fromTokens (rows[i].trimEnd(), ",", "\"");
        ASSERT_GE (fields.size(), 4) << rows[i];
        const int part = fields[2].getIntValue() - 1, channel = fields[3].getIntValue();
        if (part >= firstPercussionPart)
        {
            ++drumRows;
            EXPECT_EQ (channel, 10) << rows[i];
        }
        else
        {
            EXPECT_NE (channel, 10) << rows[i];
        }
    }
    EXPECT_EQ (drumRows, numParts - firstPercussionPart); // the full orchestra: every drum gets a row
}

TEST_F (DrumChannels, TheClosedHiHatSoundsAsAHiHatInAGeneralMidiPlayer)
{
    if (! fluidsynth.existsAsFile() || ! fluidR3.existsAsFile())
        GTEST_SKIP() << "fluidsynth or fluid-soundfont-gm is not installed";
    generateFunk();
    ASSERT_FALSE (p.parts[28].empty()); // the closed hi-hat

    const auto folder = testing_support::freshFolder ("hi-hat");
    const auto read = testing_support::runPython ({ script(), "--sound", fluidR3.getFullPathName(), folder.getFullPathName(),
                                                    "hi-hat cerrado", p.lastOrchestraMidiPath.getFullPathName() }, 600000);
    ASSERT_TRUE (read.has_value());
    const auto fields = juce::StringArray::fromTokens (read->trim(), " ", "");
    ASSERT_EQ (fields.size(), 5) << *read;
    EXPECT_EQ (fields[0].getIntValue(), (int) p.parts[28].size());
    // A piano's F sharp 2 peaks near 93 Hz; a hi-hat is noise whose energy
    // lies in the kilohertz, on both channels.
    for (const int channel : { 0, 1 })
    {
        SCOPED_TRACE (channel == 0 ? "left" : "right");
        EXPECT_GT (fields[1 + 2 * channel].getDoubleValue(), 4000.0) << *read;
        EXPECT_GT (fields[2 + 2 * channel].getDoubleValue(), 3000.0) << *read;
    }
}
