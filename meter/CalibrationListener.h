#pragma once

#include "meter/CalibrationTracker.h"
#include "meter/KWeightingFilter.h"
#include "meter/ThirdOctaveAnalyser.h"

#include <array>
#include <cstdint>

/** Where the host's transport stands at the start of a block. */
struct HostTime
{
    double ppq = 0.0;      ///< position in beats
    double bpm = 120.0;
    bool playing = false;
};

/** The meter's measuring path: K-weighting on every block, and the
    calibration tracker judged over fixed windows of about 50 ms (whole
    samples, counted from the transport's start), never over host blocks, so
    the calibration comes out the same at any host block size. The band
    analyser runs only over windows that begin while the tracker measures.
    Audio thread, apart from prepare. */
class CalibrationListener
{
public:
    static constexpr int maxChannels = 8;

    /** [message thread, or audio thread while the host holds processing]
        Designs the filters and sizes every state for max(1, channelCount)
        channels (at most maxChannels). */
    void prepare (double sampleRate, int channelCount);

    /** [audio thread] Restarts the tracker (fixed index -1 = any part) and
        drops the window in progress. */
    void restart (int32_t fixedIndex, int32_t partCount) noexcept;

    /** [audio thread] Measures one block and advances the calibration;
        returns the block's K-weighted mean square (the sum over channels). */
    double processBlock (const float* const* channels, int channelCount, int n, HostTime time) noexcept;

    const CalibrationTracker& tracker() const noexcept { return calibration; }
    int windowLength() const noexcept { return window; }

private:
    void dropWindow() noexcept { filled = 0; }

    KWeightingFilter kWeighting;
    ThirdOctaveAnalyser analyser;
    CalibrationTracker calibration;
    double rate = 48000.0;
    int prepared = 1;
    int window = 2400;           ///< samples per judged window
    int filled = 0;              ///< samples in the window so far
    double windowSum = 0.0;      ///< K-weighted sum of squares of the window
    std::array<double, CalibrationTracker::numBands> bandSums {}; ///< band sums of squares of the window
    std::array<double, CalibrationTracker::numBands> blockBands {};
    bool windowHasBands = false;
    bool analyserArmed = false;
    double windowStartBeat = 0.0;
    // Beats are counted from an anchor, so every window's position follows
    // from whole samples whatever the blocks were.
    bool anchored = false;
    double anchorPpq = 0.0;
    double anchorBpm = 120.0;
    int64_t samplesSinceAnchor = 0;
};
