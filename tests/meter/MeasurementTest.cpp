// Loudness and band measurement: the K-weighting against libebur128, the
// band analyser's centres and muted bands, and recovery after broken input.

#include "meter/KWeightingFilter.h"
#include "meter/ThirdOctaveAnalyser.h"
#include "meterlink/PartCodes.h"
#include "tests/meter/MeterTestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <limits>

using namespace meter_test;

// The shelf and high-pass coefficients at 48 kHz are checked to 1e-8 against the tabulated values.
// The high-pass numerator is compared exactly because it does not depend on the rate.
TEST (KWeighting, GivesTheTabulatedCoefficientsAt48k)
{
    KWeightingFilter k;
    k.prepare (48000.0, 2);
    EXPECT_NEAR (k.shelf().b0, 1.53512486, 1e-8);
    EXPECT_NEAR (k.shelf().b1, -2.69169619, 1e-8);
    EXPECT_NEAR (k.shelf().b2, 1.19839281, 1e-8);
    EXPECT_NEAR (k.shelf().a1, -1.69065929, 1e-8);
    EXPECT_NEAR (k.shelf().a2, 0.73248077, 1e-8);
    EXPECT_NEAR (k.highPass().a1, -1.99004745, 1e-8);
    EXPECT_NEAR (k.highPass().a2, 0.99007225, 1e-8);
    EXPECT_EQ (k.highPass().b0, 1.0);
    EXPECT_EQ (k.highPass().b1, -2.0);
}

// Every combination of rate, channel count and signal is checked (f = 0 means noise). libebur128
// in momentary mode gets the whole 2 s, and its momentary value covers the last 400 ms. Our filter
// first runs the leading samples to settle its state, then measures the same last 400 ms. At 44100
// Hz: window = 17640 and lead = 88200 − 17640 = 70560.
TEST (KWeighting, MomentaryLoudnessMatchesLibebur128)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
            for (const double f : { 0.0, 20.0, 60.0, 997.0, 5000.0, 12000.0, 20000.0 }) // 0 = noise
            {
                SCOPED_TRACE (juce::String (fs) + " Hz, " + juce::String (channels) + " ch, signal " + juce::String (f));
                const auto n = static_cast<int64_t> (2.0 * fs);
                std::vector<std::vector<float>> signal;
                for (int ch = 0; ch < channels; ++ch)
                    signal.push_back (f == 0.0 ? noise (n, 0.5, 11 + ch) : sine (f, fs, n, ch == 0 ? 0.5 : 0.25));

                ebur128_state* reference = ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (fs), EBUR128_MODE_M);
                ASSERT_NE (reference, nullptr);
                // libebur128 takes frames interleaved channel by channel.
                std::vector<float> interleaved (static_cast<size_t> (n * channels));
                for (int64_t i = 0; i < n; ++i)
                    for (int ch = 0; ch < channels; ++ch)
                        interleaved[static_cast<size_t> (i * channels + ch)] = signal[static_cast<size_t> (ch)][static_cast<size_t> (i)];
                ASSERT_EQ (ebur128_add_frames_float (reference, interleaved.data(), static_cast<size_t> (n)), EBUR128_SUCCESS);
                double expected = 0.0;
                ASSERT_EQ (ebur128_loudness_momentary (reference, &expected), EBUR128_SUCCESS);
                ebur128_destroy (&reference);

                // The same audio; the mean square of its last 400 ms.
                KWeightingFilter k;
                k.prepare (fs, channels);
                const auto window = static_cast<int> (std::lround (0.4 * fs));
                const auto lead = static_cast<int> (n - window);
                std::vector<const float*> at;
                for (auto& s : signal)
                    at.push_back (s.data());
                // The result is discarded; this call only brings the filter state up to the
                // window.
                k.blockMeanSquare (at.data(), channels, lead);
                // Moves each channel pointer past the lead, to the start of the measured window.
                for (auto& p : at)
                    p += lead;
                const double measured = loudnessFromMeanSquare (k.blockMeanSquare (at.data(), channels, window));
                EXPECT_NEAR (measured, expected, 0.01);
            }
}

// A full-scale sine has mean square 0.5, 3 dB under 1.
TEST (KWeighting, FullScaleSineAndEmptyBlocks)
{
    KWeightingFilter k;
    k.prepare (48000.0, 2);
    const auto s = sine (1000.0, 48000.0, 96000);
    const float* one[] = { s.data() };
    const float* two[] = { s.data(), s.data() };
    k.blockMeanSquare (two, 2, 48000);
    // The first call settles the filter. The second returns the sum over both channels, so halving
    // it gives one channel's reading, about −3.
    EXPECT_NEAR (loudnessFromMeanSquare (k.blockMeanSquare (two, 2, 48000) / 2.0), -3.0, 0.05);
    // Preparing again clears the state. Then only channel one is settled, and two channels are
    // measured: two channels at −3 sum to about 0.
    k.prepare (48000.0, 2);
    const float* later[] = { s.data() + 48000, s.data() + 48000 };
    k.blockMeanSquare (one, 1, 48000);
    EXPECT_NEAR (loudnessFromMeanSquare (k.blockMeanSquare (later, 2, 48000)), 0.0, 0.05);
    // Zero samples, and also zero channels, give exactly 0.
    EXPECT_EQ (k.blockMeanSquare (two, 2, 0), 0.0);
    EXPECT_EQ (k.blockMeanSquare (two, 0, 100), 0.0);

    // More channels than prepared: only the prepared ones, and no growth.
    KWeightingFilter mono, reference;
    mono.prepare (48000.0, 1);
    reference.prepare (48000.0, 1);
    EXPECT_EQ (mono.blockMeanSquare (two, 2, 4800), reference.blockMeanSquare (one, 1, 4800));
    EXPECT_EQ (mono.preparedChannels(), 1);
}

// A NaN, an infinity and a sample whose float square overflows are placed in one block. That block
// must still give a finite value. Afterwards, the filter must read a sine within 0.01 of a filter
// that never saw them, so the bad state is not carried forward.
TEST (KWeighting, ANaNBurstDoesNotSilenceTheMeter)
{
    KWeightingFilter broken, clean;
    broken.prepare (48000.0, 1);
    clean.prepare (48000.0, 1);
    auto burst = noise (4800, 0.5, 3);
    burst[10] = std::numeric_limits<float>::quiet_NaN();
    burst[11] = std::numeric_limits<float>::infinity();
    burst[12] = 3.0e38f; // finite, but its square is not
    const float* b[] = { burst.data() };
    EXPECT_TRUE (std::isfinite (broken.blockMeanSquare (b, 1, 4800)));

    const auto s = sine (440.0, 48000.0, 48000, 0.5);
    const float* c[] = { s.data() };
    // Both filters see the same first half second before the compared tail.
    broken.blockMeanSquare (c, 1, 24000);
    clean.blockMeanSquare (c, 1, 24000);
    const float* tail[] = { s.data() + 24000 };
    EXPECT_NEAR (loudnessFromMeanSquare (broken.blockMeanSquare (tail, 1, 24000)),
                 loudnessFromMeanSquare (clean.blockMeanSquare (tail, 1, 24000)), 0.01);
}

TEST (ThirdOctaveBands, ASineAtEachCentreReadsMinus3dBInItsBand)
{
    for (const double fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        ThirdOctaveAnalyser analyser;
        analyser.prepare (fs, 1);
        for (int band = 0; band < ThirdOctaveAnalyser::numBands; ++band)
        {
            const double fc = ThirdOctaveAnalyser::bandCentre (band);
            const auto s = sine (fc, fs, static_cast<int64_t> (3 * fs));
            // Clears the state so each band starts cold, unaffected by the previous sine.
            analyser.clearStates();
            std::array<double, 31> out {};
            const float* warm[] = { s.data() };
            // The first second only settles the filters. Its output is overwritten by the next
            // call.
            analyser.process (warm, 1, static_cast<int> (fs), out);
            const float* rest[] = { s.data() + static_cast<int> (fs) };
            analyser.process (rest, 1, static_cast<int> (2 * fs), out);
            // Flooring at 1e-20 turns a muted band's 0 into exactly −200 dB instead of −infinity.
            const double level = 10.0 * std::log10 (std::max (out[static_cast<size_t> (band)], 1e-20));
            if (0.45 * fs > fc)
                EXPECT_NEAR (level, -3.01, 0.05) << fs << " Hz, band " << band;
            else
                EXPECT_EQ (level, -200.0) << fs << " Hz, band " << band;
        }
    }
    // The centres fit a third-octave series around band 17 at 1 kHz: band 30 is 1000·2^(13/3) ≈
    // 20158.7 Hz.
    EXPECT_NEAR (ThirdOctaveAnalyser::bandCentre (17), 1000.0, 1e-9);
    EXPECT_NEAR (ThirdOctaveAnalyser::bandCentre (30), 20158.7, 0.1);
}

// A NaN and a huge sample are placed in the first second. The second second is passed with two
// channel pointers to an analyser prepared for one.
TEST (ThirdOctaveBands, NonFiniteInputIsForgottenAndExtraChannelsSkipped)
{
    ThirdOctaveAnalyser analyser;
    analyser.prepare (48000.0, 1);
    auto s = sine (1000.0, 48000.0, 96000);
    s[5] = std::numeric_limits<float>::quiet_NaN();
    s[6] = 3.0e38f;
    std::array<double, 31> out {};
    const float* first[] = { s.data() };
    analyser.process (first, 1, 48000, out);
    const float* second[] = { s.data() + 48000, s.data() + 48000 };
    analyser.process (second, 2, 48000, out); // the second channel is not prepared
    // −3.01 dB in the 1 kHz band means the bad samples left no trace and the unprepared channel
    // added nothing.
    EXPECT_NEAR (10.0 * std::log10 (out[17]), -3.01, 0.05);
    // A zero-length block sets the band to exactly 0.
    analyser.process (second, 2, 0, out);
    EXPECT_EQ (out[17], 0.0);
}
