#pragma once

#include <cstdint>

// Capacities and fixed figures of the sample engine, in one place. Everything
// the audio thread uses is sized from these before it runs.

namespace fenwald::config
{

/** Parts of the orchestra: 24 orchestral parts and 12 percussion parts. */
inline constexpr int numSamplerParts = 36;

/** Voices of one part's synthesiser; the library steals the oldest when a
    part needs more. */
inline constexpr int voicesPerPart = 32;

/** Zones one note-on may sound at once, in each of the preset and its layer
    preset: a stereo pair takes two, a layered General MIDI preset up to four
    or so. Each zone takes a voice of the part's budget. */
inline constexpr int maxZonesPerNote = 16;

/** MIDI events one rendered block can carry (all parts together). The event
    lists are reserved to this size in prepareToPlay; further events of a
    block are dropped rather than allocated for on the audio thread. */
inline constexpr int maxEventsPerBlock = 8192;

/** Bytes reserved in each MIDI buffer filled on the audio thread: a full
    list of maxEventsPerBlock three-byte messages takes 8192 x 9 bytes. */
inline constexpr int midiBufferReserveBytes = 131072;

/** Block size assumed when render comes before any prepareToPlay. */
inline constexpr int defaultBlockSize = 512;

/** Largest bank file accepted, in MB (1,048,576 bytes). */
inline constexpr int64_t bankSizeLimitMb = 600;

/** Pause of the preset reader between two preloading passes, ms. */
inline constexpr int presetReaderIntervalMs = 150;

/** How long the engine's destructor waits for the preset reader to stop, ms. */
inline constexpr int presetReaderStopWaitMs = 5000;

/** How long a bank load waits for the audio thread to let go of the bank it
    replaced before leaving it for a later release, ms. A block in flight
    holds it for a few milliseconds at most. */
inline constexpr int retiredBankWaitMs = 500;

/** Controller-gain ramp, seconds: a gain change never clicks. */
inline constexpr double gainRampSeconds = 0.02;

/** A controller gain closer than this to its target stops ramping. */
inline constexpr float gainChangeThreshold = 1.0e-4f;

/** Fixed master level of the engine, dB. */
inline constexpr float masterLevelDb = -12.0f;

/** juce::Reverb multiplies the dry level it is given by 2; this undoes it. */
inline constexpr float reverbDryCompensation = 0.5f;

/** Reverb parameters while rendering. */
inline constexpr float reverbRoomSize = 0.72f;
inline constexpr float reverbDamping = 0.58f;

/** Largest bank map file read, bytes; a real map is a few kilobytes. */
inline constexpr int64_t maxBankMapBytes = 4 * 1024 * 1024;

/** Seed of the engine's random generator (hexadecimal 5EED1234). */
inline constexpr int64_t randomSeed = 1592594996;

} // namespace fenwald::config
