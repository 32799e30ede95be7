#pragma once

#include "engine/ScoreTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** Finds, for a note, the first note of a reference line (the guide melody)
    in list order that sounds with it, without walking the whole line: on a
    line sorted by start, a binary search over the running maximum of the
    line's note ends skips every note that ended before, and the walk stops at
    the first note starting after the note's end. An unsorted line is walked
    whole, so the answer is always the one a full walk in list order gives.
    Holds a reference to the line, which must outlive it and stay unchanged.
    Any thread. */
class GuideOverlap
{
public:
    explicit GuideOverlap (const std::vector<ScoreNote>& line);

    /** Index of the first line note (list order) with start < note end and
        note start < its end for which accept (line note) is true; -1 for none. */
    template <typename Accept>
    int64_t firstSoundingWith (const ScoreNote& note, Accept accept) const
    {
        const int64_t noteEnd = static_cast<int64_t> (note.start) + note.length;
        for (std::size_t i = firstCandidate (note.start); i < line.size(); ++i)
        {
            const auto& g = line[i];
            if (sorted && g.start >= noteEnd)
                break;
            if (g.start < noteEnd && note.start < static_cast<int64_t> (g.start) + g.length && accept (g))
                return static_cast<int64_t> (i);
        }
        return -1;
    }

    /** The first line note sounding with the note, -1 for none. */
    int64_t firstSoundingWith (const ScoreNote& note) const
    {
        return firstSoundingWith (note, [] (const ScoreNote&) { return true; });
    }

    /** Index of the first line note (list order) starting in from..to - 1; -1 for none. */
    int64_t firstStartingIn (int64_t from, int64_t to) const;

    const std::vector<ScoreNote>& notes() const noexcept { return line; }

private:
    std::size_t firstCandidate (int64_t tick) const noexcept;

    const std::vector<ScoreNote>& line;
    bool sorted = true;
    std::vector<int64_t> endsSoFar; ///< running maximum of the note ends, sorted lines only
};
