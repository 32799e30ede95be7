/*
 * Musical helpers for the score composer: pitch classes, part note ranges, fitting pitches into a
 * part's range, appending notes and building triads. Ranges come from the engine's part table,
 * read once into a cached array that partRange, partCentre, nearestPitchInPart and
 * foldIntoPartRange share. Part indices outside the table fall back to 36..84.
 */
#include "book/ScoreHelpers.h"

#include "engine/Arithmetic.h"
#include "engine/PartTable.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace corvel
{

namespace
{
    /** The part table's ranges, read once: the table builds texts on every
        call and the composer asks for ranges thousands of times. */
    const std::array<std::pair<int32_t, int32_t>, numParts>& tableRanges()
    {
        // A function-local static is initialised once, and thread-safely, so later calls only
        // index the array.
        static const auto ranges = [] {
            std::array<std::pair<int32_t, int32_t>, numParts> r {};
            r.fill ({ 36, 84 });
            for (const auto& info : partTable())
                if (info.index >= 0 && info.index < numParts)
                {
                    int32_t low = info.lowestNote, high = info.highestNote;
                    // A range narrower than an octave is widened upward, e.g. 60..67 becomes
                    // 60..72, so every pitch class has a note in it.
                    if (high - low < 12)
                        high = low + 12;
                    r[(size_t) info.index] = { low, high };
                }
            return r;
        }();
        return ranges;
    }
}

int32_t pitchClass (int32_t n) noexcept
{
    return floorMod (n, 12);
}

std::pair<int32_t, int32_t> partRange (int32_t part)
{
    if (part < 0 || part >= numParts)
        return { 36, 84 };
    return tableRanges()[(size_t) part];
}

int32_t partCentre (int32_t part)
{
    const auto [low, high] = partRange (part);
    return (low + high) / 2;
}

int32_t nearestPitchInPart (int32_t pc, int32_t target, int32_t part)
{
    const auto [low, high] = partRange (part);
    const int32_t wanted = pitchClass (pc);
    // The search starts at the lowest note of the wanted class: low 40 and pc 0 give 40 + floorMod
    // (-40, 12) = 48.
    int32_t best = low + floorMod (wanted - low, 12);
    for (int32_t p = best; p <= high; p += 12)
        if (std::abs ((int64_t) p - target) < std::abs ((int64_t) best - target))
            best = p;
    return best;
}

int32_t foldIntoPartRange (int32_t pitch, int32_t part)
{
    const auto [low, high] = partRange (part);
    if (pitch < low)
        pitch += 12 * ((low - pitch + 11) / 12);
    if (pitch > high)
        pitch -= 12 * ((pitch - high + 11) / 12);
    return std::max (pitch, low);
}

void addPartNote (ChapterParts& parts, int32_t part, int32_t pitch, int32_t start, int32_t length, int32_t velocity)
{
    if (length < 1 || part < 0 || part >= numParts || (size_t) part >= parts.size())
        return;
    ScoreNote note;
    note.pitch = pitch;
    note.start = start;
    note.length = length;
    note.velocity = std::clamp (velocity, 1, 127);
    note.part = part;
    parts[(size_t) part].push_back (note);
}

ScaleChord scaleTriad (int32_t key, const std::vector<int32_t>& intervals, int32_t degree)
{
    ScaleChord chord;
    const auto n = (int32_t) intervals.size();
    int32_t steps[3] {};
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t x = degree + 2 * i;
        // Steps past the scale's end wrap up an octave: in a 7-note scale, degree 5 with i = 1
        // gives x = 7, so intervals[0] + 12.
        steps[i] = n > 0 ? intervals[(size_t) floorMod (x, n)] + 12 * floorDiv (x, n) : 0;
        chord.pitchClasses.push_back (pitchClass (key + steps[i]));
    }
    chord.root = chord.pitchClasses[0];
    // The triad counts as minor when its third lies 3 semitones above its root.
    chord.minor = floorMod (steps[1] - steps[0], 12) == 3;
    return chord;
}

ScaleChord majorTriadAt (int32_t key, int32_t offset)
{
    ScaleChord chord;
    chord.root = pitchClass (key + offset);
    chord.pitchClasses = { chord.root, pitchClass (chord.root + 4), pitchClass (chord.root + 7) };
    return chord;
}

} // namespace corvel
