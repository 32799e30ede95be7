#include "engine/PartTable.h"

#include "language/Translation.h"

#include <algorithm>

namespace
{
    struct PartRow
    {
        const char* name; // UTF-8, byte-exact: it is a stored name and a translation key
        int32_t lowestNote;
        int32_t highestNote;
    };

    constexpr PartRow partRows[numParts] = {
        { "Flautas 1+2", 62, 96 },
        { "Oboes 1+2", 58, 93 },
        { "Clarinetes 1+2", 52, 91 },
        { "Fagotes 1+2", 36, 74 },
        { "Cornos 1-4", 41, 84 },
        { "Trompetas 1-2", 54, 91 },
        { "Trombones", 40, 79 },
        { "Tuba", 28, 67 },
        { "Timpani", 38, 57 },
        { "Arpa", 28, 96 },
        { "Piano", 28, 96 },
        { "Violines I", 55, 100 },
        { "Violines II", 55, 100 },
        { "Violas", 48, 93 },
        { "Violonchelos", 36, 81 },
        { "Contrabajos", 28, 67 },
        { "Guía melodía", 60, 96 },
        { "Contrabagote", 24, 55 },
        { "Corno inglés", 50, 78 },
        { "Piccolo", 74, 103 },
        { "Clarinete bajo", 34, 62 },
        { "Celesta", 60, 96 },
        { "Órgano", 36, 91 },
        { "Coro mixto", 48, 84 },
        { "Percusión: Bass Drum", 36, 50 },
        { "Percusión: Snare", 37, 53 },
        { "Percusión: Tom1", 38, 56 },
        { "Percusión: Tom2", 42, 59 },
        { "Percusión: hi-hat cerrado", 36, 51 },
        { "Percusión: hi-hat abierto", 44, 58 },
        { "Percusión: Crash", 49, 64 },
        { "Percusión: Ride", 47, 61 },
        { "Percusión: Cymbals", 53, 69 },
        { "Percusión: Piatti", 56, 72 },
        { "Percusión: Triangle", 52, 60 },
        { "Percusión: Tam Tam", 58, 73 },
    };

    // Range of a part that the table does not know.
    constexpr int32_t fallbackLowestNote = 24;
    constexpr int32_t fallbackHighestNote = 103;

    // Current part index of each stored index, per older layout. Layout 0 had
    // 24 parts (timpani at 8, two harps at 9 and 20); layout 1 put the bass
    // drum at 9; layouts 2 and 3 had fewer drums after part 25.
    constexpr int32_t layout0[] = { 0, 1, 2, 3, 4, 5, 6, 8, 24, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 9, 21, 22, 23 };
    constexpr int32_t layout1[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 24, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
    constexpr int32_t layout2[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    21, 22, 23, 24, 25, 28, 30, 34 };
    constexpr int32_t layout3[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    21, 22, 23, 24, 25, 28, 30, 34, 35, 33 };

    template <size_t size>
    int32_t lookUp (const int32_t (&layout)[size], int32_t storedIndex)
    {
        return storedIndex < static_cast<int32_t> (size) ? layout[storedIndex] : storedIndex;
    }

    // The lowest octave transposition of pitch at or above lo, then the
    // highest at or below hi. 64-bit so any stored pitch is safe.
    int64_t foldPitch (int64_t pitch, int64_t lo, int64_t hi)
    {
        if (pitch < lo)
            pitch += 12 * ((lo - pitch + 11) / 12);
        if (pitch > hi)
            pitch -= 12 * ((pitch - hi + 11) / 12);
        return pitch;
    }

    int32_t foldLists (std::vector<ScoreNote>* lists, size_t count, const std::vector<PartRange>& overrides)
    {
        int32_t changed = 0;
        for (size_t i = 0; i < count; ++i)
        {
            // Every orchestral part, overridden or not: no generated note may
            // lie outside the range its player (or the sampler) can take.
            if (i >= static_cast<size_t> (firstPercussionPart) && i < static_cast<size_t> (numParts))
                continue;
            const auto [a, b] = partNoteRange (static_cast<int32_t> (i), overrides);
            changed += foldNotesIntoRange (lists[i], std::min (a, b), std::max (a, b));
        }
        return changed;
    }
}

int32_t foldNotesIntoRange (std::vector<ScoreNote>& notes, int32_t low, int32_t high)
{
    const int64_t lo = std::min (low, high);
    const int64_t hi = std::max (low, high);
    int32_t changed = 0;
    std::vector<ScoreNote> kept;
    kept.reserve (notes.size());
    for (const auto& note : notes)
    {
        const int64_t folded = foldPitch (note.pitch, lo, hi);
        if (folded < lo)
        {
            ++changed; // the range holds no octave of this pitch class
            continue;
        }
        auto moved = note;
        moved.pitch = static_cast<int32_t> (folded);
        if (moved.pitch != note.pitch)
            ++changed;
        kept.push_back (moved);
    }
    notes = std::move (kept);
    return changed;
}

std::vector<PartInfo> partTable()
{
    std::vector<PartInfo> rows;
    rows.reserve (numParts);
    for (int32_t i = 0; i < numParts; ++i)
        rows.push_back ({ juce::String::fromUTF8 (partRows[i].name), i, partRows[i].lowestNote, partRows[i].highestNote });
    return rows;
}

juce::String partName (int32_t part)
{
    if (part >= 0 && part < numParts)
        return juce::String::fromUTF8 (partRows[part].name);
    return "Pista " + juce::String (part);
}

juce::String partDisplayName (int32_t part)
{
    return tr (partName (part).toRawUTF8());
}

std::pair<int32_t, int32_t> partNoteRange (int32_t part, const std::vector<PartRange>& overrides)
{
    int32_t low = fallbackLowestNote, high = fallbackHighestNote;
    if (part < 0)
        return { low, high };

    if (part < numParts)
    {
        low = partRows[part].lowestNote;
        high = partRows[part].highestNote;
    }
    if (static_cast<size_t> (part) < overrides.size())
    {
        const auto& o = overrides[static_cast<size_t> (part)];
        if (o.low >= 0)
            low = o.low;
        if (o.high >= 0)
            high = o.high;
    }
    return { low, high };
}

std::vector<PartInfo> effectivePartTable (const std::vector<PartRange>& overrides)
{
    auto rows = partTable();
    for (auto& row : rows)
    {
        const auto [a, b] = partNoteRange (row.index, overrides);
        row.lowestNote = std::min (a, b);
        row.highestNote = std::max (a, b);
    }
    return rows;
}

int32_t foldPartsIntoRanges (PartNoteLists& parts, const std::vector<PartRange>& overrides)
{
    return foldLists (parts.data(), parts.size(), overrides);
}

int32_t foldPartsIntoRanges (std::vector<std::vector<ScoreNote>>& parts, const std::vector<PartRange>& overrides)
{
    return foldLists (parts.data(), parts.size(), overrides);
}

int32_t migratePartIndex (int32_t storedIndex, int32_t layoutVersion)
{
    if (storedIndex < 0 || layoutVersion >= currentPartLayoutVersion)
        return storedIndex;

    switch (layoutVersion)
    {
        case 1: return lookUp (layout1, storedIndex);
        case 2: return lookUp (layout2, storedIndex);
        case 3: return lookUp (layout3, storedIndex);
        default: return lookUp (layout0, storedIndex); // 0 and anything older
    }
}

PartFamily partFamily (int32_t part)
{
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20)) return PartFamily::woodwinds;
    if (part >= 4 && part <= 7)                                  return PartFamily::brass;
    if (part == 8 || (part >= firstPercussionPart && part < numParts)) return PartFamily::percussion;
    if (part == 9)                                               return PartFamily::harp;
    if (part == 10 || (part >= 21 && part <= 23))                return PartFamily::keyboards;
    return PartFamily::strings;
}

ColourGroup partColourGroup (int32_t part)
{
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20)) return ColourGroup::woodwinds;
    if (part >= 4 && part <= 7)                                  return ColourGroup::brass;
    if (part >= 11 && part <= 15)                                return ColourGroup::strings;
    return ColourGroup::none;
}
