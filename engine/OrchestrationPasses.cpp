#include "engine/OrchestrationPasses.h"

#include "engine/GuideOverlap.h"
#include "engine/Styles.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    constexpr int32_t thinnedParts[] = { 1, 2, 5, 6, 7, 9, 10, 13, 14 };
    constexpr int32_t reducedAwayParts[] = { 0, 3, 4, 7, 8, 10, 12, 13, 14 };
    constexpr int32_t firstImportPart = 17;
    constexpr int32_t lastImportPart = 23;

    /** Semitones within which an accompanying note masks the guide. */
    constexpr int32_t maskingDistance = 2;

    int64_t endOf (const ScoreNote& n) noexcept { return static_cast<int64_t> (n.start) + n.length; }

    std::pair<int32_t, int32_t> tableRange (int32_t part, const std::vector<PartInfo>& table, std::pair<int32_t, int32_t> fallback)
    {
        if (part >= 0 && static_cast<size_t> (part) < table.size())
            return { table[static_cast<size_t> (part)].lowestNote, table[static_cast<size_t> (part)].highestNote };
        return fallback;
    }

    /** In the chorale (style 0) the strings are voiced under the guide as
        its soprano: alto, tenor, bass and the basses' octave sit close to it
        by design, and moving one an octave would cross the voices. */
    bool isChoraleVoice (int32_t part, int32_t style) noexcept
    {
        return style == 0 && part >= 12 && part <= 15;
    }

    /** The section whose span holds a tick, -1 for none. Spans follow each
        other without overlapping, so only the last one starting at or before
        the tick can hold it. */
    int64_t sectionHolding (const std::vector<SectionSpan>& spans, int64_t tick)
    {
        const auto after = std::upper_bound (spans.begin(), spans.end(), tick,
                                             [] (int64_t t, const SectionSpan& s) { return t < s.start; });
        if (after == spans.begin())
            return -1;
        const auto i = static_cast<int64_t> (after - spans.begin()) - 1;
        return tick < spans[static_cast<size_t> (i)].end ? i : -1;
    }

    constexpr int32_t firstBrassPart = 4; ///< horns, trumpets, trombones, tuba
    constexpr int32_t lastBrassPart = 7;

    bool ensembleHoldsBrass (int32_t style)
    {
        const auto ensemble = styleEnsemble (style);
        return std::any_of (ensemble.begin(), ensemble.end(),
                            [] (int32_t p) { return p >= firstBrassPart && p <= lastBrassPart; });
    }

    void addSpan (std::vector<int32_t>& list, int32_t first, int32_t last)
    {
        for (int32_t p = first; p <= last; ++p)
            list.push_back (p);
    }
}

void keepStyleEnsemble (PartNoteLists& parts, int32_t style, const Form& form)
{
    std::array<bool, numParts> keep {};
    for (const auto p : styleEnsemble (style))
        if (p >= 0 && p < numParts)
            keep[static_cast<size_t> (p)] = true;
    for (const auto& section : form.sections)
        if (section.soloPart >= 0 && section.soloPart < numParts)
            keep[static_cast<size_t> (section.soloPart)] = true;
    keep[melodyGuidePart] = true;

    for (int32_t p = 0; p < firstPercussionPart; ++p)
        if (! keep[static_cast<size_t> (p)])
            parts[static_cast<size_t> (p)].clear();
}

PartNoteLists thinnedTexture (const PartNoteLists& parts)
{
    PartNoteLists thinned = parts;
    for (const auto p : thinnedParts)
    {
        auto& notes = thinned[static_cast<size_t> (p)];
        std::vector<ScoreNote> kept;
        kept.reserve (notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            if (i % 3 != 1)
                kept.push_back (notes[i]);
        notes = std::move (kept);
    }
    return thinned;
}

PartNoteLists reducedTexture (const PartNoteLists& parts)
{
    PartNoteLists reduced = parts;
    for (const auto p : reducedAwayParts)
        reduced[static_cast<size_t> (p)].clear();
    return reduced;
}

TextureChoice chooseTexture (int32_t textureTarget, double fullScore, double thinnedScore, double reducedScore) noexcept
{
    switch (textureTarget)
    {
        case textureAir: return TextureChoice::thinned;
        case textureBalanced: return reducedScore > fullScore ? TextureChoice::reduced : TextureChoice::full;
        case textureTutti: return TextureChoice::full;
        default: break;
    }
    if (thinnedScore > fullScore && thinnedScore >= reducedScore)
        return TextureChoice::thinned;
    if (reducedScore > fullScore)
        return TextureChoice::reduced;
    return TextureChoice::full;
}

void clearGuideOctaves (PartNoteLists& parts, int32_t style)
{
    const auto& guideNotes = parts[melodyGuidePart];
    if (guideNotes.empty())
        return;

    const GuideOverlap guide (guideNotes);
    const auto table = partTable();
    for (int32_t p = 0; p < firstPercussionPart; ++p)
    {
        if (p == melodyGuidePart || isMelodyPart (p, style) || isChoraleVoice (p, style))
            continue;
        const auto [lowest, highest] = tableRange (p, table, { 24, 103 });

        for (auto& note : parts[static_cast<size_t> (p)])
        {
            // The first masked guide note decides.
            const int64_t masked = guide.firstSoundingWith (note, [&note] (const ScoreNote& g) {
                return std::abs (g.pitch - note.pitch) <= maskingDistance;
            });
            if (masked < 0)
                continue;
            const int32_t guidePitch = guideNotes[static_cast<size_t> (masked)].pitch;
            if (guidePitch < 0)
                continue;
            const int32_t up = note.pitch + 12;
            const int32_t down = note.pitch - 12;
            if (up <= highest && std::abs (up - guidePitch) > maskingDistance)
                note.pitch = up;
            else if (down >= lowest && std::abs (down - guidePitch) > maskingDistance)
                note.pitch = down;
        }
    }
}

std::vector<int32_t> placeImportedTracks (PartNoteLists& parts, const std::vector<ImportedTrack>& tracks)
{
    std::vector<int32_t> used;
    const auto table = partTable();
    int32_t next = firstImportPart;

    for (const auto& track : tracks)
    {
        if (track.notes.empty())
            continue;
        if (next > lastImportPart)
            break;
        const int32_t part = next++;

        const auto [lo, hi] = std::minmax_element (track.notes.begin(), track.notes.end(),
                                                   [] (const ScoreNote& a, const ScoreNote& b) { return a.pitch < b.pitch; });
        const auto [bottom, top] = tableRange (part, table, { 36, 96 });

        int32_t shift = 0;
        while (hi->pitch + shift > top && hi->pitch + shift - 12 >= bottom)
            shift -= 12;
        while (lo->pitch + shift < bottom && lo->pitch + shift + 12 <= top)
            shift += 12;

        auto& target = parts[static_cast<size_t> (part)];
        for (auto note : track.notes)
        {
            note.pitch = std::clamp (note.pitch + shift, 1, 127);
            note.velocity = std::clamp (note.velocity, 24, 127);
            note.part = part;
            target.push_back (note);
        }
        std::stable_sort (target.begin(), target.end(), [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
        used.push_back (part);
    }
    return used;
}

void endImportedTracksBeforeTheCadence (PartNoteLists& parts, const std::vector<int32_t>& importedParts,
                                        const BarMap& barMap)
{
    if (barMap.barCount() < 2)
        return;
    const int32_t closing = barMap.barStart (barMap.barCount() - 1);
    for (const int32_t part : importedParts)
    {
        if (part < 0 || part >= numParts)
            continue;
        auto& list = parts[static_cast<size_t> (part)];
        list.erase (std::remove_if (list.begin(), list.end(), [closing] (const ScoreNote& n) { return n.start >= closing; }),
                    list.end());
        for (auto& n : list)
            if (static_cast<int64_t> (n.start) + n.length > closing)
                n.length = closing - n.start;
    }
}

void softenUnderGuide (PartNoteLists& parts, int32_t style)
{
    const auto& guideNotes = parts[melodyGuidePart];
    if (guideNotes.empty())
        return;

    const GuideOverlap guide (guideNotes);
    for (int32_t p = 0; p < numParts; ++p)
    {
        if (p == melodyGuidePart || isMelodyPart (p, style))
            continue;
        for (auto& note : parts[static_cast<size_t> (p)])
            if (guide.firstSoundingWith (note) >= 0)
                note.velocity = std::max (24, static_cast<int32_t> (note.velocity * 0.78));
    }
}

std::vector<int32_t> sectionLineUp (int32_t style, const Section& section, size_t index,
                                    const std::vector<int32_t>& importedParts)
{
    std::vector<int32_t> lineUp;
    if (section.soloPart >= 0)
    {
        lineUp = { section.soloPart, melodyGuidePart };
    }
    else if (style == 12)
    {
        addSpan (lineUp, 0, 3);
        addSpan (lineUp, 9, 14);
        lineUp.push_back (16);
    }
    else if (style == 13)
    {
        addSpan (lineUp, 11, 14);
        lineUp.push_back (16);
    }
    else if (style == 14)
    {
        lineUp = { 9, 10, 16 };
    }
    else if (section.dynamicLevel == 0)
    {
        addSpan (lineUp, 9, 16);
        if (isPopularStyle (style))
            addSpan (lineUp, firstPercussionPart, numParts - 1);
    }
    else
    {
        switch (index % 4)
        {
            case 0: addSpan (lineUp, 8, 16); break;
            case 1: addSpan (lineUp, 0, 3); addSpan (lineUp, 8, 16); break;
            case 2: addSpan (lineUp, 0, 5); addSpan (lineUp, 9, 18); break;
            default: addSpan (lineUp, 0, 19); lineUp.push_back (23); break;
        }
        addSpan (lineUp, firstPercussionPart, numParts - 1);
    }
    // The brass is written for loud passages: a loud section sounds it
    // whenever the style's ensemble holds brass, whatever its place in the
    // four-section rotation.
    if (section.soloPart < 0 && ! isChamberStyle (style) && section.dynamicLevel >= 2 && ensembleHoldsBrass (style))
        addSpan (lineUp, firstBrassPart, lastBrassPart);

    lineUp.insert (lineUp.end(), importedParts.begin(), importedParts.end());
    std::sort (lineUp.begin(), lineUp.end());
    lineUp.erase (std::unique (lineUp.begin(), lineUp.end()), lineUp.end());
    return lineUp;
}

void applySectionLineUps (PartNoteLists& parts, int32_t style, const Form& form, const BarMap& barMap,
                          const std::vector<int32_t>& importedParts)
{
    const auto spans = sectionTickSpans (form, barMap);
    std::vector<std::array<bool, numParts>> allowed (spans.size());
    for (size_t i = 0; i < form.sections.size(); ++i)
        for (const auto p : sectionLineUp (style, form.sections[i], i, importedParts))
            if (p >= 0 && p < numParts)
                allowed[i][static_cast<size_t> (p)] = true;

    for (int32_t p = 0; p < numParts; ++p)
    {
        auto& notes = parts[static_cast<size_t> (p)];
        notes.erase (std::remove_if (notes.begin(), notes.end(), [&] (const ScoreNote& n) {
                         const auto i = sectionHolding (spans, n.start);
                         return i >= 0 && ! allowed[static_cast<size_t> (i)][static_cast<size_t> (p)];
                     }),
                     notes.end());
    }
}

void accentSections (PartNoteLists& parts, const Form& form, const BarMap& barMap)
{
    const auto spans = sectionTickSpans (form, barMap);
    if (spans.empty())
        return;
    const int64_t lastBarStart = barMap.barStart (barMap.barCount() - 1);
    const auto startsBefore = [] (const SectionSpan& s, int64_t tick) { return s.start < tick; };

    for (auto& part : parts)
        for (auto& note : part)
        {
            // Every section starting on the note's tick lifts it, in section order.
            for (auto it = std::lower_bound (spans.begin(), spans.end(), static_cast<int64_t> (note.start), startsBefore);
                 it != spans.end() && it->start == note.start; ++it)
                note.velocity = std::min (127, note.velocity + (it == spans.begin() ? 4 : 8));
            // The closing bar settles: what still sounds in it is played softer.
            if (endOf (note) >= lastBarStart)
                note.velocity = std::max (30, note.velocity - 6);
        }
}

int32_t soundTextureLevel (int32_t textureTarget, const OrchestrationScores& scores) noexcept
{
    if (textureTarget >= 0)
        return textureTarget;
    if (scores.polyphony >= 0.72)
        return textureTutti;
    return scores.polyphony > 0.42 ? textureBalanced : textureAir;
}

std::array<float, numParts> orchestraPartGains (int32_t textureLevel, double clarity)
{
    const double g = textureLevel == textureTutti ? 0.82 : (textureLevel == textureAir ? 1.12 : 1.0);
    std::array<float, numParts> gains {};
    for (int32_t p = 0; p < numParts; ++p)
    {
        double gain = 0.72;
        if (p <= 3)
            gain = 0.74;
        else if (p <= 6)
            gain = 0.3 + 0.3 * std::max (0.7 - clarity, 0.0);
        else if (p <= 8)
            gain = 0.62;
        else if (p == 9)
            gain = 0.7;
        else if (p <= 12)
            gain = 0.88;
        else if (p <= 14)
            gain = 0.82;
        else if (p == 15)
            gain = 1.25;
        gains[static_cast<size_t> (p)] = static_cast<float> (gain * g);
    }
    return gains;
}
