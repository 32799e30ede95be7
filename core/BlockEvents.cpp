#include "core/BlockEvents.h"

#include <algorithm>

int32_t mapPercussionNote (const PercussionMap& percussionMap, int32_t part, int32_t pitch) noexcept
{
    if (part < 24 || part > 35)
        return pitch;

    const auto drum = (size_t) (part - 24);
    size_t stroke = 0;
    for (size_t s = 0; s < 5; ++s)
        if (percussionMap[drum * 5 + s] == pitch)
        {
            stroke = s;
            break;
        }
    return samplerPercussionNotes[drum][stroke];
}

void flushBlockEvents (std::vector<BlockMidiEvent>& events, juce::MidiBuffer& destination, std::vector<int>& parts,
                       int reservedBytes)
{
    // The key (position, arrival) is unique, so the order is fully defined.
    std::sort (events.begin(), events.end(), [] (const BlockMidiEvent& a, const BlockMidiEvent& b)
               { return a.samplePosition != b.samplePosition ? a.samplePosition < b.samplePosition : a.seq < b.seq; });

    destination.clear();
    parts.clear();

    // Each event takes its bytes plus a 4-byte position and a 2-byte size.
    // The short messages' room is set aside first: a long system-exclusive
    // message takes only what they leave, so it can never push a note-off out.
    int shortBytesLeft = 0;
    for (const auto& e : events)
        if (e.longData == nullptr)
            shortBytesLeft += e.message.getRawDataSize() + 6;
    int usedBytes = 0;

    for (const auto& e : events)
    {
        const bool isLong = e.longData != nullptr;
        const auto* data = isLong ? e.longData : e.message.getRawData();
        const int size = isLong ? e.longSize : e.message.getRawDataSize();

        const int needed = size + 6;
        if (! isLong)
            shortBytesLeft -= needed;
        if (usedBytes + needed + (isLong ? shortBytesLeft : 0) > reservedBytes || parts.size() >= parts.capacity())
            continue; // beyond the reserve: dropped rather than allocated for

        destination.addEvent (data, size, e.samplePosition);
        usedBytes += needed;
        parts.push_back (e.part);
    }
}
