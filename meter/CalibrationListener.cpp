/*
 * Passes loudness sums from kWeighting to the calibration in fixed-length windows stamped with
 * beat positions while the host plays. While the host is stopped, each whole block goes as one
 * measurement. Beats come from a counted-sample anchor that follows tempo changes and restarts
 * after a jump. prepare must come before processBlock.
 */
#include "meter/CalibrationListener.h"

#include "meterlink/CalibrationTiming.h"

#include <algorithm>
#include <cmath>

void CalibrationListener::prepare (double sampleRate, int channelCount)
{
    // A non-positive rate falls back to 48000 Hz, so the window length and the beat arithmetic
    // stay finite.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    prepared = std::clamp (channelCount, 1, maxChannels);
    kWeighting.prepare (rate, prepared);
    analyser.prepare (rate, prepared);
    // The window is at least one sample; for example, a 0.4 s window at 48000 Hz gives 19200
    // samples.
    window = std::max (1, static_cast<int> (std::lround (calibrationJudgeWindowSeconds * rate)));
    dropWindow();
    anchored = false;
    analyserArmed = false;
}

void CalibrationListener::restart (int32_t fixedIndex, int32_t partCount) noexcept
{
    calibration.reset (fixedIndex, partCount);
    dropWindow();
    anchored = false;
}

double CalibrationListener::processBlock (const float* const* channels, int channelCount, int n, HostTime time) noexcept
{
    if (n < 1)
        return 0.0;
    const int c = std::clamp (channelCount, 0, prepared);
    const double bpm = std::isfinite (time.bpm) && time.bpm > 0.0 ? time.bpm : 120.0;
    const double ppq = std::isfinite (time.ppq) ? time.ppq : 0.0;

    if (! time.playing)
    {
        const double meanSquare = kWeighting.blockMeanSquare (channels, c, n);
        calibration.process (ppq, ppq, meanSquare, n, false, nullptr);
        dropWindow();
        anchored = false;
        analyserArmed = false;
        return meanSquare;
    }

    // Where the counted samples say the transport should be; a host position
    // further away than the jump tolerance is a jump: the window that
    // straddles it is dropped and counting starts again there.
    if (anchored)
    {
        // At 120 bpm and 48000 Hz, 24000 samples after an anchor at beat 8, the host should report
        // beat 9.
        const double expected = anchorPpq + static_cast<double> (samplesSinceAnchor) * anchorBpm / 60.0 / rate;
        if (std::abs (ppq - expected) > calibrationJumpToleranceBeats)
        {
            dropWindow();
            anchored = false;
        }
        else if (bpm != anchorBpm)
        {
            // A tempo change re-anchors at the counted position, so counting continues from where
            // the old tempo left it.
            anchorPpq = expected;
            anchorBpm = bpm;
            samplesSinceAnchor = 0;
        }
    }
    if (! anchored)
    {
        anchored = true;
        anchorPpq = ppq;
        anchorBpm = bpm;
        samplesSinceAnchor = 0;
    }
    const double beatsPerSample = anchorBpm / 60.0 / rate;

    std::array<const float*, maxChannels> at {};
    double blockSum = 0.0;
    // filled survives between calls, so a window can span several host blocks. Each chunk stops at
    // the block end or the window end, whichever comes first.
    for (int offset = 0; offset < n;)
    {
        if (filled == 0)
        {
            windowStartBeat = anchorPpq + static_cast<double> (samplesSinceAnchor) * beatsPerSample;
            windowSum = 0.0;
            bandSums.fill (0.0);
            windowHasBands = calibration.state() == calibrationMeasuring;
            // The analyser's states are cleared only when band analysis switches on, so it carries
            // no history from audio that came before.
            if (windowHasBands && ! analyserArmed)
                analyser.clearStates();
            analyserArmed = windowHasBands;
        }
        const int chunk = std::min (n - offset, window - filled);
        for (int ch = 0; ch < c; ++ch)
            at[static_cast<size_t> (ch)] = channels[ch] == nullptr ? nullptr : channels[ch] + offset;

        const double sum = kWeighting.blockSumOfSquares (at.data(), c, chunk);
        blockSum += sum;
        windowSum += sum;
        if (windowHasBands)
        {
            analyser.process (at.data(), c, chunk, blockBands);
            for (size_t b = 0; b < bandSums.size(); ++b)
                bandSums[b] += blockBands[b] * chunk;
        }
        filled += chunk;
        offset += chunk;
        samplesSinceAnchor += chunk;

        if (filled == window)
        {
            const double windowEndBeat = anchorPpq + static_cast<double> (samplesSinceAnchor) * beatsPerSample;
            for (size_t b = 0; b < bandSums.size(); ++b)
                blockBands[b] = bandSums[b] / window;
            calibration.process (windowStartBeat, windowEndBeat, windowSum / window, window, true,
                                 windowHasBands ? &blockBands : nullptr);
            filled = 0;
        }
    }
    return blockSum / n;
}
