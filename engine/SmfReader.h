#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A standard MIDI file walked event by event over its bytes, without
// building a copy of its events: the MIDI import reads files up to 16 MiB
// (millions of events) and keeps only note-ons, tempo changes and track
// names. The walk reads the bytes exactly as juce::MidiFile::readFrom does
// (header with an optional RIFF wrapper, the header's track count of chunks,
// running status, sysex with its embedded length, a track ending at the
// first malformed delta time or message), so a file gives the same events
// in the same order that JUCE's reader would. Pure; any thread.

struct SmfHeader
{
    int32_t fileType = 0;
    int32_t numberOfTracks = 0;
    int32_t timeFormat = 0;     ///< the division word as stored (bit 15 set: SMPTE)
};

/** One event as the file holds it. Channel messages give their status and
    two data bytes (0 where the file ends first; data bytes are passed on
    whatever they are, as JUCE does); meta events their type and data. */
struct SmfEvent
{
    int32_t track = 0;          ///< index among the file's "MTrk" chunks (other chunks are skipped)
    int64_t tick = 0;           ///< sum of the delta times so far
    uint8_t status = 0;         ///< 0x80..0xef channel message, 0xf0 sysex, 0xff meta, other system bytes
    uint8_t data1 = 0, data2 = 0;
    int32_t metaType = -1;      ///< -1 unless a meta event with a type byte
    const uint8_t* metaData = nullptr;
    int32_t metaLength = 0;
};

/** Walks the file: false when JUCE's reader would refuse it (no "MThd",
    a bad header, a chunk running past the end, bytes left over after the
    header's tracks); true after every event went to onEvent, in file order,
    track by track. The header is filled in before the first event. */
template <typename OnEvent>
bool walkSmf (const uint8_t* data, size_t size, SmfHeader& header, OnEvent&& onEvent);

namespace smf_detail
{
    struct VarLen
    {
        int32_t value = 0;
        int32_t bytesUsed = 0;  ///< 0: malformed
    };

    /** At most four bytes, as JUCE reads a variable-length value. */
    inline VarLen readVarLen (const uint8_t* p, int64_t available) noexcept
    {
        uint32_t v = 0;
        const int64_t limit = available < 4 ? available : 4;
        for (int32_t used = 0; used < limit; ++used)
        {
            const uint8_t b = p[used];
            v = (v << 7) + (b & 0x7fu);
            if ((b & 0x80u) == 0)
                return { static_cast<int32_t> (v), used + 1 };
        }
        return {};
    }

    bool readHeader (const uint8_t*& data, size_t& size, SmfHeader& header) noexcept;

    /** Length of a short message from its status byte, as JUCE's table gives it. */
    int32_t shortMessageLength (uint8_t status) noexcept;
}

template <typename OnEvent>
bool walkSmf (const uint8_t* data, size_t size, SmfHeader& header, OnEvent&& onEvent)
{
    using namespace smf_detail;
    if (data == nullptr || ! readHeader (data, size, header))
        return false;

    int32_t track = -1;
    for (int32_t chunkIndex = 0; chunkIndex < header.numberOfTracks; ++chunkIndex)
    {
        if (size < 8)
            return false;
        const bool isTrack = data[0] == 'M' && data[1] == 'T' && data[2] == 'r' && data[3] == 'k';
        const uint32_t chunkSize = (static_cast<uint32_t> (data[4]) << 24) | (static_cast<uint32_t> (data[5]) << 16)
                                 | (static_cast<uint32_t> (data[6]) << 8) | data[7];
        data += 8;
        size -= 8;
        if (size < chunkSize)
            return false;

        if (isTrack)
        {
            ++track;
            const uint8_t* p = data;
            auto left = static_cast<int64_t> (static_cast<int32_t> (chunkSize)); // JUCE takes the size as an int
            int64_t tick = 0;
            uint8_t lastStatus = 0;
            while (left > 0)
            {
                const auto delay = readVarLen (p, left);
                if (delay.bytesUsed == 0)
                    break;
                p += delay.bytesUsed;
                left -= delay.bytesUsed;
                tick += delay.value;
                if (left <= 0)
                    break;

                SmfEvent e;
                e.track = track;
                e.tick = tick;
                const uint8_t* src = p;
                int64_t sz = left;
                uint32_t byte = *src;
                int64_t used = 0;
                if (byte < 0x80)
                {
                    byte = lastStatus; // running status: the data starts here
                    used = -1;
                }
                else
                {
                    --sz;
                    ++src;
                }
                if (byte < 0x80)
                    break; // data bytes without any status before them

                e.status = static_cast<uint8_t> (byte);
                if (byte == 0xf0)
                {
                    // Sysex with its length in front, up to 0xf7 or the next status byte.
                    const uint8_t* d = src;
                    bool lengthRead = false;
                    int64_t lengthBytes = 0;
                    while (d < src + sz)
                    {
                        if (*d >= 0x80)
                        {
                            if (*d == 0xf7)
                            {
                                ++d;
                                break;
                            }
                            if (lengthRead)
                                break;
                            ++lengthBytes;
                        }
                        else if (! lengthRead)
                        {
                            lengthRead = true;
                            ++lengthBytes;
                        }
                        ++d;
                    }
                    const int64_t messageSize = 1 + (d - (src + lengthBytes));
                    used += lengthBytes + messageSize;
                }
                else if (byte == 0xff)
                {
                    const auto length = readVarLen (src + 1, sz - 1);
                    const int64_t messageSize = std::min<int64_t> (sz + 1, length.bytesUsed + 2 + length.value);
                    if (messageSize >= 2)
                    {
                        e.metaType = src[0];
                        const auto inner = readVarLen (src + 1, messageSize - 2);
                        e.metaData = src + 1 + inner.bytesUsed;
                        e.metaLength = static_cast<int32_t> (std::max<int64_t> (0, std::min<int64_t> (messageSize - 2 - inner.bytesUsed, inner.value)));
                    }
                    used += messageSize;
                }
                else
                {
                    const int32_t messageSize = shortMessageLength (static_cast<uint8_t> (byte));
                    if (messageSize > 1)
                    {
                        e.data1 = sz > 0 ? src[0] : 0;
                        if (messageSize > 2)
                            e.data2 = sz > 1 ? src[1] : 0;
                    }
                    used += std::min<int64_t> (messageSize, sz + 1);
                }
                if (used <= 0)
                    break;
                p += used;
                left -= used;
                onEvent (e);
                if ((byte & 0xf0u) != 0xf0u)
                    lastStatus = static_cast<uint8_t> (byte);
            }
        }
        data += chunkSize;
        size -= chunkSize;
    }
    return size == 0;
}
