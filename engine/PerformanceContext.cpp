#include "engine/PerformanceContext.h"

#include "engine/TickResolution.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
    constexpr int32_t defaultTempo = 112;  ///< bpm when the caller gives none
    constexpr int32_t phraseBars = 4;      ///< a phrase of the guide melody spans four bars

    int32_t toTick32 (int64_t tick) noexcept
    {
        return static_cast<int32_t> (std::clamp<int64_t> (tick, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    }

    constexpr double pi = 3.14159265358979323846;
}

PerformanceContext::PerformanceContext (const Form& form, int32_t ppq, int32_t numerator, int32_t tempo,
                                        int32_t denominator, std::vector<double> intensities,
                                        const std::vector<ScoreNote>* guide,
                                        const std::vector<std::vector<int32_t>>& roles)
    : ppq_ (readablePpq (ppq)), intensities_ (std::move (intensities)), roles_ (roles)
{
    const int32_t beatTempo = tempo < 1 ? defaultTempo : tempo;
    numerator = std::max (1, numerator);
    timeline_ = buildTimeline (form, beatTempo, numerator, denominator, ppq_, 0, false);
    barMap_ = buildBarMap (form, ppq_, numerator, denominator);

    for (const auto& timing : timeline_.sections)
        sectionEnds_.push_back (static_cast<int64_t> (timing.start)
                                + static_cast<int64_t> (timing.bars) * timing.ticksPerBar);

    const auto barCount = static_cast<size_t> (barMap_.barCount());
    const bool guideSorted = guide != nullptr
                          && std::is_sorted (guide->begin(), guide->end(),
                                             [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    int32_t firstBar = 0;
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        sectionEnergy_.push_back (section.energy);
        const int32_t mapBars = std::max (1, section.bars); // the bar map gives an empty section one bar
        for (int32_t b = 0; b < mapBars && barSection_.size() < barCount; ++b)
            barSection_.push_back (static_cast<int32_t> (i));

        if (guide != nullptr && section.bars > 0)
        {
            for (int32_t offset = 0; offset < section.bars;)
            {
                const int32_t left = section.bars - offset;
                // a lone bar left over joins the chunk before it
                const int32_t chunk = left == phraseBars + 1 ? left : std::min (phraseBars, left);
                const int64_t o = barMap_.barStart (firstBar + offset);
                const int64_t e = barMap_.barStart (firstBar + offset + chunk);
                const int64_t t = std::max<int64_t> (1, e - o);
                int64_t peak = o + static_cast<int64_t> (std::floor (0.6 * static_cast<double> (t)));
                const ScoreNote* highest = nullptr;
                // On a guide in start order only the notes starting inside the phrase are looked at.
                auto from = guide->begin();
                if (guideSorted)
                    from = std::lower_bound (guide->begin(), guide->end(), o,
                                             [] (const ScoreNote& n, int64_t tick) { return n.start < tick; });
                for (auto it = from; it != guide->end(); ++it)
                {
                    const auto& note = *it;
                    if (guideSorted && note.start >= e)
                        break;
                    if (note.start >= o && note.start < e && (highest == nullptr || note.pitch > highest->pitch))
                        highest = &note;
                }
                if (highest != nullptr)
                    peak = static_cast<int64_t> (highest->start) + highest->length / 2;
                peak = std::max (o + t / 5, std::min (peak, e - t / 7));
                phrases_.push_back ({ o, e, peak });
                offset += chunk;
            }
        }
        firstBar += mapBars;
    }
}

int32_t PerformanceContext::barAt (int64_t tick) const noexcept
{
    return barMap_.barIndexAt (toTick32 (tick));
}

int32_t PerformanceContext::sectionAt (int64_t tick) const noexcept
{
    if (barSection_.empty())
        return 0;
    const auto bar = static_cast<size_t> (barAt (tick));
    return barSection_[std::min (bar, barSection_.size() - 1)];
}

int64_t PerformanceContext::msToTicks (double ms, int64_t tick) const noexcept
{
    if (ms == 0.0)
        return 0;
    const double tempo = tempoAt (tick);
    const auto n = std::max<int64_t> (1, static_cast<int64_t> (tempo * std::abs (ms) * ppq_ / 60000.0 + 0.5));
    return ms < 0 ? -n : n;
}

int32_t PerformanceContext::tempoAt (int64_t tick) const noexcept
{
    return std::max (1, timeline_.tempoAt (toTick32 (tick)));
}

double PerformanceContext::secondsOf (int64_t lengthTicks, int64_t startTick) const noexcept
{
    return static_cast<double> (lengthTicks) / std::max (ppq_, 1) * 60.0
         / tempoAt (startTick);
}

double PerformanceContext::intensityAt (int64_t tick) const noexcept
{
    if (intensities_.empty() || barMap_.starts.empty())
        return 0.5;
    const int32_t bar = tick <= 0 ? 0 : barAt (tick);
    if (static_cast<size_t> (bar) >= intensities_.size())
        return std::clamp (intensities_.back(), 0.0, 1.0);
    const double from = intensities_[static_cast<size_t> (bar)];
    const double to = static_cast<size_t> (bar) + 1 < intensities_.size() ? intensities_[static_cast<size_t> (bar) + 1] : from;
    const double elapsed = std::clamp (static_cast<double> (tick - barMap_.barStart (bar)) / barMap_.barLength (bar), 0.0, 1.0);
    return std::clamp (from + (to - from) * elapsed, 0.0, 1.0);
}

const Phrase* PerformanceContext::phraseAt (int64_t tick) const noexcept
{
    // Phrases follow each other in time without overlapping: only the last
    // one starting at or before the tick can hold it.
    const auto after = std::upper_bound (phrases_.begin(), phrases_.end(), tick,
                                         [] (int64_t t, const Phrase& p) { return t < p.start; });
    if (after == phrases_.begin())
        return nullptr;
    const auto& phrase = *std::prev (after);
    return tick >= phrase.start && tick < phrase.end ? &phrase : nullptr;
}

double PerformanceContext::phraseShape (int64_t tick) const noexcept
{
    const auto* phrase = phraseAt (tick);
    if (phrase == nullptr)
        return 0.0;
    if (tick <= phrase->peak)
        return 0.5 - 0.5 * std::cos (pi * static_cast<double> (tick - phrase->start)
                                     / static_cast<double> (std::max<int64_t> (phrase->peak - phrase->start, 1)));
    return 0.5 + 0.5 * std::cos (pi * static_cast<double> (tick - phrase->peak)
                                 / static_cast<double> (std::max<int64_t> (phrase->end - phrase->peak, 1)));
}

double PerformanceContext::levelAt (int64_t tick) const noexcept
{
    return std::clamp (0.16 * phraseShape (tick) + intensityAt (tick) - 0.06, 0.0, 1.0);
}

int32_t PerformanceContext::energyAt (int64_t tick) const noexcept
{
    if (barMap_.starts.empty() || tick < 0 || tick >= barMap_.totalTicks() || sectionEnergy_.empty())
        return 0;
    return sectionEnergy_[std::min (static_cast<size_t> (sectionAt (tick)), sectionEnergy_.size() - 1)];
}

int32_t PerformanceContext::roleAt (int32_t part, int64_t tick) const noexcept
{
    if (part >= 0 && static_cast<size_t> (part) < roles_.size() && ! roles_[static_cast<size_t> (part)].empty())
    {
        const auto& list = roles_[static_cast<size_t> (part)];
        return list[std::min (static_cast<size_t> (std::max (0, sectionAt (tick))), list.size() - 1)];
    }
    return (part == 11 || part == 16) ? 2 : 1;
}

bool PerformanceContext::nearSectionBoundary (int64_t tick) const noexcept
{
    const int64_t reach = std::max (1, barMap_.barLength (barAt (tick)) / 8);
    // Section ends ascend: the first end above tick - reach is the nearest candidate.
    const auto first = std::upper_bound (sectionEnds_.begin(), sectionEnds_.end(), tick - reach);
    return first != sectionEnds_.end() && *first < tick + reach;
}

bool PerformanceContext::nearBoundary (int64_t tick) const noexcept
{
    const int64_t reach = std::max (1, ppq_ / 4);
    const auto first = std::lower_bound (phrases_.begin(), phrases_.end(), tick - reach,
                                         [] (const Phrase& p, int64_t t) { return p.end < t; });
    const bool nearPhraseEnd = first != phrases_.end() && first->end <= tick + reach;
    return nearPhraseEnd || nearSectionBoundary (tick);
}
