// The calibration listener: the tracker's state machine over a stream of
// windows, and the same result whatever the host's block size.

#include "meter/CalibrationListener.h"
#include "meterlink/PartCodes.h"
#include "tests/meter/MeterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace meter_test;

namespace
{
    double powerOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

    /** Feeds windows of 0.1 beat (2400 samples at 48 kHz, 120 bpm) from
        `from` to `to` beats with the loudness the function gives at each
        window start. */
    void feed (CalibrationTracker& t, double from, double to, const std::function<double (double)>& lufsAt,
               bool withBands = false)
    {
        std::array<double, 31> bands {};
        // Window starts from whole tenths, so the beats carry no sum of rounding errors.
        for (auto i = std::lround (from * 10.0); i < std::lround (to * 10.0); ++i)
        {
            const double b = static_cast<double> (i) / 10.0;
            bands.fill (powerOf (lufsAt (b)) / 31.0);
            t.process (b, static_cast<double> (i + 1) / 10.0, powerOf (lufsAt (b)), 2400, true,
                       withBands && t.state() == calibrationMeasuring ? &bands : nullptr);
        }
    }

    /** The calibration heard by the meter of index k: the sync hit at beat 0
        for half a beat at -20, its note from 6 (k + 1) + delay for 4 beats at
        -25, silence (-100) elsewhere. */
    std::function<double (double)> calibrationOf (int k, double delay = 0.0)
    {
        return [k, delay] (double b) {
            const double onset = 6.0 * (k + 1) + delay;
            if (b < 0.5)
                return -20.0;
            if (b >= onset && b < onset + 4.0)
                return -25.0;
            return -100.0;
        };
    }
}

TEST (CalibrationTracker, ACleanRunMeasuresItsNoteOverTheMiddleBeats)
{
    CalibrationTracker t;
    t.reset (-1, 36);
    // Inside the measuring window the note's level changes half way: the
    // result is the loudness of the mean power of the window's samples.
    feed (t, 0.0, 40.0, [] (double b) {
        if (b < 0.5) return -20.0;
        if (b >= 24.0 && b < 26.45) return -24.0;
        if (b >= 26.45 && b < 28.0) return -30.0;
        return -100.0;
    }, true);
    EXPECT_EQ (t.state(), calibrationMeasured);
    EXPECT_EQ (t.measuredIndex(), 3);
    // Windows from 25.5 to 27.5 (3.5 + 0.1 slack lets 27.5..27.6 in as well).
    const double expected = loudnessFromPower ((10 * powerOf (-24.0) + 11 * powerOf (-30.0)) / 21.0);
    EXPECT_NEAR (t.measuredLoudness(), expected, 1e-9);
    ASSERT_EQ (t.bandLevelCount(), 31);
    EXPECT_NEAR (t.bandLevels()[0], 10.0 * std::log10 (((10 * powerOf (-24.0) + 11 * powerOf (-30.0)) / 21.0) / 31.0), 1e-9);
}

TEST (CalibrationTracker, StreamTable)
{
    struct Case
    {
        const char* name;
        int32_t fixedIndex;
        std::function<double (double)> level;
        double until;
        int32_t state;
        int32_t measuredIndex;
    };
    const Case cases[] = {
        { "loud for 4 beats is no calibration", -1, [] (double) { return -20.0; }, 10.0, calibrationNotCalibration, -1 },
        { "note 7.4 beats after the sync: index 0", -1, [] (double b) { return b < 0.5 ? -20.0 : b >= 7.4 && b < 11.4 ? -25.0 : -100.0; },
          14.0, calibrationMeasured, 0 },
        { "note 7.6 beats after the sync: off the grid", -1, [] (double b) { return b < 0.5 ? -20.0 : b >= 7.6 && b < 11.6 ? -25.0 : -100.0; },
          14.0, calibrationNotCalibration, -1 },
        { "fixed index 3 lets the earlier notes pass", 3, [] (double b) {
              if (b < 0.5) return -20.0;
              for (int k = 0; k < 4; ++k)
                  if (b >= 6.0 * (k + 1) && b < 6.0 * (k + 1) + 4.0) return -25.0;
              return -100.0; }, 30.0, calibrationMeasured, 3 },
        { "a rise quieter than 18 dB under the sync is not a note", -1,
          [] (double b) { return b < 0.5 ? -20.0 : b >= 6.0 && b < 10.0 ? -40.0 : -100.0; }, 12.0, calibrationWaitingForNote, -1 },
    };
    for (const auto& c : cases)
    {
        CalibrationTracker t;
        t.reset (c.fixedIndex, 36);
        feed (t, 0.0, c.until, c.level);
        EXPECT_EQ (t.state(), c.state) << c.name;
        EXPECT_EQ (t.measuredIndex(), c.measuredIndex) << c.name;
    }
}

TEST (CalibrationTracker, TimesOutAfterTheLastSlot)
{
    CalibrationTracker t;
    t.reset (-1, 36);
    const auto syncOnly = [] (double b) { return b < 0.5 ? -20.0 : -100.0; };
    feed (t, 0.0, 228.1, syncOnly);
    EXPECT_EQ (t.state(), calibrationWaitingForNote); // last window started at 228.0
    feed (t, 228.1, 228.2, syncOnly);
    EXPECT_EQ (t.state(), calibrationNotCalibration);
}

TEST (CalibrationTracker, JumpsOfMoreThanAQuarterBeatRestart)
{
    struct Case { double jump; bool restarts; };
    for (const auto& c : { Case { -0.25, false }, Case { -0.26, true }, Case { 0.26, true }, Case { 0.25, false } })
    {
        CalibrationTracker t;
        t.reset (-1, 36);
        feed (t, 0.0, 10.0, calibrationOf (5));
        ASSERT_EQ (t.state(), calibrationWaitingForNote);
        // The next window starts `jump` beats away from the last one's end.
        t.process (10.0 + c.jump, 10.1 + c.jump, powerOf (-100.0), 2400, true, nullptr);
        EXPECT_EQ (t.state() == calibrationWaitingForSync, c.restarts) << c.jump;
    }

    // Stopping while measuring keeps the previous result.
    CalibrationTracker t;
    t.reset (-1, 36);
    feed (t, 0.0, 12.0, calibrationOf (0));
    ASSERT_EQ (t.state(), calibrationMeasured);
    const double first = t.measuredLoudness();
    t.reset (-1, 36);
    feed (t, 0.0, 14.0, calibrationOf (1));
    ASSERT_EQ (t.state(), calibrationMeasuring);
    t.process (14.0, 14.0, 0.0, 0, false, nullptr);
    EXPECT_EQ (t.state(), calibrationWaitingForSync);
    EXPECT_EQ (t.measuredLoudness(), first);
    EXPECT_EQ (t.measuredIndex(), 0);
}

TEST (CalibrationListener, GivesTheSameResultAtEveryBlockSize)
{
    // A sine burst of 0.25 s at beat 0, then index 2's note at beat 18 for 4
    // beats, at 48 kHz and 120 bpm; the transport starts at sample 0.
    constexpr double fs = 48000.0;
    const auto total = static_cast<int64_t> (24.0 * 0.5 * fs);
    std::vector<float> left (static_cast<size_t> (total), 0.0f), right (left);
    const auto hit = sine (300.0, fs, static_cast<int64_t> (0.25 * fs), 0.5);
    std::copy (hit.begin(), hit.end(), left.begin());
    const auto noteStart = static_cast<int64_t> (18 * 0.5 * fs);
    const auto note = sine (523.25, fs, static_cast<int64_t> (4 * 0.5 * fs), 0.3);
    std::copy (note.begin(), note.end(), left.begin() + noteStart);
    std::copy (note.begin(), note.end(), right.begin() + noteStart);

    struct Result { int32_t state, index; double loudness; std::array<double, 31> bands; };
    std::vector<Result> results;
    for (const int blockSize : { 32, 480, 4096 })
    {
        CalibrationListener listener;
        listener.prepare (fs, 2);
        listener.restart (-1, 36);
        for (int64_t at = 0; at < total; at += blockSize)
        {
            const int n = static_cast<int> (std::min<int64_t> (blockSize, total - at));
            const float* channels[] = { left.data() + at, right.data() + at };
            listener.processBlock (channels, 2, n, { static_cast<double> (at) / fs * 2.0, 120.0, true });
        }
        const auto& t = listener.tracker();
        results.push_back ({ t.state(), t.measuredIndex(), t.measuredLoudness(), t.bandLevels() });
    }
    EXPECT_EQ (results[0].state, calibrationMeasured);
    EXPECT_EQ (results[0].index, 2);
    EXPECT_NEAR (results[0].loudness, loudnessFromPower (2 * 0.045), 0.5); // two channels of a 0.3 sine, K-weighted near 500 Hz
    for (const auto& r : results)
    {
        EXPECT_EQ (r.state, results[0].state);
        EXPECT_EQ (r.index, results[0].index);
        EXPECT_NEAR (r.loudness, results[0].loudness, 1e-9);
        for (size_t b = 0; b < 31; ++b)
            EXPECT_NEAR (r.bands[b], results[0].bands[b], 1e-9) << b;
    }
}
