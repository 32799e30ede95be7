#pragma once

#include "engine/Form.h"

#include <cstdint>
#include <vector>

/** Where one section of a piece lies on the tick grid and how it sounds. */
struct SectionTiming
{
    int32_t start = 0;          ///< first tick
    int32_t bars = 1;           ///< at least 1
    int32_t beatsPerBar = 4;    ///< quarter-note beats per bar, truncated (7/8 gives 3), at least 1
    int32_t ticksPerBar = 1920; ///< numerator x 4 x ppq / denominator, at least 1
    int32_t tempo = 100;        ///< bpm, 40..240
    int32_t numerator = 4;      ///< 1..32
    int32_t denominator = 4;    ///< 1..32
    int32_t key = 0;            ///< tonic pitch class 0..11
    int32_t minor = 0;          ///< 1 for a minor key

    bool operator== (const SectionTiming& o) const noexcept
    {
        return start == o.start && bars == o.bars && beatsPerBar == o.beatsPerBar && ticksPerBar == o.ticksPerBar
            && tempo == o.tempo && numerator == o.numerator && denominator == o.denominator
            && key == o.key && minor == o.minor;
    }
};

/** From this tick on the section tempo is multiplied by factor. */
struct RitardandoPoint
{
    int32_t tick = 0;
    double factor = 1.0;

    bool operator== (const RitardandoPoint& o) const noexcept { return tick == o.tick && factor == o.factor; }
};

/** The tempo map of a piece: its sections' timing and the closing
    ritardando. A plain value, built by buildTimeline and never changed.
    Its queries allocate nothing, take no lock and may run on any thread,
    the audio thread included. */
struct Timeline
{
    std::vector<SectionTiming> sections;      ///< in form order
    std::vector<RitardandoPoint> ritardando;  ///< ascending ticks; empty below 4 bars
    int32_t totalBars = 0;
    int32_t totalBeats = 0;
    double seconds = 0.0;                     ///< length through the tempo map
    int32_t ppq = 480;
    /** Tick from which a last section lifted out of the tonic is back in it
        (a chapter's closing chord after a climax lift); -1 when the piece
        ends in its last section's key. buildTimeline leaves it at -1. */
    int32_t homecoming = -1;

    /** Tempo in force at a tick, ritardando included, rounded to whole bpm
        (halves away from zero), at least 1. */
    int32_t tempoAt (int32_t tick) const noexcept;
    /** The same, unrounded. */
    double exactTempoAt (double tick) const noexcept;
    /** exactTempoAt x ppq / 60. */
    double ticksPerSecondAt (double tick) const noexcept;
    /** First tick after the last section (0 when empty). */
    int32_t endTick() const noexcept;

    bool operator== (const Timeline& o) const noexcept
    {
        return sections == o.sections && ritardando == o.ritardando && totalBars == o.totalBars
            && totalBeats == o.totalBeats && seconds == o.seconds && ppq == o.ppq && homecoming == o.homecoming;
    }
};

/** Lays a form out on the tick grid. baseTempo 0 or less counts as 100;
    sections without a tempo rise gently from baseTempo to baseTempo x 1.12
    and the last one settles at x 0.92. numerator and denominator are the
    piece's metre for sections that do not set their own (0 or less gives 4);
    ppq as readablePpq takes it; tonic is the piece's pitch class, every
    section sharing the minor flag. Any thread. */
Timeline buildTimeline (const Form& form, int32_t baseTempo, int32_t numerator, int32_t denominator,
                        int32_t ppq, int32_t tonic, bool minor);

/** Seconds from tick 0 to a (fractional) tick through the tempo map; ticks
    past the end go on at the tempo in force at the end. 0 for an empty
    timeline or a tick at or before 0. Any thread; allocates nothing. */
double ticksToSeconds (const Timeline& timeline, double tick) noexcept;
