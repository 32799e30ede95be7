#include "engine/MidiImport.h"

#include "engine/SmfReader.h"
#include "platform/FileKind.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int tempoMetaEvent = 0x51;
    constexpr int trackNameMetaEvent = 0x03;
    constexpr int tempoBytes = 3;   ///< microseconds per quarter, big-endian

    constexpr double tickTolerance = 1.0e-9;           ///< ticks
    constexpr double relativeTickTolerance = 1.0e-12;  ///< far above the rounding of a few products, far below a tick

    /** Latest start tick whose note end (start + one quarter) still fits int32. */
    constexpr double latestImportedStart = static_cast<double> (std::numeric_limits<int32_t>::max() - importedNoteLength);

    /** Seconds at a tick of the file, through the tempo changes of all its
        tracks, as juce::MidiFile::convertTimestampTicksToSeconds computes
        them (120 bpm until the first tempo change; several changes on one
        tick: the last in track order wins), in O(log n) per query instead
        of a walk over every tempo change before the tick. */
    class TickSeconds
    {
    public:
        struct Change { double tick; double secondsPerTick; };

        /** changes: every tempo event of the file in track order, as read. */
        TickSeconds (std::vector<Change> changes, int32_t ticksPerQuarter)
        {
            const double tickLength = 1.0 / ticksPerQuarter;
            initialSecondsPerTick = 0.5 * tickLength;
            std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });

            double lastTick = 0.0, seconds = 0.0, secondsPerTick = initialSecondsPerTick;
            for (const auto& c : changes)
            {
                seconds += (c.tick - lastTick) * secondsPerTick;
                lastTick = c.tick;
                secondsPerTick = c.secondsPerTick;
                changeTicks.push_back (c.tick);
                changeSeconds.push_back (seconds);
                secondsPerTickAfter.push_back (secondsPerTick);
            }
        }

        double secondsAt (double tick) const
        {
            // Changes strictly before the tick count; one on the tick itself
            // adds nothing before it.
            const auto k = static_cast<size_t> (std::lower_bound (changeTicks.begin(), changeTicks.end(), tick) - changeTicks.begin());
            if (k == 0)
                return tick * initialSecondsPerTick;
            return changeSeconds[k - 1] + (tick - changeTicks[k - 1]) * secondsPerTickAfter[k - 1];
        }

    private:
        double initialSecondsPerTick = 0.0;
        std::vector<double> changeTicks, changeSeconds, secondsPerTickAfter;
    };

    /** Decodes strict UTF-8 into code points; false at the first malformed sequence. */
    bool decodeUtf8 (const uint8_t* bytes, size_t size, std::vector<juce::juce_wchar>& out)
    {
        size_t i = 0;
        while (i < size)
        {
            const uint32_t b = bytes[i];
            if (b < 0x80)
            {
                out.push_back (static_cast<juce::juce_wchar> (b));
                ++i;
                continue;
            }

            int more = 0;
            uint32_t lowest = 0x80, highest = 0xbf; // allowed range of the second byte
            uint32_t value = 0;
            if (b >= 0xc2 && b <= 0xdf)      { more = 1; value = b & 0x1f; }
            else if (b >= 0xe0 && b <= 0xef) { more = 2; value = b & 0x0f; lowest = b == 0xe0 ? 0xa0 : 0x80; highest = b == 0xed ? 0x9f : 0xbf; }
            else if (b >= 0xf0 && b <= 0xf4) { more = 3; value = b & 0x07; lowest = b == 0xf0 ? 0x90 : 0x80; highest = b == 0xf4 ? 0x8f : 0xbf; }
            else
                return false;

            if (size - i <= static_cast<size_t> (more))
                return false;
            for (int k = 1; k <= more; ++k)
            {
                const uint32_t c = bytes[i + static_cast<size_t> (k)];
                if (k == 1 ? (c < lowest || c > highest) : (c < 0x80 || c > 0xbf))
                    return false;
                value = (value << 6) | (c & 0x3f);
            }
            out.push_back (static_cast<juce::juce_wchar> (value));
            i += static_cast<size_t> (more) + 1;
        }
        return true;
    }

    bool keepInName (juce::juce_wchar c)
    {
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        return ! control && c != 0xfffe && c != 0xffff;
    }

}

juce::String cleanTrackName (const uint8_t* bytes, size_t size)
{
    std::vector<juce::juce_wchar> decoded;
    decoded.reserve (size);
    if (! decodeUtf8 (bytes, size, decoded))
    {
        decoded.clear();
        for (size_t i = 0; i < size; ++i)
            decoded.push_back (static_cast<juce::juce_wchar> (bytes[i])); // Latin-1: byte = code point
    }

    std::vector<juce::juce_wchar> kept;
    for (const auto c : decoded)
        if (keepInName (c) && kept.size() < static_cast<size_t> (maxImportedTrackNameCharacters))
            kept.push_back (c);
    kept.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (kept.data()));
}

std::vector<ScoreNote> highestNotePerOnset (const std::vector<ScoreNote>& notes)
{
    std::vector<ScoreNote> kept;
    for (const auto& n : notes)
    {
        if (kept.empty() || kept.back().start != n.start)
            kept.push_back (n);
        else if (n.pitch > kept.back().pitch)
            kept.back() = n;
    }
    std::stable_sort (kept.begin(), kept.end(), [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    return kept;
}

bool parseMidiImport (const void* data, size_t size, MidiImport& destination)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t> (maxMidiImportBytes))
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);

    // First walk: the tempo changes of every track and the note-ons per
    // track, so the second walk places notes on a complete tempo map into
    // lists of their final size. No copy of the file's events is kept: a
    // file of millions of events costs only the notes it yields.
    SmfHeader header;
    std::vector<TickSeconds::Change> tempoChanges;
    std::vector<size_t> noteOnCounts;
    // Channel 10 (index 9) is the General MIDI percussion channel: its note
    // numbers name drum sounds, not pitches, so its notes are neither melody
    // nor pitched material. A drum track is left out whole this way.
    constexpr int percussionChannel = 9;
    const auto isNoteOn = [] (const SmfEvent& e)
    {
        return (e.status & 0xf0) == 0x90 && e.data2 != 0 && (e.status & 0x0f) != percussionChannel;
    };
    const bool readable = walkSmf (bytes, size, header, [&] (const SmfEvent& e) {
        if (isNoteOn (e))
        {
            if (noteOnCounts.size() <= static_cast<size_t> (e.track))
                noteOnCounts.resize (static_cast<size_t> (e.track) + 1, 0);
            ++noteOnCounts[static_cast<size_t> (e.track)];
        }
        else if (e.metaType == tempoMetaEvent && e.metaLength >= tempoBytes)
        {
            // A tempo event too short to hold its three bytes is no tempo change.
            const auto* d = e.metaData;
            const double microseconds = (static_cast<uint32_t> (d[0]) << 16) | (static_cast<uint32_t> (d[1]) << 8) | d[2];
            tempoChanges.push_back ({ static_cast<double> (e.tick), microseconds }); // seconds a tick once the division is known
        }
    });
    if (! readable)
        return false;

    const int32_t division = header.timeFormat & 0xffff;
    if (division == 0)
        return false;

    std::unique_ptr<TickSeconds> tempoMap;
    double smpteTicksPerSecond = 0.0;
    if ((division & 0x8000) != 0)
    {
        // SMPTE: the high byte is minus the frames per second in two's
        // complement, the low byte the ticks per frame. 0x80 is the frame
        // field's "minus zero" (0 in its seven bits); a tick count of 0 would
        // divide by zero.
        const int32_t framesField = division >> 8;
        const int32_t framesPerSecond = 256 - framesField;
        const int32_t ticksPerFrame = division & 0xff;
        if (framesField == 0x80 || ticksPerFrame == 0)
            return false;
        smpteTicksPerSecond = static_cast<double> (framesPerSecond) * ticksPerFrame;
    }
    else
    {
        const double tickLength = 1.0 / division;
        for (auto& c : tempoChanges)
            c.secondsPerTick = tickLength * c.secondsPerTick / 1.0e6; // microseconds a quarter, as seconds a tick
        tempoMap = std::make_unique<TickSeconds> (std::move (tempoChanges), division);
    }

    std::vector<ImportedTrack> tracks (noteOnCounts.size());
    std::vector<bool> named (noteOnCounts.size(), false);
    for (size_t t = 0; t < tracks.size(); ++t)
        tracks[t].notes.reserve (noteOnCounts[t]);
    bool refused = false;
    walkSmf (bytes, size, header, [&] (const SmfEvent& e) {
        if (refused || static_cast<size_t> (e.track) >= tracks.size())
            return;
        auto& track = tracks[static_cast<size_t> (e.track)];
        if (e.metaType == trackNameMetaEvent && ! named[static_cast<size_t> (e.track)])
        {
            track.name = cleanTrackName (e.metaData, static_cast<size_t> (e.metaLength));
            named[static_cast<size_t> (e.track)] = track.name.isNotEmpty();
            return;
        }
        if (! isNoteOn (e))
            return;

        // The two bytes after a note-on status are taken as its data whatever
        // they are; a byte with its top bit set there means the file is
        // broken, and would give a pitch or velocity above 127.
        if (e.data1 > 127 || e.data2 > 127)
        {
            refused = true;
            return;
        }

        const double tick = static_cast<double> (e.tick);
        const double seconds = tempoMap != nullptr ? tempoMap->secondsAt (tick) : tick / smpteTicksPerSecond;
        // A note on an exact tick must not fall one tick early because the
        // seconds are binary fractions (a beat at 120 bpm and 480 ppq
        // computes as 959.9999999999999 ticks): values a hair below an
        // integer count as that integer before the integer part is taken.
        const double exact = seconds * importTicksPerSecond;
        const double start = exact + std::max (tickTolerance, exact * relativeTickTolerance);
        if (! (std::isfinite (start) && start >= 0.0 && start <= latestImportedStart))
        {
            refused = true; // a time no tick can hold: the file is refused, not cut short
            return;
        }

        ScoreNote n;
        n.pitch = e.data1;
        n.start = static_cast<int32_t> (start);   // the integer part
        n.length = importedNoteLength;
        n.velocity = e.data2;
        n.part = 0;
        track.notes.push_back (n);
    });
    if (refused)
        return false;

    tracks.erase (std::remove_if (tracks.begin(), tracks.end(), [] (const ImportedTrack& t) { return t.notes.empty(); }),
                  tracks.end());
    if (tracks.empty())
        return false;

    // The busiest track is the melody; on a tie the earlier one.
    size_t melodyTrack = 0;
    for (size_t i = 1; i < tracks.size(); ++i)
        if (tracks[i].notes.size() > tracks[melodyTrack].notes.size())
            melodyTrack = i;

    MidiImport result;
    result.melody = highestNotePerOnset (tracks[melodyTrack].notes);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (i == melodyTrack)
            continue;
        auto& track = tracks[i];
        std::stable_sort (track.notes.begin(), track.notes.end(),
                          [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
        result.material.push_back (std::move (track));
    }

    destination = std::move (result);
    return true;
}

bool readMidiImport (const juce::File& file, MidiImport& destination)
{
    if (platform::fileKind (file) != platform::FileKind::regularFile || file.getSize() > maxMidiImportBytes)
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    // The size is checked again on the bytes read, in case the file grew.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxMidiImportBytes + 1));
    return parseMidiImport (bytes.getData(), bytes.getSize(), destination);
}
