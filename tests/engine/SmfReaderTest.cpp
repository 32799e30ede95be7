#include "engine/SmfReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The import's own walk over a MIDI file must see what juce::MidiFile sees:
// the same files accepted, and per track the same note-ons, tempo events
// and track names in the same order, for well-formed files and for the
// same files with bytes broken at random.

namespace
{
    std::vector<uint8_t> chunk (const char* tag, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> out (tag, tag + 4);
        const auto n = static_cast<uint32_t> (body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back (static_cast<uint8_t> (n >> shift));
        out.insert (out.end(), body.begin(), body.end());
        return out;
    }

    /** Two tracks: tempo changes, a name, running status, a sysex, a note-on
        of velocity 0, a program change and a pitch bend between the notes. */
    std::vector<uint8_t> fixture()
    {
        auto file = chunk ("MThd", { 0, 1, 0, 2, 0x01, 0xe0 });
        const auto first = chunk ("MTrk", { 0x00, 0xff, 0x03, 0x04, 'L', 'e', 'a', 'd',
                                            0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,
                                            0x00, 0x90, 60, 100, 0x83, 0x60, 62, 90, 0x00, 60, 0,
                                            0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7,
                                            0x81, 0x70, 64, 80, 0x00, 0xc0, 5, 0x00, 0xe0, 0x00, 0x40,
                                            0x10, 0x90, 67, 70, 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40,
                                            0x83, 0x60, 0x80, 67, 0, 0x00, 0xff, 0x2f, 0x00 });
        const auto second = chunk ("MTrk", { 0x00, 0xff, 0x03, 0x00, 0x00, 0xff, 0x03, 0x03, 'B', 'a', 's',
                                             0x00, 0x91, 36, 110, 0x8f, 0x00, 43, 100, 0x00, 0x81, 36, 0,
                                             0x00, 0xff, 0x2f, 0x00 });
        file.insert (file.end(), first.begin(), first.end());
        file.insert (file.end(), second.begin(), second.end());
        return file;
    }

    /** What matters to the import, one line per event, by JUCE's reader. */
    bool juceView (const std::vector<uint8_t>& bytes, std::string& out)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        juce::MidiFile file;
        if (! file.readFrom (in, false))
            return false;
        out = "division " + std::to_string (static_cast<uint16_t> (file.getTimeFormat())) + "\n";
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack (t))
            {
                const auto& m = holder->message;
                const auto tick = std::to_string (static_cast<int64_t> (m.getTimeStamp()));
                if (m.isNoteOn (false))
                    out += std::to_string (t) + " on " + std::to_string (m.getRawData()[1]) + " "
                         + std::to_string (m.getRawData()[2]) + " @" + tick + "\n";
                else if (m.getMetaEventType() == 0x51 || m.getMetaEventType() == 0x03)
                    out += std::to_string (t) + " meta " + std::to_string (m.getMetaEventType()) + " "
                         + std::string (reinterpret_cast<const char*> (m.getMetaEventData()),
                                        static_cast<size_t> (m.getMetaEventLength()))
                         + " @" + tick + "\n";
            }
        return true;
    }

    bool walkView (const std::vector<uint8_t>& bytes, std::string& out)
    {
        SmfHeader header;
        std::string events;
        const bool ok = walkSmf (bytes.data(), bytes.size(), header, [&] (const SmfEvent& e) {
            const auto tick = std::to_string (e.tick);
            if ((e.status & 0xf0) == 0x90 && e.data2 != 0)
                events += std::to_string (e.track) + " on " + std::to_string (e.data1) + " " + std::to_string (e.data2)
                        + " @" + tick + "\n";
            else if (e.metaType == 0x51 || e.metaType == 0x03)
                events += std::to_string (e.track) + " meta " + std::to_string (e.metaType) + " "
                        + std::string (reinterpret_cast<const char*> (e.metaData), static_cast<size_t> (e.metaLength))
                        + " @" + tick + "\n";
        });
        if (! ok)
            return false;
        out = "division " + std::to_string (header.timeFormat & 0xffff) + "\n" + events;
        return true;
    }
}

TEST (SmfReader, SeesTheEventsJuceSeesInAWellFormedFile)
{
    std::string expected, actual;
    ASSERT_TRUE (juceView (fixture(), expected));
    ASSERT_TRUE (walkView (fixture(), actual));
    EXPECT_EQ (actual, expected);
    EXPECT_NE (actual.find ("0 on 62 90 @480"), std::string::npos); // running status
    EXPECT_NE (actual.find ("1 on 43 100 @1920"), std::string::npos);
}

TEST (SmfReader, AcceptsAndSeesWhatJuceDoesInBrokenFiles)
{
    std::mt19937 random (20261213u);
    const auto original = fixture();
    int accepted = 0;
    for (int round = 0; round < 40000; ++round)
    {
        auto bytes = original;
        const int changes = 1 + static_cast<int> (random() % 4u);
        for (int k = 0; k < changes; ++k)
        {
            const auto at = random() % bytes.size();
            switch (random() % 3u)
            {
                case 0: bytes[at] = static_cast<uint8_t> (random()); break;
                case 1: bytes.erase (bytes.begin() + static_cast<std::ptrdiff_t> (at)); break;
                default: bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (at), static_cast<uint8_t> (random())); break;
            }
        }
        std::string expected, actual;
        const bool juceOk = juceView (bytes, expected);
        ASSERT_EQ (walkView (bytes, actual), juceOk) << "round " << round;
        if (juceOk)
        {
            ++accepted;
            ASSERT_EQ (actual, expected) << "round " << round;
        }
    }
    EXPECT_GT (accepted, 1000);
}
