#include "engine/ArrangementPasses.h"

#include "engine/Arithmetic.h"
#include "engine/ArrangementFrame.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace
{
    using namespace arrangedPart;

    std::vector<ScoreNote>& partList (PartNoteLists& parts, int32_t part)
    {
        return parts[static_cast<size_t> (part)];
    }

    int32_t barIndexClamped (int64_t bar) noexcept
    {
        return static_cast<int32_t> (std::min<int64_t> (bar, std::numeric_limits<int32_t>::max()));
    }

    // A copy of a note into another part; every other field stays.
    ScoreNote copyInto (const ScoreNote& source, int32_t part, int32_t pitch, int32_t velocity)
    {
        ScoreNote copy = source;
        copy.part = part;
        copy.pitch = pitch;
        copy.velocity = velocity;
        return copy;
    }
}

uint32_t suspensionDraw (uint32_t chordIndex) noexcept
{
    constexpr uint64_t golden = 2654435761u; // Knuth's multiplicative hash constant
    const auto mixed = static_cast<uint32_t> ((static_cast<uint64_t> (chordIndex) * golden) >> 13);
    return mixed % 100u;
}

void doubleGuideMelody (PartNoteLists& parts, int32_t target, int32_t low, int32_t high, int32_t velocity)
{
    if (target < 0 || target >= numParts || target == guide)
        return;
    auto& out = partList (parts, target);
    out.clear();
    const int32_t v = std::clamp (velocity, 1, 127);
    for (const auto& note : partList (parts, guide))
    {
        int32_t pitch = note.pitch;
        if (pitch < low)
            pitch += 12 * ((low - pitch + 11) / 12);
        if (pitch > high)
            pitch -= 12 * ((pitch - high + 11) / 12);
        pitch = std::max (low, std::min (pitch, high));
        out.push_back (copyInto (note, target, pitch, v));
    }
}

void copyIntoExtraParts (PartNoteLists& parts, int32_t style, int32_t ppq)
{
    const int32_t q = std::max (1, ppq);

    auto& clarinetLine = partList (parts, clarinets);
    clarinetLine.clear();
    for (const auto& note : partList (parts, violas))
        clarinetLine.push_back (copyInto (note, clarinets, note.pitch, note.velocity));

    if (style == 2 || style == 3 || style == 8)
    {
        const auto& melody = partList (parts, guide);
        for (size_t i = 0; i < melody.size(); i += 4)
            partList (parts, corAnglais).push_back (copyInto (melody[i], corAnglais, std::min (melody[i].pitch + 5, 78),
                                                              std::max (melody[i].velocity - 18, 48)));
    }
    if (style == 4 || style == 8 || style == 9)
    {
        for (const auto& note : partList (parts, bassoons))
            if (floorMod (note.start, 2 * q) == 0)
                partList (parts, contrabassoon).push_back (copyInto (note, contrabassoon, std::max (note.pitch - 12, 24),
                                                                     std::max (note.velocity - 12, 45)));
    }
    if (style == 2 || style == 3)
    {
        auto& harpLine = partList (parts, harp);
        std::vector<ScoreNote> octaves;
        for (size_t i = 0; i < harpLine.size(); i += 3)
            octaves.push_back (copyInto (harpLine[i], harp, std::min (harpLine[i].pitch + 12, 103),
                                         std::max (harpLine[i].velocity - 15, 45)));
        harpLine.insert (harpLine.begin(), octaves.begin(), octaves.end());
    }
    if (style == 0 || style == 4 || style == 8)
    {
        for (const auto& note : partList (parts, violinsI))
            if (floorMod (note.start, q) == 0)
                partList (parts, piccolo).push_back (copyInto (note, piccolo, std::min (note.pitch + 12, 103),
                                                               std::max (note.velocity - 25, 40)));
    }
    if (style == 2 || style == 8 || style == 22)
    {
        for (const auto& note : partList (parts, cellos))
            if (floorMod (note.start, 4 * q) == 0)
                partList (parts, choir).push_back (copyInto (note, choir, std::max (note.pitch - 12, 48),
                                                             std::max (note.velocity - 20, 45)));
    }
}

void silenceSoloSections (PartNoteLists& parts, const Form& form, const BarMap& barMap)
{
    // The solo part of the section holding each tick span, in time order.
    struct SoloSpan
    {
        int32_t from, to, solo;
    };
    std::vector<SoloSpan> solos;
    int64_t firstBar = 0;
    for (const auto& section : form.sections)
    {
        const int32_t bars = std::max (1, section.bars); // as the bar map lays the section out
        const int32_t from = barMap.barStart (barIndexClamped (firstBar));
        const int32_t to = barMap.barStart (barIndexClamped (firstBar + bars));
        if (section.soloPart >= 0 && section.soloPart < numParts && from < to)
            solos.push_back ({ from, to, section.soloPart });
        firstBar += bars;
    }
    if (solos.empty())
        return;

    for (int32_t part = 0; part < numParts; ++part)
    {
        if (part == guide)
            continue;
        auto& list = partList (parts, part);
        list.erase (std::remove_if (list.begin(), list.end(), [&] (const ScoreNote& n) {
                        const auto after = std::upper_bound (solos.begin(), solos.end(), n.start,
                                                             [] (int32_t t, const SoloSpan& s) { return t < s.from; });
                        if (after == solos.begin())
                            return false;
                        const auto& s = *std::prev (after);
                        return n.start < s.to && part != s.solo;
                    }),
                    list.end());
    }
}

void runArrangementPasses (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap,
                           const Form& form, int32_t style, int32_t ppq, const PercussionMap& map)
{
    addSuspensions (parts, chords, barMap, form, style, ppq);
    applyFinalCadence (parts, chords, barMap, map);
    if (style == 0)
        keepChoraleCadenceVoiced (parts, chords, barMap);
    if (style != 0) // the chorale keeps its own soprano
        doubleGuideMelody (parts, violinsI, 55, 100, 92);
    if (style == 9) // the march gives the tune to the trumpets too
        doubleGuideMelody (parts, trumpets, 55, 82, 96);
    copyIntoExtraParts (parts, style, ppq);
    silenceSoloSections (parts, form, barMap);
    // Last, so that the solo sections and the doublings have left only what sounds.
    keepTheRootLowest (parts, chords, barMap);
}
