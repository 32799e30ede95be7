#include "export/ExportTracks.h"

#include <array>
#include <optional>

namespace
{
    constexpr int32_t numMidiChannels = 16;
    constexpr int32_t numFamilies = 6;

    int32_t lowestFreeChannel (const std::array<bool, numMidiChannels>& used) noexcept
    {
        for (int32_t c = 0; c < numMidiChannels; ++c)
            if (! used[static_cast<size_t> (c)])
                return c;
        return -1;
    }
}

std::vector<int32_t> assignChannels (const std::vector<std::vector<ScoreNote>>& noteLists)
{
    // Only real part numbers count: a stray number must not size the result.
    std::array<bool, numParts> present {};
    int32_t highest = 0;
    for (const auto& list : noteLists)
        for (const auto& note : list)
            if (note.part >= 0 && note.part < numParts)
            {
                present[static_cast<size_t> (note.part)] = true;
                highest = std::max (highest, note.part);
            }

    std::vector<int32_t> channels (static_cast<size_t> (highest) + 1, 0);
    std::array<bool, numParts> assigned {};
    // General MIDI players sound channel 10 as drums whatever its program:
    // a pitched part there would play as a kit, and a drum anywhere else as
    // a pitched note, so the channel is held for the drums even when none
    // plays, and every drum shares it (a track each). The timpani is pitched
    // and takes a channel of its own below.
    std::array<bool, numMidiChannels> used {};
    used[percussionChannel] = true;
    std::array<std::optional<int32_t>, numFamilies> familyChannel {};

    const auto give = [&] (int32_t part, int32_t channel)
    {
        channels[static_cast<size_t> (part)] = channel;
        assigned[static_cast<size_t> (part)] = true;
        used[static_cast<size_t> (channel)] = true;
    };

    for (int32_t p = firstPercussionPart; p < numParts; ++p)
        if (present[static_cast<size_t> (p)])
            give (p, percussionChannel);

    // The first pitched part of each family gets a channel of its own.
    for (int32_t family = 0; family < numFamilies; ++family)
    {
        int32_t lowestPart = -1;
        for (int32_t p = 0; p < firstPercussionPart && lowestPart < 0; ++p)
            if (present[static_cast<size_t> (p)] && static_cast<int32_t> (partFamily (p)) == family)
                lowestPart = p;

        if (lowestPart < 0 || assigned[static_cast<size_t> (lowestPart)])
            continue;

        const int32_t channel = lowestFreeChannel (used);
        if (channel < 0)
            break;
        give (lowestPart, channel);
        familyChannel[static_cast<size_t> (family)] = channel;
    }

    // The rest take the free channels, then share their family's, which is
    // never the drums' channel.
    for (int32_t p = 0; p < firstPercussionPart; ++p)
    {
        if (! present[static_cast<size_t> (p)] || assigned[static_cast<size_t> (p)])
            continue;

        const int32_t channel = lowestFreeChannel (used);
        if (channel >= 0)
            give (p, channel);
        else
        {
            channels[static_cast<size_t> (p)] = familyChannel[static_cast<size_t> (partFamily (p))].value_or (0);
            assigned[static_cast<size_t> (p)] = true;
        }
    }
    return channels;
}
