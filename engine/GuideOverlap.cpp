#include "engine/GuideOverlap.h"

#include <algorithm>
#include <limits>

GuideOverlap::GuideOverlap (const std::vector<ScoreNote>& lineIn)
    : line (lineIn),
      sorted (std::is_sorted (lineIn.begin(), lineIn.end(),
                              [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; }))
{
    if (! sorted)
        return;
    endsSoFar.reserve (line.size());
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (const auto& g : line)
    {
        latest = std::max (latest, static_cast<int64_t> (g.start) + g.length);
        endsSoFar.push_back (latest);
    }
}

size_t GuideOverlap::firstCandidate (int64_t tick) const noexcept
{
    if (! sorted)
        return 0;
    // Every note before the first whose running end passes the tick ended at or before it.
    return static_cast<size_t> (std::upper_bound (endsSoFar.begin(), endsSoFar.end(), tick) - endsSoFar.begin());
}

int64_t GuideOverlap::firstStartingIn (int64_t from, int64_t to) const
{
    if (sorted)
    {
        // In start order the first note at or after from is also the first in list order.
        const auto first = std::lower_bound (line.begin(), line.end(), from,
                                             [] (const ScoreNote& n, int64_t tick) { return n.start < tick; });
        return first != line.end() && first->start < to ? static_cast<int64_t> (first - line.begin()) : -1;
    }
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i].start >= from && line[i].start < to)
            return static_cast<int64_t> (i);
    return -1;
}
