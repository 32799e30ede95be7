#include "engine/ArrangementPasses.h"

#include "engine/Arithmetic.h"
#include "engine/ArrangementFrame.h"
#include "engine/Chorale.h"
#include "engine/Harmony.h"
#include "engine/IntensityCurve.h"
#include "engine/Styles.h"

#include <algorithm>
#include <cmath>

namespace
{
    using namespace arrangedPart;

    // The three inner parts that take turns holding a suspension.
    constexpr int32_t suspensionParts[] = { violas, violinsII, horns };

    // In the chorale (style 0) Violines I, Violines II and Violas are the
    // soprano, alto and tenor: an inner voice raised into a suspension or a
    // seventh must stay below the voice above it at that tick, or the two
    // voices would meet or cross.
    bool reachesChoraleVoiceAbove (const PartNoteLists& parts, int32_t style, int32_t part, int32_t pitch, int32_t tick)
    {
        if (style != 0 || (part != violinsII && part != violas))
            return false;
        for (const auto& n : parts[static_cast<size_t> (part - 1)])
            if (n.start == tick)
                return pitch >= n.pitch;
        return false;
    }

    // The pitch a part strikes at a tick, and the one it struck last before
    // it (-1 for none): the chord loop writes each voice's chord notes
    // whole, so these are the voices' pitches on either side of a chord change.
    int32_t pitchStruckAt (const std::vector<ScoreNote>& line, int32_t tick)
    {
        for (const auto& n : line)
            if (n.start == tick)
                return n.pitch;
        return -1;
    }

    int32_t pitchStruckBefore (const std::vector<ScoreNote>& line, int32_t tick)
    {
        const ScoreNote* last = nullptr;
        for (const auto& n : line)
            if (n.start < tick && (last == nullptr || n.start >= last->start))
                last = &n;
        return last != nullptr ? last->pitch : -1;
    }

    // In the chorale (style 0) an inner voice given another pitch from tick
    // to end (a suspension, a seventh) must not move in parallel fifths or
    // octaves with another of the four voices, into the tick or (when end
    // lies after it) out of it at end, where the chord loop's voicing led
    // them clear.
    bool makesChoraleParallels (const PartNoteLists& parts, int32_t style, int32_t part, int32_t pitch, int32_t tick,
                                int32_t end)
    {
        if (style != 0 || (part != violinsII && part != violas))
            return false;
        const auto& own = parts[static_cast<size_t> (part)];
        const int32_t ownBefore = pitchStruckBefore (own, tick);
        const int32_t ownAfter = pitchStruckAt (own, end);
        for (const int32_t other : { violinsI, violinsII, violas, cellos })
        {
            if (other == part)
                continue;
            const auto& line = parts[static_cast<size_t> (other)];
            const int32_t before = pitchStruckBefore (line, tick), at = pitchStruckAt (line, tick);
            if (ownBefore >= 0 && before >= 0 && at >= 0 && isParallelPerfect (ownBefore, pitch, before, at))
                return true;
            if (end <= tick)
                continue;
            const int32_t held = pitchStruckBefore (line, end), next = pitchStruckAt (line, end);
            if (ownAfter >= 0 && held >= 0 && next >= 0 && isParallelPerfect (pitch, ownAfter, held, next))
                return true;
        }
        return false;
    }

    bool guideSoundsClassAt (const std::vector<ScoreNote>& guideLine, int32_t pitchClass, int32_t tick)
    {
        for (const auto& n : guideLine)
            if (n.start <= tick && tick < static_cast<int64_t> (n.start) + n.length && floorMod (n.pitch, 12) == pitchClass)
                return true;
        return false;
    }

    // Suspends the part's note on the chord start into the new chord from
    // the previous one: held one step above (a fourth over the root for a
    // third, a ninth for a root), then resolved down onto the chord tone.
    bool trySuspension (PartNoteLists& parts, int32_t part, int32_t style, const Chord& chord, const Chord& previous,
                        int32_t ppq, int32_t grid)
    {
        auto& line = parts[static_cast<size_t> (part)];
        const auto& guideLine = parts[static_cast<size_t> (guide)];
        const auto taken = std::find_if (line.begin(), line.end(), [&] (const ScoreNote& n) { return n.start == chord.start; });
        if (taken == line.end() || taken->length < ppq)
            return false;
        const int32_t l = taken->length;

        const auto tones = chordTones (chord);
        const int32_t u = floorMod (taken->pitch, 12);
        int32_t step = 0;
        if (u == tones[1])
            step = chord.minor ? 2 : 1;
        else if (u == tones[0])
            step = 2;
        else
            return false;

        const auto before = chordTones (previous);
        const int32_t held = (u + step) % 12;
        const bool preparedByPrevious = held == before[0] || held == before[1] || held == before[2]
                                     || (previous.seventh && held == before[3]);
        if (! preparedByPrevious || guideSoundsClassAt (guideLine, u, chord.start)
            || reachesChoraleVoiceAbove (parts, style, part, taken->pitch + step, chord.start))
            return false;

        const int32_t hold = std::max (grid, l / 2 - (l / 2) % grid);
        if (l - hold < grid)
            return false;
        // The resolution returns to the written chord tone, so only the
        // move into the suspension can make new parallels.
        if (makesChoraleParallels (parts, style, part, taken->pitch + step, chord.start, chord.start))
            return false;

        ScoreNote resolution = *taken;
        resolution.start = taken->start + hold;
        resolution.length = l - hold;
        resolution.velocity = std::max (1, taken->velocity - 10);

        const int32_t suspendedPitch = taken->pitch + step;
        const auto preparation = std::find_if (line.begin(), line.end(), [&] (const ScoreNote& n) {
            return static_cast<int64_t> (n.start) + n.length == chord.start && n.pitch == suspendedPitch;
        });
        if (preparation != line.end())
        {
            preparation->length += hold; // tie the preparation over the bar line
            line.erase (taken);
        }
        else
        {
            taken->pitch = suspendedPitch;
            taken->length = hold;
            taken->velocity = std::min (taken->velocity + 6, 127);
        }
        line.push_back (resolution);
        return true;
    }

    // A chord asking for its seventh gets it from the horn or viola note on
    // its fifth.
    void addSevenths (PartNoteLists& parts, const std::vector<Chord>& chords, int32_t limit, int32_t style)
    {
        for (const auto& chord : chords)
        {
            if (! chord.seventh || chord.start >= limit)
                continue;
            const auto tones = chordTones (chord);
            for (const int32_t part : { horns, violas })
            {
                auto& line = parts[static_cast<size_t> (part)];
                const auto note = std::find_if (line.begin(), line.end(), [&] (const ScoreNote& n) { return n.start == chord.start; });
                if (note == line.end() || floorMod (note->pitch, 12) != tones[2])
                    continue;
                const int32_t raised = note->pitch + (tones[3] - tones[2] + 12) % 12;
                if (! reachesChoraleVoiceAbove (parts, style, part, raised, chord.start)
                    && ! makesChoraleParallels (parts, style, part, raised, chord.start, note->start + note->length))
                    note->pitch = raised;
                break;
            }
        }
    }
}

void addSuspensions (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap, const Form& form,
                     int32_t style, int32_t ppq)
{
    if (isPopularStyle (style) || chords.size() < 2 || barMap.barCount() < 3)
        return;
    const int32_t limit = barMap.barStart (barMap.barCount() - 2);
    const int32_t grid = std::max (1, ppq / 2);
    const auto intensities = intensityCurve (form);
    uint32_t turn = 0;

    for (size_t i = 1; i < chords.size(); ++i)
    {
        const Chord& chord = chords[i];
        const Chord& previous = chords[i - 1];
        if (chord.start >= limit)
            break;
        if (chord.root == previous.root && chord.minor == previous.minor)
            continue;
        const int32_t bar = barMap.barIndexAt (chord.start);
        const double intensity = bar >= 0 && static_cast<size_t> (bar) < intensities.size()
                                     ? intensities[static_cast<size_t> (bar)] : 0.5;
        // More intense bars suspend more often: 20 % at intensity 0, 65 % at 1.
        const auto threshold = static_cast<int64_t> (std::trunc (45.0 * intensity + 20.0));
        if (static_cast<int64_t> (suspensionDraw (static_cast<uint32_t> (i))) >= threshold)
            continue;
        for (uint32_t attempt = 0; attempt < 3; ++attempt)
        {
            const int32_t part = suspensionParts[(turn + attempt) % 3];
            if (trySuspension (parts, part, style, chord, previous, ppq, grid))
            {
                ++turn;
                break;
            }
        }
    }
    addSevenths (parts, chords, limit, style);
}
