#include "engine/OrchestrationScoring.h"

#include "engine/Arithmetic.h"
#include "engine/BarMap.h"
#include "engine/GuideOverlap.h"
#include "engine/Harmony.h"
#include "engine/TickResolution.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    // Registers: below E3 (52) is low, from E5 (76) up is high.
    constexpr int32_t lowRegisterEnd = 52;
    constexpr int32_t highRegisterStart = 76;
    // A guide note and an accompanying note at most this far apart mask each other.
    constexpr int32_t maskingSemitones = 2;

    double clamp01 (double v) noexcept { return std::clamp (v, 0.0, 1.0); }

    /** Parts in an index range that the list holds and that have notes. */
    template <typename Parts>
    int32_t playingPartsIn (const Parts& parts, size_t first, size_t last)
    {
        int32_t count = 0;
        for (size_t p = first; p <= last && p < parts.size(); ++p)
            if (! parts[p].empty())
                ++count;
        return count;
    }

    template <typename Parts>
    double familiesScore (const Parts& parts, int32_t style)
    {
        const double f1 = playingPartsIn (parts, 10, 14) / 5.0;   // piano and strings
        const double f2 = playingPartsIn (parts, 13, 14) * 0.5;   // violas and cellos
        const double f3 = playingPartsIn (parts, 0, 3) * 0.25;    // woodwinds
        double f4 = playingPartsIn (parts, 4, 6) / 3.0;           // horns, trumpets, trombones
        double f5 = playingPartsIn (parts, 7, 8) * 0.5;           // tuba and timpani
        // Outside the brass-led styles (Romantico Tardio, Cine Moderno, Epico
        // Trailer, Marcha, Scherzo) every brass part that plays costs.
        if (style != 2 && style != 4 && style != 8 && style != 9 && style != 11)
            f4 = 1.0 - 0.5 * f4;
        // In the fugue and the nocturne, tuba and timpani cost.
        if (style == 5 || style == 10)
            f5 = 1.0 - 0.4 * f5;
        return clamp01 (0.28 * f1 + 0.22 * f2 + 0.14 * f3 + 0.14 * f4 + 0.22 * f5);
    }

    template <typename Parts>
    double clarityScore (const Parts& parts, int64_t total)
    {
        const auto* guidePart = parts.size() > static_cast<size_t> (melodyGuidePart)
                                  ? &parts[static_cast<size_t> (melodyGuidePart)] : nullptr;
        const double g = guidePart != nullptr ? static_cast<double> (guidePart->size()) : 0.0;
        // The guide's share of all notes, best near 6 %.
        const double r = g / static_cast<double> (std::max<int64_t> (total, 1));
        const double c0 = clamp01 ((r > 0.015 ? 0.25 : 0.0) + 0.55 - 2.0 * std::max (0.18 - std::abs (r - 0.06), 0.0));
        if (guidePart == nullptr || guidePart->empty())
            return c0;
        const auto& guide = *guidePart;

        const GuideOverlap overlap (guide);
        int64_t overlapping = 0, masked = 0;
        for (size_t p = 0; p < parts.size(); ++p)
        {
            if (p == static_cast<size_t> (melodyGuidePart))
                continue;
            for (const auto& note : parts[p])
            {
                const int64_t first = overlap.firstSoundingWith (note);
                if (first < 0)
                    continue;
                ++overlapping;
                if (std::abs (static_cast<int64_t> (guide[static_cast<size_t> (first)].pitch) - note.pitch) <= maskingSemitones)
                    ++masked;
            }
        }
        return clamp01 (c0 * (1.0 - 0.65 * static_cast<double> (masked) / static_cast<double> (std::max<int64_t> (overlapping, 1))));
    }

    template <typename Parts>
    OrchestrationScores score (const Parts& parts, int32_t style, const Form& form, int32_t ppq, int32_t numerator, int32_t denominator)
    {
        OrchestrationScores s;
        if (parts.size() == 0 || form.sections.empty())
            return s;

        const auto bars = buildBarMap (form, ppq, numerator, denominator);
        const double B = std::max (bars.barCount(), 1);
        const double P = static_cast<double> (std::max<size_t> (parts.size(), 1));
        const int32_t longLength = readablePpq (ppq);

        std::vector<int64_t> sectionStartBars;
        int64_t runningBar = 0;
        for (const auto& section : form.sections)
        {
            sectionStartBars.push_back (runningBar);
            runningBar += std::max (section.bars, 1);
        }

        std::map<int32_t, int32_t> onsets;
        std::vector<int64_t> sectionNotes (form.sections.size(), 0);
        int64_t total = 0, longNotes = 0, usedParts = 0;
        bool low = false, middle = false, high = false;
        for (const auto& part : parts)
        {
            if (! part.empty())
                ++usedParts;
            for (const auto& note : part)
            {
                ++total;
                ++onsets[note.start];
                if (note.length >= longLength)
                    ++longNotes;
                if (note.pitch < lowRegisterEnd)
                    low = true;
                else if (note.pitch >= highRegisterStart)
                    high = true;
                else
                    middle = true;
                const int64_t bar = bars.barIndexAt (note.start);
                const auto after = std::upper_bound (sectionStartBars.begin(), sectionStartBars.end(), bar);
                ++sectionNotes[static_cast<size_t> (after - sectionStartBars.begin() - 1)];
            }
        }

        int32_t maxOnset = 0;
        for (const auto& [tick, count] : onsets)
            maxOnset = std::max (maxOnset, count);

        // Style targets: notes per bar and notes per part and bar.
        const double perBarTarget = style == 10 ? 12.7 : (style == 8 ? 37.0 : 22.1);
        const double perPartTarget = style == 10 ? 0.45 : (style == 8 ? 1.05 : 0.75);
        const double t = static_cast<double> (total);

        s.polyphony = clamp01 (1.0 - std::abs (t / B - perBarTarget) / 18.0
                               - 0.01 * std::max (maxOnset - perBarTarget - 12.0, 0.0));
        s.density = clamp01 (1.0 - std::abs (t / (P * B) - perPartTarget));
        const int registers = (low ? 1 : 0) + (middle ? 1 : 0) + (high ? 1 : 0);
        s.registerBalance = 0.25 * registers + (registers == 3 ? 0.25 : 0.0);
        s.coverage = clamp01 (static_cast<double> (usedParts) / P);
        s.families = familiesScore (parts, style);
        s.clarity = clarityScore (parts, total);

        const double distinct = countDistinctNoteLengths (parts);
        s.articulation = clamp01 (0.65 * static_cast<double> (longNotes) / static_cast<double> (std::max<int64_t> (total, 1))
                                  + 0.35 * (1.0 - std::min (distinct / 12.0, 1.0)));

        const size_t sections = form.sections.size();
        if (sections >= 2)
        {
            double change = 0.0, previous = 0.0;
            for (size_t i = 0; i < sections; ++i)
            {
                const double d = static_cast<double> (sectionNotes[i]) / std::max (form.sections[i].bars, 1);
                if (i > 0)
                    change += std::min (std::abs (d - previous), 1.0);
                previous = d;
            }
            s.development = clamp01 (0.35 + 0.65 * change / static_cast<double> (sections - 1));
        }
        else
        {
            s.development = 0.5;
        }

        s.overall = 0.14 * s.density + 0.22 * s.clarity + 0.13 * s.registerBalance + 0.12 * s.coverage
                  + 0.08 * s.articulation + 0.1 * s.development + 0.11 * s.polyphony + 0.1 * s.families;
        return s;
    }

    template <typename Parts>
    std::vector<PartStats> partStats (const Parts& parts, const std::vector<PartInfo>& table)
    {
        std::vector<PartStats> result;
        result.reserve (parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            PartStats st;
            if (i < table.size())
            {
                st.rangeLow = table[i].lowestNote;
                st.rangeHigh = table[i].highestNote;
            }
            for (const auto& note : parts[i])
            {
                ++st.noteCount;
                st.lowestPitch = std::min (st.lowestPitch, note.pitch);
                st.highestPitch = std::max (st.highestPitch, note.pitch);
                st.lowestVelocity = std::min (st.lowestVelocity, note.velocity);
                st.highestVelocity = std::max (st.highestVelocity, note.velocity);
            }
            if (st.noteCount > 0)
            {
                st.empty = false;
                st.outOfRange = st.lowestPitch < st.rangeLow || st.highestPitch > st.rangeHigh;
                st.narrowRegister = static_cast<int64_t> (st.highestPitch) - st.lowestPitch < 13;
                st.flatDynamics = static_cast<int64_t> (st.highestVelocity) - st.lowestVelocity < 9;
            }
            result.push_back (st);
        }
        return result;
    }
}

OrchestrationScores scoreOrchestration (const std::vector<std::vector<ScoreNote>>& parts, int32_t style, const Form& form,
                                        int32_t ppq, int32_t numerator, int32_t denominator)
{
    return score (parts, style, form, ppq, numerator, denominator);
}

OrchestrationScores scoreOrchestration (const PartNoteLists& parts, int32_t style, const Form& form,
                                        int32_t ppq, int32_t numerator, int32_t denominator)
{
    return score (parts, style, form, ppq, numerator, denominator);
}

juce::String scoreBar (double value)
{
    const double x = std::isnan (value) ? 0.0 : clamp01 (value);
    const int32_t marks = roundHalfAway (20.0 * x);
    return juce::String::repeatedString ("#", marks) + juce::String::repeatedString (".", 20 - marks)
         + "  " + juce::String (roundHalfAway (100.0 * x)) + "%";
}

std::vector<PartStats> computePartStats (const std::vector<std::vector<ScoreNote>>& parts, const std::vector<PartInfo>& table)
{
    return partStats (parts, table);
}

std::vector<PartStats> computePartStats (const PartNoteLists& parts, const std::vector<PartInfo>& table)
{
    return partStats (parts, table);
}
