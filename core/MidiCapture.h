#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** One note event played in during a MIDI capture. */
struct CapturedMidiEvent
{
    int32_t tick = 0;      ///< ticks since the capture started, counted at 120 bpm
    int32_t note = 0;      ///< 0..127
    int32_t velocity = 0;  ///< 0..127
    bool noteOn = false;   ///< a note-on with velocity above 0; false for note-offs and velocity-0 note-ons
};

/** Entries the capture ring holds; the fifo keeps one slot free, so 8191
    events wait at most between two drains. */
inline constexpr int midiCaptureCapacity = 8192;

/** The lock-free ring between the audio thread, which writes the note events
    of each block with their ticks, and the message thread, which reads them
    when the capture ends. Single writer, single reader. Everything is
    allocated at construction: the audio thread's side allocates nothing,
    takes no lock and never waits. */
class MidiCaptureRing
{
public:
    MidiCaptureRing();

    /** [message thread] Discards every entry that is ready. */
    void discardReady();

    /** [message thread] Appends every ready entry to destination in the order
        written, then releases them. */
    void drainInto (std::vector<CapturedMidiEvent>& destination);

    /** [audio thread] Writes the block's note events when capturing is set
        (read once per block), then advances the tick counter by the whole
        block. Ticks count ppq x 2 per second (one quarter note is 0.5 s).
        When the fifo is full the block's remaining events are dropped. */
    void writeBlock (const juce::MidiBuffer& midi, int numSamples, double sampleRate, const std::atomic<bool>& capturing);

    /** [message thread] Waits, up to timeoutMs, until no block the audio
        thread began while capturing was set is still being written, so that
        a drain after it sees every entry of that block. True when the writer
        is idle. A block takes microseconds; the wait is a safety net. */
    bool waitForWriterIdle (int timeoutMs) const;

    /** The lower-level steps of writeBlock, for a writer that publishes events
        one by one. beginBlock returns the capturing flag it read; every
        beginBlock is followed by one endBlock. [audio thread] */
    bool beginBlock (const std::atomic<bool>& capturing) noexcept;
    void push (int samplePosition, const juce::MidiMessage& message, double sampleRate) noexcept;
    void endBlock (int numSamples, double sampleRate) noexcept;

    std::atomic<bool> resetRequest { false }; ///< set by the message thread; the audio thread then zeroes the counter
    std::atomic<int32_t> ppq { 480 };         ///< ticks per quarter note of the capture

private:
    struct alignas (32) Entries
    {
        std::array<CapturedMidiEvent, midiCaptureCapacity> items {};
    };

    std::unique_ptr<Entries> entries;
    juce::AbstractFifo fifo { midiCaptureCapacity };
    std::atomic<bool> writerActive { false }; ///< a block is being written while capturing
    double counter = 0.0;  ///< ticks at the start of the current block; audio thread only
    bool blockCapturing = false;
    bool blockFull = false;
};
