#include "engine/Timeline.h"

#include "engine/Arithmetic.h"
#include "engine/TickResolution.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace
{
    constexpr int32_t minTempo = 40;
    constexpr int32_t maxTempo = 240;
    constexpr int32_t maxMetreValue = 32;

    int32_t saturate (int64_t value) noexcept
    {
        return static_cast<int32_t> (std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    }

    /** Nearest whole bpm, halves away from zero. Tempo x factor is a ratio of
        small integers (its denominator at most 10 x the ritardando's point
        count), so a product that should be exactly x.5 may come out a few ulps
        below; the nudge of 1e-9 puts it back without moving any true value. */
    int32_t nearestBpm (double bpm) noexcept
    {
        return roundHalfAway (bpm + (bpm >= 0 ? 1e-9 : -1e-9));
    }

    /** Half-away rounding of num / den for den > 0, exact in integers. */
    int64_t roundedRatio (int64_t num, int64_t den) noexcept
    {
        return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    }

    /** A section's metre value, or the piece's when the section leaves it at 0. */
    int32_t metreValue (int32_t own, int32_t pieceDefault) noexcept
    {
        return std::clamp (own > 0 ? own : pieceDefault, 1, maxMetreValue);
    }

    // Sections and ritardando points lie in time order: the last one at or
    // before the tick is found by binary search.
    int32_t sectionTempoAt (const Timeline& t, double tick) noexcept
    {
        if (t.sections.empty())
            return 100;
        const auto after = std::upper_bound (t.sections.begin(), t.sections.end(), tick,
                                             [] (double x, const SectionTiming& s) { return x < s.start; });
        // a tick before the first start takes the first tempo
        return after == t.sections.begin() ? t.sections.front().tempo : std::prev (after)->tempo;
    }

    double ritardandoFactorAt (const Timeline& t, double tick) noexcept
    {
        const auto after = std::upper_bound (t.ritardando.begin(), t.ritardando.end(), tick,
                                             [] (double x, const auto& p) { return x < p.tick; });
        return after == t.ritardando.begin() ? 1.0 : std::prev (after)->factor;
    }
}

double Timeline::exactTempoAt (double tick) const noexcept
{
    return sectionTempoAt (*this, tick) * ritardandoFactorAt (*this, tick);
}

int32_t Timeline::tempoAt (int32_t tick) const noexcept
{
    return std::max (1, nearestBpm (exactTempoAt (tick)));
}

double Timeline::ticksPerSecondAt (double tick) const noexcept
{
    return exactTempoAt (tick) * ppq / 60.0;
}

int32_t Timeline::endTick() const noexcept
{
    if (sections.empty())
        return 0;
    const auto& last = sections.back();
    return saturate (static_cast<int64_t> (last.start) + static_cast<int64_t> (last.bars) * last.ticksPerBar);
}

Timeline buildTimeline (const Form& form, int32_t baseTempo, int32_t numerator, int32_t denominator,
                        int32_t ppq, int32_t tonic, bool minor)
{
    Timeline t;
    t.ppq = readablePpq (ppq);
    if (form.sections.empty())
        return t;

    // Above 1000 bpm every automatic tempo is capped at 240 anyway; the bound
    // keeps the integer ratios below small.
    const int64_t base = baseTempo > 0 ? std::min (baseTempo, 1000) : 100;
    const int32_t pieceNumerator = numerator > 0 ? numerator : 4;
    const int32_t pieceDenominator = denominator > 0 ? denominator : 4;
    const auto n = static_cast<int64_t> (form.sections.size());

    int64_t runningTick = 0, totalBars = 0, totalBeats = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        const auto& section = form.sections[static_cast<size_t> (i)];
        SectionTiming s;
        s.bars = std::max (1, section.bars);
        s.numerator = metreValue (std::min (section.timeNumerator, maxMetreValue), pieceNumerator);
        s.denominator = metreValue (std::min (section.timeDenominator, maxMetreValue), pieceDenominator);
        const int64_t ticksPerBar = static_cast<int64_t> (s.numerator) * t.ppq * 4 / s.denominator;
        s.ticksPerBar = std::max (1, saturate (ticksPerBar));
        s.beatsPerBar = std::max (1, s.ticksPerBar / t.ppq);

        int64_t tempo = 0;
        if (section.tempo > 0)
            tempo = std::min (section.tempo, maxTempo);
        else if (i == n - 1)
            tempo = roundedRatio (base * 23, 25); // x 0.92, also for a form of one section
        else
            tempo = roundedRatio (base * (25 * (n - 1) + 3 * i), 25 * (n - 1)); // x (1 + 0.12 i / (n - 1))
        s.tempo = static_cast<int32_t> (std::clamp<int64_t> (tempo, minTempo, maxTempo));

        s.key = static_cast<int32_t> (((static_cast<int64_t> (tonic) + section.keyOffset) % 12 + 12) % 12);
        s.minor = minor ? 1 : 0;
        s.start = saturate (runningTick);

        runningTick += static_cast<int64_t> (s.ticksPerBar) * s.bars;
        totalBars += s.bars;
        totalBeats += static_cast<int64_t> (s.beatsPerBar) * s.bars;
        t.sections.push_back (s);
    }
    t.totalBars = saturate (totalBars);
    t.totalBeats = saturate (totalBeats);

    // The last one or two bars slow down beat by beat to 0.7 of their tempo.
    if (totalBars >= 4)
    {
        const auto& last = t.sections.back();
        const int64_t span = static_cast<int64_t> (std::min (last.bars, 2)) * last.ticksPerBar;
        const int64_t step = std::max (1, t.ppq);
        const int64_t count = std::max<int64_t> (1, span / step);
        const int64_t end = t.endTick();
        for (int64_t j = 0; j < count; ++j)
        {
            RitardandoPoint p;
            p.tick = saturate (end - span + j * step);
            p.factor = static_cast<double> (10 * count - 3 * (j + 1)) / static_cast<double> (10 * count); // 1 - (j + 1) x 0.3 / count
            t.ritardando.push_back (p);
        }
    }

    t.seconds = ticksToSeconds (t, t.endTick());
    return t;
}

double ticksToSeconds (const Timeline& t, double tick) noexcept
{
    if (t.sections.empty() || tick <= 0)
        return 0.0;

    const double secondsPerTickAtOneBpm = 60.0 / t.ppq;
    const double end = t.endTick();

    // The tempo is constant between breakpoints (section starts, ritardando
    // points, the end). Both lists are ascending, so they merge in one walk.
    size_t nextSection = 0, nextPoint = 0;
    auto nextBreakpoint = [&] () -> double {
        const bool haveSection = nextSection < t.sections.size();
        const bool havePoint = nextPoint < t.ritardando.size();
        if (haveSection && (! havePoint || t.sections[nextSection].start <= t.ritardando[nextPoint].tick))
            return t.sections[nextSection++].start;
        if (havePoint)
            return t.ritardando[nextPoint++].tick;
        return end;
    };

    double seconds = 0.0;
    double from = nextBreakpoint();
    while (from < end && from < tick)
    {
        const double to = std::min (nextBreakpoint(), end);
        const double upTo = std::min (tick, to);
        if (from < upTo)
            seconds += (upTo - from) * secondsPerTickAtOneBpm / std::max (1.0, t.exactTempoAt (from));
        from = to;
    }

    if (tick > end)
        seconds += (tick - end) * secondsPerTickAtOneBpm / std::max (1.0, t.exactTempoAt (end));
    return seconds;
}
