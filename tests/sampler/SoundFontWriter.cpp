/*
 * Collects samples, instruments and presets in memory, then writeTo turns them into an Sf2Bank and
 * hands it to writeSf2, which produces the file. Each add call returns the new entry's position in
 * its list, and zones and presets refer to samples and instruments by that number. writeSineBank
 * and sinePresets build banks of one looped 441 Hz sine on top of it, and writeSineWav writes a
 * plain WAV through JUCE.
 */
#include "tests/sampler/SoundFontWriter.h"

#include "tests/sampler/Sf2TestWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace testing_support
{

int SoundFontWriter::addSample (const juce::String& name, const std::vector<int16_t>& frames, int sampleRate, int rootKey,
                                int loopStart, int loopEnd, int pitchCorrection)
{
    samples.push_back ({ name, frames, sampleRate, rootKey, loopStart, loopEnd, pitchCorrection });
    // The index is the sample's position in samples and also in bank.samples, which is what a
    // zone's sample field must name.
    return (int) samples.size() - 1;
}

int SoundFontWriter::addInstrument (const juce::String& name, const std::vector<Zone>& zones)
{
    instruments.push_back ({ name, zones });
    return (int) instruments.size() - 1;
}

int SoundFontWriter::addPreset (const juce::String& name, int bank, int program, const std::vector<int>& instrumentList,
                                const Generators& presetGenerators)
{
    presets.push_back ({ name, bank, program, instrumentList, presetGenerators });
    return (int) presets.size() - 1;
}

juce::File SoundFontWriter::writeTo (const juce::File& file) const
{
    Sf2Bank bank;
    for (const auto& s : samples)
    {
        Sf2Sample sample;
        sample.name = s.name.toStdString();
        sample.frames = s.frames;
        sample.loopStart = (uint32_t) s.loopStart;
        sample.loopEnd = (uint32_t) s.loopEnd;
        sample.sampleRate = (uint32_t) s.rate;
        sample.originalPitch = (uint8_t) s.root;
        sample.pitchCorrection = (int8_t) s.correction;
        bank.samples.push_back (sample);
    }

    // Generators in the order the format asks: key range, velocity range,
    // the others, then the sample or instrument generator.
    for (const auto& i : instruments)
    {
        Sf2Instrument instrument;
        instrument.name = i.name.toStdString();
        for (const auto& z : i.zones)
        {
            Sf2Zone zone;
            // A zone with sample below 0 gets neither range nor generator 53, so it is written
            // holding only its further generators, as a global zone.
            if (z.sample >= 0)
            {
                zone.generators.push_back (sf2Range (43, z.loKey, z.hiKey));
                zone.generators.push_back (sf2Range (44, z.loVel, z.hiVel));
            }
            // The map yields generators in ascending number, and they land between the two ranges
            // and the sample generator.
            for (const auto& [number, value] : z.generators)
                zone.generators.push_back ({ (uint16_t) number, value });
            if (z.sample >= 0)
                zone.generators.push_back ({ 53, (int16_t) z.sample });
            instrument.zones.push_back (zone);
        }
        bank.instruments.push_back (instrument);
    }

    for (const auto& p : presets)
    {
        Sf2Preset preset;
        preset.name = p.name.toStdString();
        preset.program = (uint16_t) p.program;
        preset.bank = (uint16_t) p.bank;
        for (int instrument : p.instruments)
        {
            // Each listed instrument gets its own preset zone: a copy of the preset generators,
            // then generator 41 naming the instrument, with no key range written.
            Sf2Zone zone;
            for (const auto& [number, value] : p.generators)
                zone.generators.push_back ({ (uint16_t) number, value });
            zone.generators.push_back ({ 41, (int16_t) instrument });
            preset.zones.push_back (zone);
        }
        bank.presets.push_back (preset);
    }

    file.getParentDirectory().createDirectory();
    writeSf2 (bank).writeTo (file.getFullPathName().toStdString());
    return file;
}

std::vector<int16_t> SoundFontWriter::sine (double frequency, int sampleRate, int frames, double peak)
{
    // Frame i is lrint(sin(2π·f·i/rate)·peak·32767), so the default peak of 0.5 reaches about
    // 16384 at most.
    std::vector<int16_t> result ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        result[(size_t) i] = (int16_t) std::lrint (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)
                                                   * peak * 32767.0);
    return result;
}

bool writeSineWav (const juce::File& file, double frequency, int frames)
{
    juce::AudioBuffer<float> buffer (1, frames);
    // A frequency of 0 makes every frame 0, which the tests use to write a silent sample.
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0));
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old one is removed to make the
    // WAV start at byte 0.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

juce::File writeSineBank (const juce::File& file, const SoundFontWriter::Generators& zoneGenerators)
{
    // 441 Hz has a period of exactly 100 frames at 44100 Hz, so the loop of
    // 44 periods joins without a click.
    SoundFontWriter writer;
    // 8820 frames is 200 ms, or 88 periods. The loop runs from 4410 to 8810, which is 4400 frames.
    const int sample = writer.addSample ("sine441", SoundFontWriter::sine (441.0, 44100, 8820), 44100, 69, 4410, 8810);
    SoundFontWriter::Zone zone;
    zone.sample = sample;
    zone.generators = zoneGenerators;
    // A loop mode the caller already gave in zoneGenerators is kept. Only when generator 54 is
    // absent is it set.
    if (zone.generators.count (54) == 0)
        zone.generators[54] = 1; // loop continuously
    const int instrument = writer.addInstrument ("Sine", { zone });
    writer.addPreset ("Sine", 0, 0, { instrument });
    return writer.writeTo (file);
}

} // namespace testing_support

#include "tests/sampler/EngineTestRig.h"

namespace testing_support
{

// All count presets share the one sine instrument, sit in bank 0 and take program i % 128. The
// writer is returned unwritten, so the caller picks the file.
SoundFontWriter sinePresets (int count)
{
    SoundFontWriter writer;
    const int sample = writer.addSample ("sine441", SoundFontWriter::sine (441.0, 44100, 8820), 44100, 69, 4410, 8810);
    SoundFontWriter::Zone zone;
    zone.sample = sample;
    zone.generators[54] = 1;
    const int instrument = writer.addInstrument ("Sine", { zone });
    for (int i = 0; i < count; ++i)
        writer.addPreset ("P" + juce::String (i), 0, i % 128, { instrument });
    return writer;
}

} // namespace testing_support
