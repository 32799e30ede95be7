#include "core/BalanceCorrection.h"

#include "engine/Arithmetic.h"
#include "meterlink/EqResponse.h"
#include "meterlink/PartCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    /** Median; an even count takes the mean of the two middle values. */
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::stable_sort (values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    double frequencyOfNote (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    /** Level at a frequency, interpolated between the meter's third-octave
        bands (band 17 at 1000 Hz). */
    double levelAt (const std::vector<double>& bands, double frequency)
    {
        const double x = 3.0 * std::log2 (frequency / 1000.0) + 17.0;
        const double k = std::floor (x);
        if (k < 0.0)
            return bands[0];
        if (k >= 30.0)
            return bands[30];
        const auto i = static_cast<size_t> (k);
        return bands[i] + (x - k) * (bands[i + 1] - bands[i]);
    }

    bool isProfiledPart (int32_t part)
    {
        return (part >= 0 && part <= 7) || (part >= 11 && part <= 15) || (part >= 17 && part <= 20);
    }

    /** Rounded to the nearest 0.5 dB, halves away from zero. */
    double roundToHalfDb (double value) { return roundHalfAway (value * 2.0) / 2.0; }
}

std::vector<double> collectBalanceMeasurements (const std::vector<MedidorReading>& readings)
{
    std::vector<double> power (static_cast<size_t> (partCodeCount), 0.0);
    std::vector<int> count (static_cast<size_t> (partCodeCount), 0);
    for (const auto& r : readings)
    {
        // Readings are checked when read: a finite measured loudness <= 100.
        if (r.measuredCode < 0 || r.measuredCode >= partCodeCount || ! (r.measuredLufs > -200.0f))
            continue;
        power[static_cast<size_t> (r.measuredCode)] += std::pow (10.0, (r.measuredLufs + 0.691) / 10.0);
        count[static_cast<size_t> (r.measuredCode)] += 1;
    }
    std::vector<double> measured (static_cast<size_t> (partCodeCount), std::numeric_limits<double>::quiet_NaN());
    for (size_t code = 0; code < measured.size(); ++code)
        if (count[code] > 0)
            measured[code] = loudnessFromPower (power[code] / count[code]);
    return measured;
}

std::vector<std::vector<double>> collectBandLevels (const std::vector<MedidorReading>& readings)
{
    std::vector<std::vector<double>> bands (static_cast<size_t> (partCodeCount));
    for (const auto& r : readings)
        if (r.measuredCode >= 0 && r.measuredCode < partCodeCount && r.bandLevels.size() == 31
            && bands[static_cast<size_t> (r.measuredCode)].empty())
            bands[static_cast<size_t> (r.measuredCode)] = r.bandLevels;
    return bands;
}

namespace
{
    constexpr double gainLimitDb = 24.0;

    /** The corrections before the limit: towards each target, around the median. */
    std::vector<double> neededGainCorrections (const std::vector<double>& measured)
    {
        std::vector<double> differences;
        for (size_t i = 0; i < measured.size(); ++i)
            if (std::isfinite (measured[i]))
                differences.push_back (targetLevelOffset (static_cast<int32_t> (i)) - measured[i]);
        const double middle = median (differences);

        std::vector<double> corrections (measured.size(), 0.0);
        for (size_t i = 0; i < measured.size(); ++i)
            if (std::isfinite (measured[i]))
                corrections[i] = targetLevelOffset (static_cast<int32_t> (i)) - measured[i] - middle;
        return corrections;
    }
}

std::vector<double> computeGainCorrections (const std::vector<double>& measured)
{
    auto corrections = neededGainCorrections (measured);
    for (auto& c : corrections)
        c = std::clamp (c, -gainLimitDb, gainLimitDb);
    return corrections;
}

std::vector<double> gainCorrectionShortfalls (const std::vector<double>& measured)
{
    auto shortfalls = neededGainCorrections (measured);
    for (auto& c : shortfalls)
        c -= std::clamp (c, -gainLimitDb, gainLimitDb);
    return shortfalls;
}

std::vector<EqRow> computeEqCorrections (const std::vector<std::vector<double>>& bands,
                                         const std::vector<PartRange>& overrides)
{
    std::vector<EqRow> rows (static_cast<size_t> (partCodeCount));
    std::vector<std::array<double, 5>> profiles (rows.size());
    std::vector<bool> profiled (rows.size(), false);
    std::vector<double> fundamentals (rows.size(), 0.0);

    for (int32_t code = 0; code < partCodeCount; ++code)
    {
        const auto i = static_cast<size_t> (code);
        const int32_t part = code % partsPerTrackType;
        const auto [a, b] = partNoteRange (part, overrides);
        const int32_t low = std::min (a, b), high = std::max (a, b);
        if (part != melodyGuidePart && part < numOrchestralParts)
            rows[i].pasoAlto = std::max (20.0, 0.8 * frequencyOfNote (low));

        if (i < bands.size() && bands[i].size() == 31 && isProfiledPart (part))
        {
            const double f0 = frequencyOfNote (roundHalfAway (low + 0.45 * (high - low)));
            fundamentals[i] = f0;
            for (int h = 1; h <= 4; ++h)
                profiles[i][static_cast<size_t> (h)] = levelAt (bands[i], std::ldexp (f0, h)) - levelAt (bands[i], f0);
            profiled[i] = true;
        }
    }

    for (int32_t f = 0; f < partCodeCount; ++f)
    {
        const auto fi = static_cast<size_t> (f);
        if (! profiled[fi])
            continue;
        const auto group = partColourGroup (f % partsPerTrackType);
        std::vector<size_t> peers;
        for (int32_t j = 0; j < partCodeCount; ++j)
            if (profiled[static_cast<size_t> (j)] && j / partsPerTrackType == f / partsPerTrackType
                && partColourGroup (j % partsPerTrackType) == group)
                peers.push_back (static_cast<size_t> (j));
        if (peers.size() < 2)
            continue;

        double deviation[5] = {};
        for (int h = 1; h <= 4; ++h)
        {
            std::vector<double> values;
            for (auto j : peers)
                values.push_back (profiles[j][static_cast<size_t> (h)]);
            if (std::ldexp (fundamentals[fi], h) < 16000.0)
                deviation[h] = profiles[fi][static_cast<size_t> (h)] - median (values);
        }
        const double f0 = fundamentals[fi];
        rows[fi].cuerpoDb = roundToHalfDb (std::clamp (-0.5 * (deviation[1] + deviation[2]), -4.0, 4.0));
        rows[fi].brilloDb = roundToHalfDb (std::clamp (-0.5 * (deviation[3] + deviation[4]), -4.0, 4.0));
        rows[fi].cuerpoHz = std::clamp (3.0 * f0, 150.0, 3000.0);
        rows[fi].brilloHz = std::clamp (10.0 * f0, 2000.0, 12000.0);
    }
    return rows;
}

double equalisedLoudnessChange (const std::vector<double>& bands, const EqRow& row, double sampleRate)
{
    if (bands.size() != 31)
        return 0.0;
    const auto design = designCorrectionSections (row.pasoAlto, row.cuerpoHz, row.cuerpoDb, row.brilloHz, row.brilloDb, sampleRate);
    // Each band's response averaged over points spread across its third of
    // an octave: the high-pass falls steeply within one band.
    constexpr int pointsPerBand = 9;
    double plain = 0.0, equalised = 0.0;
    for (int k = 0; k < 31; ++k)
    {
        const double level = bands[static_cast<size_t> (k)];
        if (! std::isfinite (level) || level <= -199.0)
            continue;
        const double power = std::pow (10.0, level / 10.0);
        const double centre = 1000.0 * std::pow (2.0, (k - 17) / 3.0);
        double weighted = 0.0, weightedEq = 0.0;
        for (int p = 0; p < pointsPerBand; ++p)
        {
            const double f = centre * std::pow (2.0, ((p + 0.5) / pointsPerBand - 0.5) / 3.0);
            if (f >= 0.5 * sampleRate)
                continue;
            const double k2 = kWeightingPowerGain (f, sampleRate);
            weighted += k2;
            weightedEq += k2 * correctionPowerGain (design, f, sampleRate);
        }
        plain += power * weighted / pointsPerBand;
        equalised += power * weightedEq / pointsPerBand;
    }
    if (! (plain > 0.0) || ! (equalised > 0.0))
        return 0.0;
    return 10.0 * std::log10 (equalised / plain);
}
