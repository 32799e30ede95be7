// The correction equaliser against sox's biquads on the same input.

#include "meter/CorrectionEq.h"
#include "tests/TestEnvironment.h"
#include "tests/meter/MeterTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace meter_test;

namespace
{
    // Sample rate shared by the WAV files handed to sox and by the design of our filters; both
    // sides must use the same rate or their coefficients would differ.
    constexpr double fs = 48000.0;

    bool writeFloatWav (const juce::File& file, const std::vector<float>& samples)
    {
        // JUCE's FileOutputStream writes at the end of an existing file, so the old file is
        // deleted first and a fresh WAV is built.
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), fs, 1, 32, {}, 0));
        if (writer == nullptr)
            return false;
        const float* channels[] = { samples.data() };
        // The WAV header is completed when the writer is destroyed on return, before sox reads the
        // file.
        return writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
    }

    // Reads the whole of the first channel of the file. It returns an empty vector when no reader
    // can be made, for example when sox wrote nothing, and that fails the size check in the test.
    std::vector<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The flag makes the reader free the stream if the file cannot be opened as WAV.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
        // Reads from file position 0 into channel 0, using the left channel only.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    /** sox's output of the input through an effect, as 32-bit float. */
    std::vector<float> throughSox (const std::vector<float>& input, const juce::StringArray& effect)
    {
        const auto folder = testing_support::freshFolder ("sox");
        const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");
        if (! writeFloatWav (in, input))
            return {};
        // -D turns off sox's dither, and the output is forced to 32-bit float, so the comparison
        // is not limited by quantisation. The effect and its arguments follow the output file, as
        // sox expects.
        juce::StringArray command { "sox", "-D", in.getFullPathName(), "-e", "floating-point", "-b", "32",
                                    out.getFullPathName() };
        command.addArray (effect);
        juce::ChildProcess sox;
        // If sox cannot be started, the result is empty and the test's size assertion names the
        // case.
        if (! sox.start (command))
            return {};
        // Reading all of the process output waits for sox to finish, so out.wav is complete before
        // it is read.
        sox.readAllProcessOutput();
        return readWav (out);
    }

    std::vector<float> throughOurs (const std::vector<float>& input, const CorrectionEqSettings& settings)
    {
        // Two records, as for a stereo stream; the mono buffer runs only the first, as the third
        // test shows.
        std::vector<CorrectionEqState> records (2);
        designCorrectionEq (records, settings, fs);
        juce::AudioBuffer<float> buffer (1, static_cast<int> (input.size()));
        buffer.copyFrom (0, 0, input.data(), buffer.getNumSamples());
        runCorrectionEq (records, settings, buffer);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }
}

// Judging by the case names and the sox effects beside them, the settings fields are: high-pass
// Hz, body Hz, body dB, brightness Hz, brightness dB, on. Each case turns on a single stage. The
// high-pass is a two-pole filter with Q 1/√2, the body is a peaking filter with Q 1, and the
// brightness is a treble shelf with slope 1.
TEST (CorrectionEq, EachStageMatchesSoxSampleBySample)
{
    const auto input = noise (48000, 0.25, 7);
    struct Case { const char* name; CorrectionEqSettings settings; juce::StringArray sox; };
    const Case cases[] = {
        { "high-pass 80 Hz", { 80.0f, 0.0f, 0.0f, 0.0f, 0.0f, true }, { "highpass", "-2", "80", "0.70710678q" } },
        { "body +4 dB at 300 Hz", { 0.0f, 300.0f, 4.0f, 0.0f, 0.0f, true }, { "equalizer", "300", "1q", "4" } },
        { "body -6 dB at 1500 Hz", { 0.0f, 1500.0f, -6.0f, 0.0f, 0.0f, true }, { "equalizer", "1500", "1q", "-6" } },
        { "brightness -3 dB from 5 kHz", { 0.0f, 0.0f, 0.0f, 5000.0f, -3.0f, true }, { "treble", "-3", "5000", "1s" } },
        { "brightness +2.5 dB from 8 kHz", { 0.0f, 0.0f, 0.0f, 8000.0f, 2.5f, true }, { "treble", "2.5", "8000", "1s" } },
    };
    for (const auto& c : cases)
    {
        const auto expected = throughSox (input, c.sox);
        const auto ours = throughOurs (input, c.settings);
        ASSERT_EQ (expected.size(), ours.size()) << c.name;
        // The tolerance is relative to the loudest sox sample. With a peak of 0.8, every sample
        // may differ by at most 8e-7.
        double peak = 0.0, worst = 0.0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            peak = std::max (peak, std::abs (static_cast<double> (expected[i])));
            worst = std::max (worst, std::abs (static_cast<double> (ours[i]) - expected[i]));
        }
        EXPECT_LE (worst, 1e-6 * peak) << c.name;
    }
}

TEST (CorrectionEq, OffOrAtRestPassesTheSignalBitExact)
{
    const auto input = noise (4800, 0.5, 9);
    // With the switch off, no stage runs, even though every setting is non-zero.
    EXPECT_EQ (throughOurs (input, { 80.0f, 300.0f, 3.0f, 5000.0f, -2.0f, false }), input);
    // High-pass at 0 and both gains at 0 dB leave the samples untouched, even though frequencies
    // are set.
    EXPECT_EQ (throughOurs (input, { 0.0f, 300.0f, 0.0f, 5000.0f, 0.0f, true }), input);
    // Body gain without a frequency: the stage is the identity but the chain
    // still runs (the values pass through double and back).
    EXPECT_EQ (throughOurs (input, { 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, true }), input);
}

// 21600 Hz is 0.45 × 48000. A shelf asked for at 30 kHz, above the 24 kHz Nyquist, must get
// exactly the coefficients of the limit.
TEST (CorrectionEq, FrequenciesAboveTheLimitAreDesignedAtIt)
{
    BiquadCoefficients high, limit;
    designHighShelfBiquad (high, fs, 30000.0, 3.0);
    designHighShelfBiquad (limit, fs, 21600.0, 3.0);
    EXPECT_EQ (high.b0, limit.b0);
    EXPECT_EQ (high.a2, limit.a2);

    // A mono buffer uses the first record; channels beyond the records pass.
    std::vector<CorrectionEqState> records (1);
    const CorrectionEqSettings settings { 200.0f, 0.0f, 0.0f, 0.0f, 0.0f, true };
    designCorrectionEq (records, settings, fs);
    juce::AudioBuffer<float> buffer (2, 480);
    const auto input = noise (480, 0.5, 5);
    buffer.copyFrom (0, 0, input.data(), 480);
    buffer.copyFrom (1, 0, input.data(), 480);
    runCorrectionEq (records, settings, buffer);
    // Channel 0 is high-passed at 200 Hz and changes. Channel 1 has no record, so it comes back
    // unchanged.
    EXPECT_NE (buffer.getSample (0, 100), input[100]);
    EXPECT_EQ (buffer.getSample (1, 100), input[100]);

    // With no records nothing runs. This step only requires that the call returns without
    // crashing.
    std::vector<CorrectionEqState> none;
    runCorrectionEq (none, settings, buffer); // before prepareToPlay: nothing
}
