#pragma once

#include "meterlink/MedidorBlock.h"

#include <array>
#include <cstdint>
#include <vector>

/** What the calibration listener is doing; the value travels through the
    meter's slot to the main plug-in. */
enum CalibrationState : int32_t
{
    calibrationWaitingForSync = 0,
    calibrationSyncHeard = 1,       ///< inside the 4-beat sync window
    calibrationWaitingForNote = 2,
    calibrationMeasuring = 3,
    calibrationMeasured = 4,
    calibrationNotCalibration = 5   ///< what plays is not the calibration file
};

/** Recognises from the timing of the loud events on one track which note of
    the calibration file it hears, and measures it. Works in beats of the
    host's timeline. It is fed fixed-length windows of audio (about 50 ms; see
    CalibrationListener), not host blocks, so the result does not depend on
    the host's block size. Audio thread only; no allocation after construction. */
class CalibrationTracker
{
public:
    static constexpr int numBands = medidorBandCount;

    CalibrationTracker();

    /** Restart with a fixed calibration index (-1 = accept any) and the number
        of notes of the calibration. The last result stays. */
    void reset (int32_t fixedIndex, int32_t partCount) noexcept;

    /** One window: its start and end in beats, its K-weighted mean square (sum
        over channels), its sample count, whether the transport plays, and the
        31 band mean squares while measuring (else null). The transport
        stopping or jumping by more than a quarter beat, back or forward,
        restarts. */
    void process (double start, double end, double meanSquare, int64_t n, bool playing,
                  const std::array<double, numBands>* bands) noexcept;

    int32_t state() const noexcept { return currentState; }
    int32_t candidateIndex() const noexcept { return candidate; }
    int32_t measuredIndex() const noexcept { return measured; }
    /** NaN before the first measurement. */
    double measuredLoudness() const noexcept { return loudness; }
    /** 31 levels in dB, or none (bandLevelCount 0) when the measurement had no bands. */
    const std::array<double, numBands>& bandLevels() const noexcept { return levels; }
    int bandLevelCount() const noexcept { return levelCount; }
    /** In state 5 because this track's note came on the grid after the last
        note the part count allows, yet within a file of short and layer
        tracks: a calibration whose layout the meter does not know. */
    bool heardBeyondLayout() const noexcept { return beyondLayout; }

    /** The most notes a calibration holds: long, short and layer tracks. */
    static constexpr int32_t maxCalibrationNotes = 108;

private:
    void restartInPlace() noexcept;

    int32_t currentState = calibrationWaitingForSync;
    int32_t fixedIndex = -1;
    int32_t partCount = 108;
    int32_t candidate = -1;
    int32_t measured = -1;
    bool beyondLayout = false;
    bool watchingBeyondLayout = false;
    double syncTime = 0.0;
    double noteOnset = 0.0;
    double syncPeak = -200.0;
    double lastBlockEnd = -1.0;
    double floor = 0.0;
    double energySum = 0.0;
    int64_t sampleCount = 0;
    std::array<double, numBands> bandSums {};
    int64_t bandSampleCount = 0;
    double loudness;
    std::array<double, numBands> levels {};
    int levelCount = 0;
};
