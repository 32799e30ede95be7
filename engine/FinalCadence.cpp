#include "engine/ArrangementPasses.h"

#include "engine/Arithmetic.h"
#include "engine/ArrangementFrame.h"
#include "engine/Chorale.h"
#include "engine/DrumPatterns.h"
#include "engine/Harmony.h"
#include "engine/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    // Parts that close on the root whatever they played before: the bass
    // line (bassoons, trombones, tuba, timpani, cellos, basses,
    // contrabassoon, bass clarinet) and the guide melody.
    bool closesOnRoot (int32_t part) noexcept
    {
        switch (part)
        {
            case 3: case 6: case 7: case 8: case 14: case 15: case 16: case 17: case 20: return true;
            default: return false;
        }
    }

    // Drums whose closing stroke rings through the whole last bar.
    bool ringsThrough (int32_t drum) noexcept
    {
        return drum == 6 || drum == 8 || drum == 9 || drum == 11;
    }

    ScoreNote* noteStartingAt (std::vector<ScoreNote>& line, int32_t tick)
    {
        for (auto& n : line)
            if (n.start == tick)
                return &n;
        return nullptr;
    }

    // The pitch sounding at a tick (the latest-starting note holding it), -1 for none.
    int32_t pitchSoundingAt (const std::vector<ScoreNote>& line, int32_t tick)
    {
        const ScoreNote* sounding = nullptr;
        for (const auto& n : line)
            if (n.start <= tick && tick < static_cast<int64_t> (n.start) + n.length
                && (sounding == nullptr || n.start >= sounding->start))
                sounding = &n;
        return sounding != nullptr ? sounding->pitch : -1;
    }

    int32_t closingPitchClass (int32_t part, int32_t m, int32_t lo, int32_t hi, const std::array<int32_t, 4>& tones)
    {
        if (closesOnRoot (part))
            return tones[0];
        int32_t best = tones[0];
        int32_t bestDistance = std::min (std::abs (nearestPitch (tones[0], m, lo, hi) - m), 99);
        for (const int32_t pc : { tones[1], tones[2] })
        {
            const int32_t distance = std::abs (nearestPitch (pc, m, lo, hi) - m);
            if (distance < bestDistance)
            {
                best = pc;
                bestDistance = distance;
            }
        }
        return best;
    }
}

void applyFinalCadence (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap,
                        const PercussionMap& map)
{
    if (barMap.barCount() < 2 || chords.empty())
        return;
    const int32_t lastBar = barMap.barCount() - 1;
    const int32_t a = barMap.barStart (lastBar);
    const int32_t e = barMap.totalTicks();
    const int32_t c = barMap.barStart (lastBar - 1);
    if (a >= e)
        return;

    const auto tones = chordTones (chords.back());
    const auto table = partTable();

    for (int32_t i = 0; i < numParts; ++i)
    {
        auto& line = parts[static_cast<size_t> (i)];

        // The note that sounds last in the closing two bars sets the register,
        // and their average velocity the closing velocity.
        const ScoreNote* latest = nullptr;
        int64_t velocitySum = 0;
        int64_t sounding = 0;
        for (const auto& n : line)
        {
            if (n.start < e && static_cast<int64_t> (n.start) + n.length > c)
            {
                velocitySum += n.velocity;
                ++sounding;
                if (latest == nullptr || n.start >= latest->start)
                    latest = &n;
            }
        }
        if (sounding == 0)
            continue;
        const ScoreNote taken = *latest;
        const int32_t velocity = std::clamp (roundHalfAway (static_cast<double> (velocitySum) / static_cast<double> (sounding)),
                                             40, 120);

        line.erase (std::remove_if (line.begin(), line.end(), [a] (const ScoreNote& n) { return n.start >= a; }), line.end());
        for (auto& n : line)
            if (static_cast<int64_t> (n.start) + n.length > a)
                n.length = std::max (1, a - n.start);

        if (i < numOrchestralParts)
        {
            const bool inTable = static_cast<size_t> (i) < table.size();
            const int32_t lo = inTable ? table[static_cast<size_t> (i)].lowestNote : 24;
            const int32_t hi = inTable ? table[static_cast<size_t> (i)].highestNote : 103;
            const int32_t pc = closingPitchClass (i, taken.pitch, lo, hi, tones);
            ScoreNote closing;
            closing.pitch = nearestPitch (pc, taken.pitch, lo, hi);
            closing.start = a;
            closing.length = e - a;
            closing.velocity = velocity;
            closing.part = taken.part;
            closing.articulation = 0;
            line.push_back (closing);
        }
        else
        {
            const int32_t drum = i - firstPercussionPart;
            addDrumHit (parts, map, drum, 1, a, ringsThrough (drum) ? e - a : std::max (1, (e - a) / 8),
                        std::min (velocity + 10, 120));
        }
    }
}

void keepTheRootLowest (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap)
{
    if (barMap.barCount() < 2 || chords.empty())
        return;
    const int32_t a = barMap.barStart (barMap.barCount() - 1);
    const int32_t e = barMap.totalTicks();
    const int32_t root = floorMod (chordTones (chords.back())[0], 12);
    const auto table = partTable();

    // Each round settles one note on the root, so the rounds are bounded by
    // the notes of the last bar.
    for (;;)
    {
        ScoreNote* lowest = nullptr;
        int32_t lowestPart = -1;
        for (int32_t i = 0; i < numOrchestralParts; ++i)
            for (auto& n : parts[static_cast<size_t> (i)])
                if (n.start >= a && n.start < e && (lowest == nullptr || n.pitch < lowest->pitch))
                {
                    lowest = &n;
                    lowestPart = i;
                }
        if (lowest == nullptr || floorMod (lowest->pitch, 12) == root)
            return;

        const bool inTable = static_cast<size_t> (lowestPart) < table.size();
        const int32_t lo = inTable ? table[static_cast<size_t> (lowestPart)].lowestNote : 24;
        const int32_t hi = inTable ? table[static_cast<size_t> (lowestPart)].highestNote : 103;
        const int32_t below = lowest->pitch - floorMod (lowest->pitch - root, 12);
        lowest->pitch = below >= lo ? below : nearestPitch (root, lowest->pitch, lo, hi);
        if (floorMod (lowest->pitch, 12) != root)
            return; // a range without the root: leave the chord as it is
    }
}

void restoreTheClosingRoot (PartNoteLists& parts, const PartNoteLists& unthinned, const std::vector<Chord>& chords,
                            const BarMap& barMap, int32_t lastSectionStart)
{
    if (barMap.barCount() < 2 || chords.empty())
        return;
    const int32_t a = barMap.barStart (barMap.barCount() - 1);
    const int32_t root = floorMod (chordTones (chords.back())[0], 12);

    int32_t lowest = -1;
    for (int32_t i = 0; i < numOrchestralParts; ++i)
        for (const auto& n : parts[static_cast<size_t> (i)])
            if (n.start >= a && (lowest < 0 || n.pitch < lowest))
                lowest = n.pitch;
    if (lowest < 0 || floorMod (lowest, 12) == root)
        return;

    const ScoreNote* best = nullptr;
    size_t bestPart = 0;
    for (int32_t i = 0; i < numOrchestralParts; ++i)
    {
        const auto& now = parts[static_cast<size_t> (i)];
        const bool plays = std::any_of (now.begin(), now.end(), [&] (const ScoreNote& n) { return n.start >= lastSectionStart; });
        if (! plays)
            continue;
        for (const auto& n : unthinned[static_cast<size_t> (i)])
        {
            const bool kept = std::any_of (now.begin(), now.end(), [&] (const ScoreNote& m) {
                return m.start == n.start && m.pitch == n.pitch;
            });
            if (n.start >= a && floorMod (n.pitch, 12) == root && n.pitch < lowest && ! kept
                && (best == nullptr || n.pitch < best->pitch))
            {
                best = &n;
                bestPart = static_cast<size_t> (i);
            }
        }
    }
    if (best == nullptr)
        return;
    parts[bestPart].push_back (*best); // the closing note comes last in its part, as the cadence wrote it
}

void holdTheClosingBass (std::vector<std::vector<ScoreNote>>& parts, int32_t closingStart)
{
    if (closingStart < 0)
        return;
    const size_t pitched = std::min (parts.size(), static_cast<size_t> (numOrchestralParts));
    const auto endOf = [] (const ScoreNote& n) { return static_cast<int64_t> (n.start) + n.length; };

    int64_t lastEnd = -1;
    for (size_t p = 0; p < pitched; ++p)
        for (const auto& n : parts[p])
            lastEnd = std::max (lastEnd, endOf (n));
    if (lastEnd <= closingStart)
        return;

    const int64_t middle = (closingStart + lastEnd) / 2;
    const auto sounds = [&] (const ScoreNote& n) { return n.start <= middle && middle < endOf (n); };
    int32_t lowest = -1;
    for (size_t p = 0; p < pitched; ++p)
        for (const auto& n : parts[p])
            if (sounds (n) && (lowest < 0 || n.pitch < lowest))
                lowest = n.pitch;
    if (lowest < 0)
        return;

    // Only a chord that loses its root at the bottom before its end changes:
    // at each note-off of the chord, the lowest note still sounding must be
    // on the root.
    bool rootLost = false;
    for (size_t p = 0; p < pitched && ! rootLost; ++p)
        for (const auto& off : parts[p])
        {
            const int64_t t = endOf (off);
            if (! sounds (off) || t >= lastEnd)
                continue;
            int32_t bottom = -1;
            for (size_t q = 0; q < pitched; ++q)
                for (const auto& n : parts[q])
                    if (sounds (n) && n.start <= t && t < endOf (n) && (bottom < 0 || n.pitch < bottom))
                        bottom = n.pitch;
            if (bottom >= 0 && floorMod (bottom - lowest, 12) != 0)
            {
                rootLost = true;
                break;
            }
        }
    if (! rootLost)
        return;
    for (size_t p = 0; p < pitched; ++p)
        for (auto& n : parts[p])
            if (sounds (n) && n.pitch == lowest)
                n.length = static_cast<int32_t> (lastEnd - n.start);
}

void keepChoraleCadenceVoiced (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap)
{
    using namespace arrangedPart;
    if (barMap.barCount() < 2 || chords.empty())
        return;
    const int32_t a = barMap.barStart (barMap.barCount() - 1);
    ScoreNote* closing[4] = {};
    const int32_t voices[4] = { violinsI, violinsII, violas, cellos };
    for (int i = 0; i < 4; ++i)
        if ((closing[i] = noteStartingAt (parts[static_cast<size_t> (voices[i])], a)) == nullptr)
            return;

    std::optional<ChoraleVoices> before;
    int32_t heard[4];
    for (int i = 0; i < 4; ++i)
        heard[i] = pitchSoundingAt (parts[static_cast<size_t> (voices[i])], a - 1);
    if (heard[0] >= 0 && heard[1] >= 0 && heard[2] >= 0 && heard[3] >= 0)
        before = ChoraleVoices { heard[0], heard[1], heard[2], heard[3] };

    // The soprano holds the guide's closing note, over the tonic in root position.
    const auto tones = chordTones (chords.back());
    int32_t soprano = closing[0]->pitch;
    if (const ScoreNote* guideClosing = noteStartingAt (parts[static_cast<size_t> (guide)], a))
        soprano = guideClosing->pitch;
    const auto v = voiceChoraleCadence (before, soprano, tones[0], tones[1], tones[2]);
    if (! v)
        return; // a soprano too low for four ordered voices keeps the cadence as written
    closing[0]->pitch = v->soprano;
    closing[1]->pitch = v->alto;
    closing[2]->pitch = v->tenor;
    closing[3]->pitch = v->bass;
    if (ScoreNote* doubleBass = noteStartingAt (parts[static_cast<size_t> (basses)], a))
        doubleBass->pitch = std::max (v->bass - 12, 28);
}
