#include "meter/CalibrationTracker.h"

#include "engine/Arithmetic.h"
#include "meterlink/CalibrationTiming.h"
#include "meterlink/PartCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

CalibrationTracker::CalibrationTracker() : loudness (std::numeric_limits<double>::quiet_NaN()) {}

void CalibrationTracker::reset (int32_t newFixedIndex, int32_t newPartCount) noexcept
{
    fixedIndex = newFixedIndex;
    partCount = std::max (1, newPartCount);
    restartInPlace();
}

void CalibrationTracker::restartInPlace() noexcept
{
    currentState = calibrationWaitingForSync;
    candidate = -1;
    beyondLayout = false;
    watchingBeyondLayout = false;
    partCount = std::max (1, partCount);
    syncPeak = -200.0;
    floor = 0.0;
    energySum = 0.0;
    sampleCount = 0;
}

void CalibrationTracker::process (double start, double end, double meanSquare, int64_t n, bool playing,
                                  const std::array<double, numBands>* bands) noexcept
{
    const bool jumped = lastBlockEnd >= 0.0
                     && std::abs (start - lastBlockEnd) > calibrationJumpToleranceBeats;
    if (! playing || jumped)
    {
        if (currentState != calibrationWaitingForSync)
            restartInPlace();
        if (! playing)
        {
            lastBlockEnd = -1.0;
            return;
        }
    }
    lastBlockEnd = end;

    const double L = loudnessFromMeanSquare (std::isfinite (meanSquare) ? meanSquare : 0.0);

    switch (currentState)
    {
        case calibrationWaitingForSync:
            if (L > -60.0)
            {
                syncTime = start;
                syncPeak = L;
                currentState = calibrationSyncHeard;
            }
            break;

        case calibrationSyncHeard:
            syncPeak = std::max (syncPeak, L);
            if (start > syncTime + calibrationSyncWindowBeats)
            {
                if (L > syncPeak - 3.0)
                {
                    currentState = calibrationNotCalibration; // the sound did not fall after the hit
                }
                else
                {
                    currentState = calibrationWaitingForNote;
                    floor = L;
                }
            }
            break;

        case calibrationWaitingForNote:
        {
            floor = std::min (floor, L);
            bool followedOther = false;
            // On a group bus the sync hit is the sum of every part on it, so
            // a part chosen by the user is not held to "within 18 dB of the
            // sync": it is told apart by its place on the grid instead.
            const bool pinned = fixedIndex >= 0;
            if (L > floor + 12.0 && (pinned || L > syncPeak - 18.0))
            {
                const double m = (start - syncTime) / calibrationBeatsPerSlot;
                const int32_t k = roundHalfAway (m);
                const bool onGrid = std::abs (m - k) * calibrationBeatsPerSlot < calibrationGridToleranceBeats;
                if (pinned && ! (onGrid && k - 1 == fixedIndex))
                {
                    // Another part on the bus: its note, or the second, third
                    // and fourth hits of a drum's slot, which fall between the
                    // 6-beat grid lines.
                    floor = L;
                    followedOther = true;
                }
                else if (! onGrid || k - 1 < 0 || k - 1 >= partCount)
                {
                    currentState = calibrationNotCalibration;
                    // On the grid past the tracks the header announces, but
                    // within a file with short and layer tracks: a calibration
                    // written in another session, whose layout this meter was
                    // not told.
                    beyondLayout = onGrid && k - 1 >= partCount && k - 1 < maxCalibrationNotes;
                }
                else
                {
                    noteOnset = start;
                    candidate = k - 1;
                    energySum = 0.0;
                    sampleCount = 0;
                    bandSums.fill (0.0);
                    bandSampleCount = 0;
                    currentState = calibrationMeasuring;
                }
            }
            if (currentState == calibrationWaitingForNote && ! followedOther
                && start > syncTime + calibrationBeatsPerSlot * static_cast<double> (partCount) + calibrationTimeoutBeats)
            {
                currentState = calibrationNotCalibration; // the calibration is over without this track's note
                watchingBeyondLayout = ! pinned;
            }
            break;
        }

        case calibrationMeasuring:
            if (start >= noteOnset + calibrationMeasureFromBeats
                && end <= noteOnset + calibrationMeasureToBeats + calibrationMeasureSlackBeats)
            {
                sampleCount += n;
                energySum += static_cast<double> (n) * (std::isfinite (meanSquare) ? meanSquare : 0.0);
                if (bands != nullptr)
                {
                    for (int i = 0; i < numBands; ++i)
                        bandSums[static_cast<size_t> (i)] += static_cast<double> (n) * (*bands)[static_cast<size_t> (i)];
                    bandSampleCount += n;
                }
            }
            if (start >= noteOnset + calibrationMeasureToBeats)
            {
                if (sampleCount > 0)
                {
                    loudness = loudnessFromMeanSquare (energySum / static_cast<double> (sampleCount));
                    measured = candidate;
                    levelCount = 0;
                    if (bandSampleCount > 0)
                    {
                        for (int i = 0; i < numBands; ++i)
                            levels[static_cast<size_t> (i)] = 10.0 * std::log10 (std::max (
                                bandSums[static_cast<size_t> (i)] / static_cast<double> (bandSampleCount), 1e-20));
                        levelCount = numBands;
                    }
                }
                currentState = calibrationMeasured;
            }
            break;

        case calibrationNotCalibration:
            // Over without this track's note: if it still comes on the grid,
            // within a file of short and layer tracks, the file has tracks
            // the header does not announce. The state stays.
            if (watchingBeyondLayout)
            {
                floor = std::min (floor, L);
                if (L > floor + 12.0 && L > syncPeak - 18.0)
                {
                    const double m = (start - syncTime) / calibrationBeatsPerSlot;
                    const int32_t k = roundHalfAway (m);
                    beyondLayout = std::abs (m - k) * calibrationBeatsPerSlot < calibrationGridToleranceBeats
                                   && k - 1 >= partCount && k - 1 < maxCalibrationNotes;
                    watchingBeyondLayout = false;
                }
            }
            break;

        default:
            break; // measured: until a restart
    }
}
