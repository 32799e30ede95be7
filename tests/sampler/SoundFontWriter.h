#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

namespace testing_support
{

/** Builds small SoundFont 2 files for the sampler's tests (mono samples,
    instruments of zones with generators, presets of instrument zones) and
    writes them through writeSf2. Generator numbers are the SoundFont 2.04 ones. */
class SoundFontWriter
{
public:
    using Generators = std::map<int, int16_t>;

    struct Zone
    {
        int loKey = 0, hiKey = 127, loVel = 0, hiVel = 127;
        int sample = -1;        ///< sample index; -1 makes a global zone
        Generators generators;  ///< further generators (not 41, 43, 44, 53)
    };

    /** A mono sample; loop points are frames relative to its first frame. */
    int addSample (const juce::String& name, const std::vector<int16_t>& frames, int sampleRate, int rootKey,
                   int loopStart = 0, int loopEnd = 0, int pitchCorrection = 0);

    int addInstrument (const juce::String& name, const std::vector<Zone>& zones);

    /** A preset with one zone per instrument given (key range 0..127). */
    int addPreset (const juce::String& name, int bank, int program, const std::vector<int>& instruments,
                   const Generators& presetGenerators = {});

    juce::File writeTo (const juce::File& file) const;

    /** A sine of the given frequency and peak (of 32767). */
    static std::vector<int16_t> sine (double frequency, int sampleRate, int frames, double peak = 0.5);

private:
    struct Sample { juce::String name; std::vector<int16_t> frames; int rate, root, loopStart, loopEnd, correction; };
    struct Instrument { juce::String name; std::vector<Zone> zones; };
    struct Preset { juce::String name; int bank, program; std::vector<int> instruments; Generators generators; };

    std::vector<Sample> samples;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;
};

/** A one-preset bank "Sine" (bank 0, program 0) of a looped 440 Hz sine at
    44100 Hz with root key 69, covering every key. */
juce::File writeSineBank (const juce::File& file, const SoundFontWriter::Generators& zoneGenerators = {});

/** A mono 16-bit WAV at 44100 Hz of a sine at half scale (its folder is
    made); false when it cannot be written. */
bool writeSineWav (const juce::File& file, double frequency = 441.0, int frames = 44100);

} // namespace testing_support
