#pragma once

// A standard MIDI file of one track for the tests that feed a file to the
// importer or to FluidSynth.

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{

/** Writes the track (times in ticks, 480 a quarter) as a one-track standard
    MIDI file in place of whatever the file held, and returns the file. */
inline juce::File writeOneTrackMidi (const juce::File& file, juce::MidiMessageSequence track)
{
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

} // namespace testing_support
