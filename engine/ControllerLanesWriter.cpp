#include "engine/ControllerLanesWriter.h"

#include "engine/Arithmetic.h"
#include "engine/ControllerCurves.h"
#include "engine/NoteHelpers.h"
#include "engine/PerformanceProfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <random>

namespace
{
    constexpr int32_t expressionType = 11;
    constexpr int32_t dynamicsType = 1;
    constexpr int32_t vibratoType = 21;
    constexpr int32_t tuningType = 128;
    constexpr int32_t inTune = 64;
    constexpr double pi = 3.14159265358979323846;

    int64_t endOf (const ScoreNote& note) noexcept
    {
        return static_cast<int64_t> (note.start) + note.length;
    }

    /** Grid events inside a window lose to the note events written there. */
    struct ProtectedWindow
    {
        int32_t type = 0;
        int64_t from = 0;  ///< exclusive
        int64_t to = 0;    ///< inclusive
    };

    struct Span
    {
        int32_t low = 0, high = 127;
    };

    /** Writes the lanes of one melodic or harmonic part (every group but
        percussion). */
    class PartLaneWriter
    {
    public:
        PartLaneWriter (const std::vector<ScoreNote>& notesIn, int32_t partIn, int32_t lanePartIn,
                        const PerformanceContext& contextIn)
            : notes (notesIn), part (partIn), lanePart (lanePartIn), context (contextIn),
              group (partGroup (partIn)), shape (controllerShape (partIn)), vibrato (vibratoProfile (partIn)),
              q (contextIn.ppq()), grid (std::max (1, contextIn.ppq() / 4))
        {
            for (const auto& note : notes)
                lastEnd = std::max (lastEnd, endOf (note));
            lastSlot = lastEnd / grid + 1;
            longThreshold = group == PartGroup::timpani ? 2 * q : (group == PartGroup::windsAndVoices ? q / 2 : q);
            vibratoOn = vibrato.depth > 0 && group != PartGroup::timpani && group != PartGroup::harpAndKeyboards;
            vibratoPeak = 110.0 * vibrato.depth;
            vibratoBase = roundHalfAway (0.18 * vibratoPeak);
            expressionSpan = { shape.expressionLow, shape.expressionHigh };
            dynamicsSpan = { shape.dynamicsLow, shape.dynamicsHigh };
        }

        std::vector<ControllerEvent> write()
        {
            markSlots();
            writeGrid();
            writeNoteEvents();
            writeTuning();

            mergeWindows();
            std::vector<ControllerEvent> events;
            events.reserve (gridEvents.size() + noteEvents.size() + tuningEvents.size());
            for (const auto& e : gridEvents)
                if (! isProtected (e))
                    events.push_back (e);
            events.insert (events.end(), noteEvents.begin(), noteEvents.end());
            events.insert (events.end(), tuningEvents.begin(), tuningEvents.end());
            return events;
        }

    private:
        bool isShort (size_t i) const noexcept { return isShortArticulation (notes[i].articulation); }

        ControllerEvent event (int64_t tick, int32_t type, int32_t value) const noexcept
        {
            const auto t = static_cast<int32_t> (std::clamp<int64_t> (tick, 0, std::numeric_limits<int32_t>::max()));
            return { t, type, value, lanePart };
        }

        double roleFactor (int32_t role, double leading, double background) const noexcept
        {
            return role == 2 ? leading : (role == 0 ? background : 1.0);
        }

        int64_t slotNoteAt (int64_t slot) const noexcept
        {
            return slotNotes[static_cast<size_t> (std::clamp<int64_t> (slot, 0, lastSlot))];
        }

        /** Slots near a note are active; a long sustained note claims the
            slots it covers so their curve swells with it (the longest wins,
            ties keep the earlier). */
        void markSlots()
        {
            active.assign (static_cast<size_t> (lastSlot + 1), false);
            slotNotes.assign (static_cast<size_t> (lastSlot + 1), -1);
            for (const auto& note : notes)
            {
                const int64_t from = std::max<int64_t> (0, (note.start - grid) / grid);
                const int64_t to = std::min ((endOf (note) + grid) / grid, lastSlot);
                for (int64_t j = from; j <= to; ++j)
                    active[static_cast<size_t> (j)] = true;
            }
            if (shape.swell <= 0)
                return;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                const auto& note = notes[i];
                if (isShort (i) || note.length < longThreshold)
                    continue;
                for (int64_t j = (note.start + grid - 1) / grid; j * grid <= endOf (note) && j <= lastSlot; ++j)
                {
                    auto& owner = slotNotes[static_cast<size_t> (j)];
                    if (owner < 0 || notes[static_cast<size_t> (owner)].length < note.length)
                        owner = static_cast<int64_t> (i);
                }
            }
        }

        int32_t expressionValue (int64_t tick, Span span, double weight, int64_t k, bool dynamics) const
        {
            const int32_t role = context.roleAt (part, tick);
            const double amplitude = roleFactor (role, 1.3, 0.55);
            const double tickD = static_cast<double> (tick);
            double value = span.low + context.levelAt (tick) * (span.high - span.low) + (role == 0 ? -6.0 : 0.0);
            value += (0.4 * std::sin (2 * pi * tickD / (7.3 * q) + 2.11 * part)
                      + 0.6 * std::sin (2 * pi * tickD / (3.7 * q) + 1.37 * part)) * amplitude * shape.wobble;
            if (dynamics && role == 2)
                if (const auto* phrase = context.phraseAt (tick)) // the lead leans into each phrase's first beat
                    value += 5.0 * (1.0 - std::clamp (static_cast<double> (tick - phrase->start) / q, 0.0, 1.0));
            if (k >= 0)
            {
                const auto& note = notes[static_cast<size_t> (k)];
                const double z = std::clamp (static_cast<double> (tick - note.start) / std::max (note.length, 1), 0.0, 1.0);
                value += (std::sin (pi * std::pow (z, 1.35)) - 0.25)
                       * std::min (3.5 * note.length / q + 4.0, 18.0) * shape.swell * weight * roleFactor (role, 1.2, 0.6);
            }
            int32_t result = std::clamp (roundHalfAway (value), 1, 127);
            if (dynamics && group == PartGroup::brass)
            {
                // full brass only where the piece is at its loudest, never on low notes
                if (context.energyAt (tick) < 6 && context.levelAt (tick) < 0.9 && result > 114)
                    result = 114;
                if (k >= 0 && notes[static_cast<size_t> (k)].pitch < brassLowNoteLimit (part) && result > 100)
                    result = 100;
            }
            return result;
        }

        bool legatoIn (int64_t k) const noexcept
        {
            if (k < 1)
                return false;
            const auto& before = notes[static_cast<size_t> (k) - 1];
            const auto& note = notes[static_cast<size_t> (k)];
            return before.start < note.start && endOf (before) >= note.start - q / 8;
        }

        int32_t vibratoValue (int64_t tick, int64_t k) const
        {
            if (k < 0)
                return vibratoBase;
            const auto& note = notes[static_cast<size_t> (k)];
            double target = std::min (0.45 * context.levelAt (tick) + 0.55, 1.0) * vibratoPeak
                          * roleFactor (context.roleAt (part, tick), 1.12, 0.6);
            if (note.length >= 4 * q)
                target *= 1.08;
            const double from = legatoIn (k) ? 0.6 * target : vibratoBase;
            const double z = std::clamp (static_cast<double> (tick - note.start) / std::max (note.length, 1), 0.0, 1.0);
            const double elapsedMs = static_cast<double> (tick - note.start) * 60000.0
                                   / (static_cast<double> (context.tempoAt (note.start)) * std::max<int64_t> (q, 1));
            if (vibrato.attackMs > elapsedMs)
                target = from + (target - from) * std::max (elapsedMs, 0.0) / vibrato.attackMs; // blooming
            else
                target *= 1.0 + 0.08 * std::sin (pi * z);
            if (z > 0.85)
                target *= 1.0 - 2.0 * (z - 0.85); // fades to 70 % by the end
            return std::clamp (roundHalfAway (target), 0, 127);
        }

        void writeGrid()
        {
            for (int64_t j = 0; j <= lastSlot; ++j)
            {
                if (! active[static_cast<size_t> (j)])
                    continue;
                const int64_t tick = j * grid;
                const int64_t k = slotNotes[static_cast<size_t> (j)];
                gridEvents.push_back (event (tick, expressionType, expressionValue (tick, expressionSpan, 1.0, k, false)));
                gridEvents.push_back (event (tick, dynamicsType, expressionValue (tick, dynamicsSpan, 0.7, k, true)));
                if (vibratoOn)
                    gridEvents.push_back (event (tick, vibratoType, vibratoValue (tick, k)));
            }
        }

        static int32_t brassAccentMs (int32_t part) noexcept
        {
            switch (part)
            {
                case 4: return 100;
                case 5: return 45;
                case 6: return 150;
                default: return 175;
            }
        }

        void writeNoteEvents()
        {
            for (size_t j = 0; j < notes.size(); ++j)
            {
                if (isShort (j))
                    continue;
                const auto& note = notes[j];
                const int64_t s = note.start, u = note.length;
                const int64_t k = u >= q ? static_cast<int64_t> (j) : -1;

                if (vibratoOn && u >= longThreshold)
                {
                    const int64_t bloomed = s + context.msToTicks (vibrato.attackMs, s);
                    noteEvents.push_back (event (s, vibratoType, vibratoValue (s, static_cast<int64_t> (j))));
                    noteEvents.push_back (event (bloomed, vibratoType, vibratoValue (bloomed, static_cast<int64_t> (j))));
                    windows.push_back ({ vibratoType, s - grid, bloomed });
                }

                if (group == PartGroup::brass && u >= q)
                {
                    // a soft attack that blooms into the note's dynamic
                    const int64_t peak = s + context.msToTicks (brassAccentMs (part), s);
                    const int32_t a = expressionValue (peak, dynamicsSpan, 0.7, k, true);
                    noteEvents.push_back (event (s, dynamicsType, std::max (1, static_cast<int32_t> (0.62 * a))));
                    if (part == 6)
                    {
                        const int32_t cap = note.pitch < 45 ? 100
                                          : (context.energyAt (s) <= 5 && context.levelAt (s) < 0.9 ? 114 : 127);
                        const int32_t push = std::min (std::max (static_cast<int32_t> (1.06 * a), a + 1), cap);
                        noteEvents.push_back (event (s + context.msToTicks (60, s), dynamicsType, push));
                    }
                    noteEvents.push_back (event (peak, dynamicsType, a));
                    windows.push_back ({ dynamicsType, s - grid, peak });
                }

                if ((part == 3 || part == 17 || part == 20) && note.pitch < 50)
                {
                    // low reeds need a push to speak
                    const int32_t a = expressionValue (s, dynamicsSpan, 0.7, slotNoteAt ((s + grid - 1) / grid), true);
                    const int64_t settled = s + context.msToTicks (80, s);
                    noteEvents.push_back (event (s, dynamicsType, std::min (a + 8, 127)));
                    noteEvents.push_back (event (settled, dynamicsType, a));
                    windows.push_back ({ dynamicsType, s - grid, settled });
                }

                if (group != PartGroup::timpani && group != PartGroup::harpAndKeyboards
                    && context.roleAt (part, s) == 2 && u >= q / 2 && j + 1 < notes.size())
                {
                    const int64_t x = notes[j + 1].start;
                    if (x > s + q / 16 && x <= s + u + q / 8)
                    {
                        // a leading line dips just before a connected note and recovers after it
                        const int32_t b = expressionValue (x, expressionSpan, 1.0, slotNoteAt (x / grid), false);
                        const int64_t dip = std::max (s + 1, x - context.msToTicks (40, x));
                        const int64_t recovered = x + context.msToTicks (30, x);
                        noteEvents.push_back (event (dip, expressionType, std::max (1, roundHalfAway (0.87 * b))));
                        noteEvents.push_back (event (recovered, expressionType, b));
                        windows.push_back ({ expressionType, dip - grid, recovered });
                    }
                }
            }
        }

        void writeTuning()
        {
            const auto tuning = tuningProfile (part);
            if (tuning.detune <= 0 || group == PartGroup::timpani || group == PartGroup::harpAndKeyboards
                || group == PartGroup::guideMelody)
                return;

            std::mt19937 random (tuningSeed (part));
            auto unit = [&random] { return static_cast<double> (static_cast<uint32_t> (random())) / 4294967295.0; };
            std::optional<int64_t> runningEnd, previousStart;
            std::optional<int32_t> previousPitch;
            std::vector<bool> placeholder;

            for (size_t i = 0; i < notes.size(); ++i)
            {
                const auto& note = notes[i];
                const int64_t s = note.start;
                if (previousStart && *previousStart == s)
                    continue; // only the first note of a chord sets the intonation
                const double u1 = unit();
                const double u2 = unit();
                double cents = (2 * u1 - 1 + 2 * u2 - 1) * tuning.detune * 0.87;
                if (group == PartGroup::brass && context.levelAt (s) > 0.7)
                    cents += 2; // loud brass drifts sharp

                if (runningEnd)
                {
                    // holds the previous intonation until the new note, so no glide is ramped across the gap
                    tuningEvents.push_back (event (s - 1, tuningType, -1));
                    placeholder.push_back (true);
                }

                const bool chordFollows = i + 1 < notes.size() && notes[i + 1].start == s;
                const bool notInsidePrevious = ! runningEnd || s + q / 16 >= *runningEnd;
                const bool afterGap = ! runningEnd || s - *runningEnd >= q / 2;
                const bool afterLeap = previousPitch && std::abs (note.pitch - *previousPitch) >= 5;
                if (tuning.scoopCents > 0 && ! chordFollows && notInsidePrevious && (afterGap || afterLeap) && ! isShort (i))
                {
                    tuningEvents.push_back (event (s, tuningType, centredValue (cents - tuning.scoopCents)));
                    tuningEvents.push_back (event (s + context.msToTicks (tuning.scoopMs, s), tuningType, centredValue (cents)));
                    placeholder.insert (placeholder.end(), 2, false);
                }
                else
                {
                    tuningEvents.push_back (event (s, tuningType, centredValue (cents)));
                    placeholder.push_back (false);
                }
                runningEnd = runningEnd ? std::max (*runningEnd, endOf (note)) : endOf (note);
                previousStart = s;
                previousPitch = note.pitch;
            }

            int32_t held = inTune;
            for (size_t i = 0; i < tuningEvents.size(); ++i)
            {
                if (placeholder[i])
                    tuningEvents[i].value = held;
                else
                    held = tuningEvents[i].value;
            }
            tuningEvents.push_back (event (lastEnd + 1, tuningType, inTune));
        }

        /** Sorts the windows by type and start and joins those that meet, so
            that a grid event finds its window by binary search. */
        void mergeWindows()
        {
            std::sort (windows.begin(), windows.end(), [] (const ProtectedWindow& a, const ProtectedWindow& b) {
                return a.type != b.type ? a.type < b.type : a.from < b.from;
            });
            std::vector<ProtectedWindow> merged;
            merged.reserve (windows.size());
            for (const auto& w : windows)
            {
                if (w.to <= w.from)
                    continue; // holds no tick
                if (! merged.empty() && merged.back().type == w.type && w.from <= merged.back().to)
                    merged.back().to = std::max (merged.back().to, w.to);
                else
                    merged.push_back (w);
            }
            windows = std::move (merged);
        }

        bool isProtected (const ControllerEvent& e) const noexcept
        {
            // The last window of the event's type starting before its tick is the only one that can hold it.
            const auto after = std::upper_bound (windows.begin(), windows.end(), e, [] (const ControllerEvent& x, const ProtectedWindow& w) {
                return x.type != w.type ? x.type < w.type : x.tick <= w.from;
            });
            if (after == windows.begin())
                return false;
            const auto& w = *std::prev (after);
            return w.type == e.type && e.tick > w.from && e.tick <= w.to;
        }

        const std::vector<ScoreNote>& notes;
        const int32_t part;
        const int32_t lanePart;
        const PerformanceContext& context;
        const PartGroup group;
        const ControllerShape shape;
        const VibratoProfile vibrato;
        const int64_t q;
        const int64_t grid;              ///< ticks per slot: a sixteenth
        int64_t lastEnd = 0;
        int64_t lastSlot = 0;
        int64_t longThreshold = 0;       ///< notes this long get swell and vibrato
        bool vibratoOn = false;
        double vibratoPeak = 0;
        int32_t vibratoBase = 0;
        Span expressionSpan, dynamicsSpan;
        std::vector<bool> active;
        std::vector<int64_t> slotNotes;  ///< the note each slot swells with, -1 none
        std::vector<ControllerEvent> gridEvents, noteEvents, tuningEvents;
        std::vector<ProtectedWindow> windows;  ///< merged and sorted by write()
    };

    /** Percussion keeps one expression level per bar it plays in, from the
        energy arc. */
    std::vector<ControllerEvent> writePercussionLane (const std::vector<ScoreNote>& notes, int32_t lanePart,
                                                      const PerformanceContext& context)
    {
        std::vector<ControllerEvent> events;
        int64_t lastEnd = 0;
        for (const auto& note : notes)
            lastEnd = std::max (lastEnd, endOf (note));
        const int64_t firstStart = notes.front().start;
        const auto& bars = context.barMap();
        for (int32_t b = 0; b < bars.barCount(); ++b)
        {
            const int64_t start = bars.barStart (b);
            if (start + bars.barLength (b) <= firstStart || start > lastEnd)
                continue;
            const int32_t value = std::clamp (roundHalfAway (50.0 * context.intensityAt (start) + 70.0), 1, 127);
            events.push_back ({ static_cast<int32_t> (std::max<int64_t> (start, 0)), expressionType, value, lanePart });
        }
        return events;
    }
}

int32_t centredValue (double cents) noexcept
{
    const int32_t r = roundHalfAway (cents);
    return r <= -64 ? 0 : std::min (r + 64, 127);
}

std::vector<ControllerEvent> writePartControllers (const std::vector<ScoreNote>& notes, int32_t part,
                                                   int32_t lanePart, const PerformanceContext& context)
{
    if (notes.empty())
        return {};
    if (partGroup (part) == PartGroup::percussion)
        return writePercussionLane (notes, lanePart, context);
    return PartLaneWriter (notes, part, lanePart, context).write();
}
