#include "export/MidiFileWriter.h"

#include "engine/Arithmetic.h"
#include "engine/NoteNames.h"
#include "export/ExportTracks.h"
#include "export/TextFileWriter.h"

#include <algorithm>

namespace
{
    constexpr int32_t defaultTempo = 112;
    constexpr int32_t slowestTempo = 20;    // bpm the file may state
    constexpr int32_t fastestTempo = 300;
    constexpr int32_t microsecondsPerMinute = 60000000;
    constexpr int32_t maxDivision = 32767;  // the division's top bit would mean SMPTE time
    constexpr int32_t maxDenominatorPower = 7;
    constexpr size_t maxTracks = 65535;     // the header counts tracks in 16 bits, conductor included

    // Ticks above this cannot follow as one variable-length delta of at most
    // four bytes; later events are held at this tick (about 150 hours at
    // 480 ppq and 120 bpm).
    constexpr int64_t maxFileTick = 0x0fffffff;

    using Bytes = std::vector<uint8_t>;

    void appendByte (Bytes& b, int value) { b.push_back (static_cast<uint8_t> (value & 0xff)); }

    void append16 (Bytes& b, uint32_t value)
    {
        appendByte (b, static_cast<int> (value >> 8));
        appendByte (b, static_cast<int> (value));
    }

    void append32 (Bytes& b, uint32_t value)
    {
        append16 (b, value >> 16);
        append16 (b, value & 0xffff);
    }

    /** Variable-length quantity: 7 bits a byte, most significant group first,
        the top bit set on every byte but the last. */
    void appendVarLen (Bytes& b, uint32_t value)
    {
        uint8_t groups[5];
        int count = 0;
        do
        {
            groups[count++] = static_cast<uint8_t> (value & 0x7f);
            value >>= 7;
        } while (value != 0);

        while (count > 0)
        {
            --count;
            appendByte (b, groups[count] | (count > 0 ? 0x80 : 0));
        }
    }

    void appendText (Bytes& b, const juce::String& text)
    {
        const auto* utf8 = text.toRawUTF8();
        const auto size = static_cast<int> (text.getNumBytesAsUTF8());
        appendVarLen (b, static_cast<uint32_t> (size));
        appendBytes (b, reinterpret_cast<const uint8_t*> (utf8), size);
    }

    void appendTrackName (Bytes& track, const juce::String& name)
    {
        appendByte (track, 0x00);
        appendByte (track, 0xff);
        appendByte (track, 0x03);
        appendText (track, name);
    }

    bool isWritableDenominator (int32_t denominator) noexcept
    {
        return denominator >= 1 && denominator <= (1 << maxDenominatorPower) && (denominator & (denominator - 1)) == 0;
    }

    MidiFileEvent metaEvent (int32_t tick, std::initializer_list<int> bytes)
    {
        MidiFileEvent e;
        e.tick = std::max (tick, 0);
        e.kind = MidiFileEvent::meta;
        for (int value : bytes)
            e.bytes.push_back (static_cast<uint8_t> (value & 0xff));
        return e;
    }

    template <typename Entry>
    void stableSortByTick (std::vector<Entry>& entries)
    {
        std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.tick < b.tick; });
    }

    std::vector<MidiFileEvent> conductorEvents (const BounceModel& model)
    {
        std::vector<MidiFileEvent> events;

        auto tempos = model.tempoChanges;
        if (tempos.empty())
            tempos.push_back ({ 0, model.tempo < 1 ? defaultTempo : model.tempo });
        stableSortByTick (tempos);
        for (const auto& t : tempos)
        {
            const int32_t micros = microsecondsPerMinute / std::clamp (t.bpm, slowestTempo, fastestTempo);
            events.push_back (metaEvent (t.tick, { 0xff, 0x51, 0x03, micros >> 16, micros >> 8, micros }));
        }

        struct KeyEntry { int32_t tick; int32_t tonic; bool minor; };
        std::vector<KeyEntry> keys { { 0, model.tonic, model.minor != 0 } };
        const bool ownFlags = model.keyMinorFlags.size() == model.keyChanges.size();
        for (size_t i = 0; i < model.keyChanges.size(); ++i)
            keys.push_back ({ model.keyChanges[i].tick, model.keyChanges[i].tonic,
                              ownFlags ? model.keyMinorFlags[i] != 0 : model.minor != 0 });
        stableSortByTick (keys);

        // Entries that share a tick (the piece's key and its first section's,
        // or sections of no length) would state contradicting keys at once:
        // only the last one of a tick, the key that sounds from there, is kept.
        std::vector<KeyEntry> sounding;
        for (const auto& k : keys)
        {
            if (! sounding.empty() && sounding.back().tick == std::max (k.tick, 0))
                sounding.back() = k;
            else
                sounding.push_back (k);
            sounding.back().tick = std::max (k.tick, 0);
        }

        bool anyWritten = false;
        int32_t lastSharps = 0;
        bool lastMinor = false;
        for (const auto& k : sounding)
        {
            const int32_t sharps = keySignatureSharps (k.tonic, k.minor);
            if (anyWritten && sharps == lastSharps && k.minor == lastMinor)
                continue; // the same signature again says nothing
            events.push_back (metaEvent (k.tick, { 0xff, 0x59, 0x02, sharps, k.minor ? 1 : 0 }));
            anyWritten = true;
            lastSharps = sharps;
            lastMinor = k.minor;
        }

        auto metres = model.timeSignatures;
        if (metres.empty())
            metres.push_back ({ 0, 4, 4 });
        stableSortByTick (metres);
        for (const auto& m : metres)
        {
            int32_t power = 0;
            for (int32_t d = m.denominator; d > 1 && power < maxDenominatorPower; d /= 2)
                ++power;
            // 24 clocks per metronome click, 8 thirty-seconds per quarter note.
            events.push_back (metaEvent (m.tick, { 0xff, 0x58, 0x04, std::clamp (m.numerator, 1, 255), power, 24, 8 }));
        }
        return events;
    }

    void encodeEvent (Bytes& track, const MidiFileEvent& e, int channel, const BounceModel& model)
    {
        switch (e.kind)
        {
            case MidiFileEvent::meta:
                appendBytes (track, e.bytes.data(), static_cast<int> (e.bytes.size()));
                break;

            case MidiFileEvent::controller:
                if (e.control.type == 128)
                {
                    // Tuning offset in cents (value - 64) as a bend over the configured range.
                    const double cents = e.control.value - 64;
                    const double range = std::max (static_cast<double> (model.bounceBendRange), 0.01) * 100.0;
                    const int32_t bend = std::clamp (roundHalfAway (cents / range * 8192.0 + 8192.0), 0, 16383);
                    appendByte (track, 0xe0 | channel);
                    appendByte (track, bend & 0x7f);
                    appendByte (track, (bend >> 7) & 0x7f);
                }
                else
                {
                    const int32_t number = e.control.type == 21 ? model.bounceVibratoCC : e.control.type;
                    appendByte (track, 0xb0 | channel);
                    appendByte (track, std::clamp (number, 0, 127));
                    appendByte (track, std::clamp (e.control.value, 0, 127));
                }
                break;

            case MidiFileEvent::noteOn:
                appendByte (track, 0x90 | channel);
                appendByte (track, std::clamp (e.note.pitch, 0, 127));
                appendByte (track, std::clamp (e.note.velocity, 1, 127));
                break;

            default:
                appendByte (track, 0x80 | channel);
                appendByte (track, std::clamp (e.note.pitch, 0, 127));
                appendByte (track, 0);
                break;
        }
    }

    /** What a track chunk writes: meta events, notes (each an on and an
        off) and controller events. */
    struct TrackSource
    {
        const std::vector<MidiFileEvent>* meta = nullptr;
        const std::vector<ScoreNote>* notes = nullptr;
        const std::vector<ControllerEvent>* controllers = nullptr;
    };

    /** One event of a track in writing order: (tick, kind), then its place
        in the list the events are made from (metas; or each note's on and off,
        then the controllers), which is what a stable sort by (tick, kind)
        keeps. */
    struct EventKey
    {
        int64_t tick;
        uint64_t kindAndPlace; ///< kind + 1 in the top two bits, the place below

        EventKey (int64_t t, int32_t kind, uint64_t place) noexcept
            : tick (t), kindAndPlace ((static_cast<uint64_t> (kind + 1) << 62) | place) {}

        int32_t kind() const noexcept { return static_cast<int32_t> (kindAndPlace >> 62) - 1; }
        uint64_t place() const noexcept { return kindAndPlace & ((uint64_t { 1 } << 62) - 1); }

        bool operator< (const EventKey& o) const noexcept
        {
            return tick != o.tick ? tick < o.tick : kindAndPlace < o.kindAndPlace;
        }
    };

    /** Sorts keys that come as a few ascending runs (a lane holds each
        controller's events in time order, one controller after another) by
        merging the runs; many runs are simply sorted. */
    void sortRuns (std::vector<EventKey>::iterator keys, std::vector<EventKey>::iterator end)
    {
        const auto count = static_cast<size_t> (end - keys);
        std::vector<size_t> runStarts { 0 };
        for (size_t i = 1; i < count; ++i)
            if (keys[static_cast<std::ptrdiff_t> (i)] < keys[static_cast<std::ptrdiff_t> (i - 1)])
            {
                runStarts.push_back (i);
                if (runStarts.size() > 64)
                {
                    std::sort (keys, end);
                    return;
                }
            }
        runStarts.push_back (count);
        // Merge neighbouring runs pairwise until one is left.
        while (runStarts.size() > 2)
        {
            std::vector<size_t> merged { 0 };
            for (size_t r = 0; r + 2 < runStarts.size(); r += 2)
            {
                std::inplace_merge (keys + static_cast<std::ptrdiff_t> (runStarts[r]),
                                    keys + static_cast<std::ptrdiff_t> (runStarts[r + 1]),
                                    keys + static_cast<std::ptrdiff_t> (runStarts[r + 2]));
                merged.push_back (runStarts[r + 2]);
            }
            if (runStarts.size() % 2 == 0) // an odd run count: the last run waits for the next round
                merged.push_back (runStarts.back());
            runStarts = std::move (merged);
        }
    }

    std::vector<EventKey> writingOrder (const TrackSource& source, const BounceModel& model)
    {
        std::vector<EventKey> order;
        if (source.meta != nullptr)
        {
            order.reserve (source.meta->size());
            for (size_t i = 0; i < source.meta->size(); ++i)
                order.emplace_back ((*source.meta)[i].tick, (*source.meta)[i].kind, i);
            std::sort (order.begin(), order.end());
            return order;
        }

        const size_t noteCount = source.notes != nullptr ? source.notes->size() : 0;
        const size_t controllerCount = source.controllers != nullptr ? source.controllers->size() : 0;
        order.reserve (noteCount * 2 + controllerCount);
        for (size_t i = 0; i < noteCount; ++i)
        {
            const auto& note = (*source.notes)[i];
            // A note of no length would have its off sorted before its on
            // and hang: it sounds for one tick instead.
            order.emplace_back (note.start, MidiFileEvent::noteOn, 2 * i);
            order.emplace_back (static_cast<int64_t> (note.start) + std::max (note.length, 1), MidiFileEvent::noteOff, 2 * i + 1);
        }
        std::sort (order.begin(), order.end());
        const auto notesEnd = static_cast<std::ptrdiff_t> (order.size());

        if (source.controllers != nullptr)
        {
            const bool vibratoWritten = model.bounceVibratoCC >= 1 && model.bounceVibratoCC <= 127;
            for (size_t j = 0; j < controllerCount; ++j)
            {
                const auto& c = (*source.controllers)[j];
                if ((c.type == 21 && ! vibratoWritten) || (c.type == 128 && model.bounceBendRange <= 0))
                    continue;
                order.emplace_back (c.tick, MidiFileEvent::controller, 2 * noteCount + j);
            }
        }
        // The controllers' keys sorted among themselves, then merged with the
        // notes' (notes and controllers never share a kind).
        sortRuns (order.begin() + notesEnd, order.end());
        std::inplace_merge (order.begin(), order.begin() + notesEnd, order.end());
        return order;
    }

    /** "MTrk", length and body: the name, the events in (tick, kind) order
        with delta times, and the end of track. Written straight into the
        file's bytes, the length filled in at the end. */
    void appendTrackChunk (Bytes& file, const juce::String& name, const TrackSource& source, int channel,
                           const BounceModel& model)
    {
        const auto order = writingOrder (source, model);
        const size_t noteCount = source.notes != nullptr ? source.notes->size() : 0;

        const uint8_t tag[] = { 'M', 'T', 'r', 'k' };
        appendBytes (file, tag, 4);
        const size_t lengthAt = file.size();
        append32 (file, 0);
        const size_t bodyStart = file.size();

        appendTrackName (file, name);

        MidiFileEvent event;
        int64_t running = 0;
        for (const auto& key : order)
        {
            // An event before the running time (a negative start) goes out at it.
            const int64_t at = std::min (std::max (running, key.tick), maxFileTick);
            appendVarLen (file, static_cast<uint32_t> (at - running));
            running = at;
            if (source.meta != nullptr)
            {
                encodeEvent (file, (*source.meta)[key.place()], channel, model);
                continue;
            }
            event.kind = key.kind();
            if (event.kind == MidiFileEvent::controller)
                event.control = (*source.controllers)[key.place() - 2 * noteCount];
            else
                event.note = (*source.notes)[key.place() / 2];
            encodeEvent (file, event, channel, model);
        }

        const uint8_t endOfTrack[] = { 0x00, 0xff, 0x2f, 0x00 };
        appendBytes (file, endOfTrack, 4);

        const auto length = static_cast<uint32_t> (file.size() - bodyStart);
        file[lengthAt] = static_cast<uint8_t> (length >> 24);
        file[lengthAt + 1] = static_cast<uint8_t> (length >> 16);
        file[lengthAt + 2] = static_cast<uint8_t> (length >> 8);
        file[lengthAt + 3] = static_cast<uint8_t> (length);
    }

    void setFailure (MidiWriteFailure* failure, MidiWriteFailure value) noexcept
    {
        if (failure != nullptr)
            *failure = value;
    }
}

void appendBytes (std::vector<uint8_t>& buffer, const uint8_t* bytes, int count)
{
    if (count > 0)
        buffer.insert (buffer.end(), bytes, bytes + count);
}

MidiWriteFailure findUnwritableHeader (const BounceModel& model) noexcept
{
    for (const auto& m : model.timeSignatures)
        if (! isWritableDenominator (m.denominator))
            return MidiWriteFailure::unwritableMetre;
    if (model.ppq > maxDivision)
        return MidiWriteFailure::unwritableDivision;
    return MidiWriteFailure::none;
}

bool buildMidiFileBytes (const std::vector<std::vector<ScoreNote>>& trackNotes, const juce::StringArray& trackNames,
                         const std::vector<std::vector<ControllerEvent>>& trackControllers, const BounceModel& model,
                         std::vector<uint8_t>& bytes, MidiWriteFailure* failure)
{
    bytes.clear();
    setFailure (failure, MidiWriteFailure::none);

    if (const auto problem = findUnwritableHeader (model); problem != MidiWriteFailure::none)
    {
        setFailure (failure, problem);
        return false;
    }

    size_t expected = 64;
    for (size_t k = 0; k < trackNotes.size(); ++k)
        expected += 64 + 8 * trackNotes[k].size() + (k < trackControllers.size() ? 4 * trackControllers[k].size() : 0);
    bytes.reserve (expected);

    const auto writeHeader = [&] (size_t tracks)
    {
        const uint8_t headerTag[] = { 'M', 'T', 'h', 'd' };
        appendBytes (bytes, headerTag, 4);
        append32 (bytes, 6);
        append16 (bytes, 1);
        append16 (bytes, static_cast<uint32_t> (tracks + 1));
        append16 (bytes, static_cast<uint32_t> (modelPpq (model)));

        const auto conductor = conductorEvents (model);
        appendTrackChunk (bytes, model.sequenceName, { &conductor, nullptr, nullptr }, 0, model);
    };

    if (model.wantsExportTracks())
    {
        // The export tracks the options ask for, each written as soon as it
        // is made; the header's track count is filled in at the end.
        writeHeader (0);
        size_t tracks = 0;
        visitExportTracks (trackNotes, trackNames, trackControllers, model, [&] (ExportTrack&& t)
        {
            ++tracks;
            appendTrackChunk (bytes, t.name, { nullptr, &t.notes, &t.controllers }, t.channel & 0x0f, model);
        });
        if (tracks + 1 > maxTracks)
        {
            bytes.clear();
            setFailure (failure, MidiWriteFailure::tooManyTracks);
            return false;
        }
        bytes[10] = static_cast<uint8_t> ((tracks + 1) >> 8);
        bytes[11] = static_cast<uint8_t> (tracks + 1);
        return true;
    }

    // The tracks as given.
    if (trackNotes.size() + 1 > maxTracks)
    {
        bytes.clear();
        setFailure (failure, MidiWriteFailure::tooManyTracks);
        return false;
    }
    const auto channels = assignChannels (trackNotes);
    writeHeader (trackNotes.size());
    for (size_t k = 0; k < trackNotes.size(); ++k)
    {
        const juce::String name = static_cast<int> (k) < trackNames.size() ? trackNames[static_cast<int> (k)]
                                                                           : "Track " + juce::String (static_cast<int> (k));
        const int channel = channels[std::min (k, channels.size() - 1)] & 0x0f;
        const auto* lanes = k < trackControllers.size() ? &trackControllers[k] : nullptr;
        appendTrackChunk (bytes, name, { nullptr, &trackNotes[k], lanes }, channel, model);
    }
    return true;
}

bool writeMidiFile (const juce::File& path, const std::vector<std::vector<ScoreNote>>& trackNotes,
                    const juce::StringArray& trackNames, const std::vector<std::vector<ControllerEvent>>& trackControllers,
                    const BounceModel& model, MidiWriteFailure* failure, juce::String* failureDetail)
{
    if (failureDetail != nullptr)
        failureDetail->clear();
    std::vector<uint8_t> bytes;
    if (! buildMidiFileBytes (trackNotes, trackNames, trackControllers, model, bytes, failure))
        return false;

    // Written beside the target and moved over it only when complete, so a
    // full disk or a path that is a folder leaves the old file untouched.
    if (const auto written = writeFileAtomicallyChecked (path, bytes.data(), bytes.size()); written.failed())
    {
        setFailure (failure, MidiWriteFailure::cannotWrite);
        if (failureDetail != nullptr)
            *failureDetail = describeWriteFailure (path, written);
        return false;
    }
    return true;
}
