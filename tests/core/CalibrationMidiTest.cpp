// The calibration file read back by midicsv and mido: every track's notes in
// its slot of the calibration order, and the flags it publishes.

#include "core/CalibrationNotes.h"
#include "core/MelvaneProcessor.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/SlotWords.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/export/MidiReadBack.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
    /** Notes of one track of a summary: name and (start, pitch, end) per note. */
    struct ReadTrack
    {
        juce::String name;
        std::vector<std::array<int, 3>> notes;

        // The start ticks of the notes, deduplicated and sorted.
        std::set<int> onsets() const
        {
            std::set<int> s;
            for (const auto& n : notes)
                s.insert (n[0]);
            return s;
        }
    };

    // Parses a midi_readback summary. A "track" line opens a track named by the text between its
    // first and last quotes, and each following "note" line adds (start, pitch, end). Notes before
    // any track are dropped.
    std::vector<ReadTrack> tracksOf (const juce::String& summary)
    {
        std::vector<ReadTrack> tracks;
        for (const auto& line : juce::StringArray::fromLines (summary))
        {
            if (line.startsWith ("track "))
                tracks.push_back ({ line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false), {} });
            else if (line.trimStart().startsWith ("note ") && ! tracks.empty())
            {
                // note ch C pitch P @START-END vel V
                const auto pitch = line.fromFirstOccurrenceOf ("pitch ", false, false).getIntValue();
                // "@START-END" runs up to the next space; for example "@2880-3360" gives start
                // 2880 and end 3360.
                const auto span = line.fromFirstOccurrenceOf ("@", false, false).upToFirstOccurrenceOf (" ", false, false);
                tracks.back().notes.push_back ({ span.upToFirstOccurrenceOf ("-", false, false).getIntValue(), pitch,
                                                 span.fromFirstOccurrenceOf ("-", false, false).getIntValue() });
            }
        }
        return tracks;
    }

    struct CalibratingProcessor : ::testing::Test
    {
        juce::File documents = testing_support::freshFolder ("documents");
        MelvaneProcessor p { MultiSampler::StartupBank::none };

        void SetUp() override { platform::setShellFolderOverride (platform::ShellFolder::documents, documents); }
        void TearDown() override { platform::setShellFolderOverride (platform::ShellFolder::documents, {}); }

        // writeCalibrationMidi writes to Quillmere/calibracion.mid under the overridden documents
        // folder.
        juce::File file() const { return documents.getChildFile ("Quillmere").getChildFile ("calibracion.mid"); }

        std::vector<ReadTrack> writeAndRead()
        {
            EXPECT_TRUE (p.writeCalibrationMidi());
            const auto viaMido = midi_readback::summarise ("mido", file());
            // midicsv and mido must read the file identically, and must find tempo 500000 at tick
            // 0, before the tracks are checked.
            EXPECT_EQ (midi_readback::summarise ("midicsv", file()).toStdString(), viaMido.toStdString());
            EXPECT_TRUE (viaMido.contains ("tempo @0 500000")) << viaMido;
            return tracksOf (viaMido);
        }
    };
}

TEST_F (CalibratingProcessor, EveryTrackPlaysInItsOwnSlot)
{
    // The range is given high to low, to see it read as 40..50.
    p.setPartRange (0, { 50, 40 });
    const auto tracks = writeAndRead();
    const auto map = p.getPercussionMap();

    // Each part (but the melody guide) has one track whose notes after the
    // sync start in its slot, 2880 ticks apart.
    int found = 0;
    for (const auto& t : tracks)
    {
        auto onsets = t.onsets();
        if (onsets.empty())
            continue;
        // Every sounding track opens with a sync note at tick 0, which is removed before finding
        // the slot.
        ASSERT_EQ (*onsets.begin(), 0) << t.name;
        onsets.erase (0);
        ASSERT_FALSE (onsets.empty()) << t.name;
        const int slot = *onsets.begin();
        ASSERT_EQ (slot % 2880, 0) << t.name;
        // Part p's slot starts at (p + 1) * 2880; for example, part 4 starts at 14400.
        const int part = slot / 2880 - 1;
        ASSERT_TRUE (part >= 0 && part < 36 && part != 16) << t.name;
        EXPECT_EQ (t.name, partDisplayName (part)) << part;
        // Orchestral parts play one note in their slot; percussion parts play four, 480 ticks
        // apart.
        if (part < 24)
            EXPECT_EQ (onsets, (std::set<int> { slot })) << t.name;
        else
            EXPECT_EQ (onsets, (std::set<int> { slot, slot + 480, slot + 960, slot + 1440 })) << t.name;
        const int pitch = t.notes.front()[1];
        for (const auto& n : t.notes)
            EXPECT_EQ (n[1], pitch);
        if (part == 0)
            EXPECT_EQ (pitch, 45);  // override 50..40 read as 40..50
        if (part >= 24)
            EXPECT_EQ (pitch, map[static_cast<size_t> ((part - 24) * 5)]);
        ++found;
    }
    // 36 parts minus the melody guide (16), which has no notes.
    EXPECT_EQ (found, 35);
    EXPECT_EQ (p.lastCalibrationMidiPath, file());
}

TEST_F (CalibratingProcessor, SplitAndLayerTracksTakeTheLaterSlots)
{
    struct Case { bool split, layer; int shortStart, layerStart; };
    const Case cases[] = {
        { true, false, 118080, -1 },  // short track of part 4: index 40
        { false, true, -1, 118080 },  // layer track of part 4: index 40
        { true, true, 118080, (6 * 76 + 6) * 480 },
    };
    for (const auto& c : cases)
    {
        p.bounce.bounceSplit = c.split;
        p.bounce.bounceCapa = c.layer;
        const auto tracks = writeAndRead();
        std::set<int> runStarts;
        for (const auto& t : tracks)
        {
            auto onsets = t.onsets();
            onsets.erase (0);
            // Split and layer tracks are recognised as runs of eight notes, 240 ticks apart.
            if (onsets.size() == 8)
            {
                const int start = *onsets.begin();
                for (int i = 0; i < 8; ++i)
                    EXPECT_TRUE (onsets.count (start + 240 * i)) << t.name;
                runStarts.insert (start);
            }
        }
        if (c.shortStart >= 0)
            EXPECT_TRUE (runStarts.count (c.shortStart)) << c.split << c.layer;
        if (c.layerStart >= 0)
            EXPECT_TRUE (runStarts.count (c.layerStart)) << c.split << c.layer;
        // Each kind that is switched on adds 23 such runs.
        EXPECT_EQ (runStarts.size(), static_cast<size_t> ((c.split ? 23 : 0) + (c.layer ? 23 : 0)));
    }
}

TEST_F (CalibratingProcessor, FlagsArePublishedOnlyAfterAWrittenFile)
{
    auto* block = getMedidorBlock();
    ASSERT_NE (block, nullptr);
    storeWord (block->calibrationFlags, 0);
    p.bounce.bounceSplit = false;
    p.bounce.bounceCapa = true;
    ASSERT_TRUE (p.writeCalibrationMidi());
    // Layer tracks, and a file written since the block was made.
    EXPECT_EQ (loadWord (block->calibrationFlags), 2u | 4u);

    // The file's place taken by a folder: no file, flags and path unchanged.
    p.bounce.bounceSplit = true;
    ASSERT_TRUE (file().deleteFile() && file().createDirectory());
    p.lastCalibrationMidiPath = juce::File ("/elsewhere.mid");
    // Writing fails on the folder, so the flags keep their earlier value even though split has
    // changed, and the path keeps the value planted above.
    EXPECT_FALSE (p.writeCalibrationMidi());
    EXPECT_EQ (loadWord (block->calibrationFlags), 2u | 4u);
    EXPECT_EQ (p.lastCalibrationMidiPath, juce::File ("/elsewhere.mid"));
}

TEST (CalibrationNotes, GuideGetsControllersButNoNotes)
{
    // The melody guide (16) gets no notes.
    const auto notes = calibrationLongNotes (defaultPercussionMap(), {}, 480, {});
    EXPECT_TRUE (notes[16].empty());
    const auto lanes = calibrationControllers();
    ASSERT_EQ (lanes[16].size(), 2u);
    EXPECT_EQ (lanes[16][0].type, 1);
    EXPECT_EQ (lanes[16][0].value, 64);
    EXPECT_EQ (lanes[16][1].type, 11);
    EXPECT_EQ (lanes[16][1].value, 100);
    // Percussion part 24 has no controllers.
    EXPECT_TRUE (lanes[24].empty());
    for (const auto& n : notes[3])
        EXPECT_EQ (n.velocity, 80);

    // Drum 0 calibrates on its first stroke's note whatever the others are.
    auto map = defaultPercussionMap();
    map[0] = 41;
    map[1] = 60;
    EXPECT_EQ (calibrationPitch (24, map, {}), 41);
    EXPECT_EQ (calibrationPitch (99, map, {}), 60);
}
