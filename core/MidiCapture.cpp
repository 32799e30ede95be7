#include "core/MidiCapture.h"

#include <chrono>
#include <thread>

MidiCaptureRing::MidiCaptureRing() : entries (std::make_unique<Entries>()) {}

void MidiCaptureRing::discardReady()
{
    fifo.finishedRead (fifo.getNumReady());
}

void MidiCaptureRing::drainInto (std::vector<CapturedMidiEvent>& destination)
{
    const int ready = fifo.getNumReady();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        destination.push_back (entries->items[(size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        destination.push_back (entries->items[(size_t) (start2 + i)]);
    fifo.finishedRead (size1 + size2);
}

bool MidiCaptureRing::beginBlock (const std::atomic<bool>& capturing) noexcept
{
    // Marked busy before the flag is read: a reader that clears the flag and
    // then sees the writer idle knows no entry of this block is still to come.
    writerActive.store (true);
    blockCapturing = capturing.load();
    blockFull = false;
    // The start sets the request before the flag, so a block that sees the
    // flag sees the request too.
    if (blockCapturing && resetRequest.exchange (false))
        counter = 0.0;
    if (! blockCapturing)
        writerActive.store (false);
    return blockCapturing;
}

void MidiCaptureRing::push (int samplePosition, const juce::MidiMessage& message, double sampleRate) noexcept
{
    if (! blockCapturing || blockFull || ! (sampleRate > 0.0))
        return;
    if (! message.isNoteOnOrOff())
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        blockFull = true; // the rest of the block is dropped
        return;
    }

    const double ticksPerSecond = (double) ppq.load() * 2.0;
    auto& e = entries->items[(size_t) (size1 > 0 ? start1 : start2)];
    e.tick = (int32_t) ((double) samplePosition * ticksPerSecond / sampleRate + counter);
    e.note = message.getNoteNumber();
    e.velocity = message.getVelocity();
    e.noteOn = message.isNoteOn (false);
    fifo.finishedWrite (1); // published after the entry is written
}

void MidiCaptureRing::endBlock (int numSamples, double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        counter += (double) std::max (numSamples, 0) * (double) ppq.load() * 2.0 / sampleRate;
    if (blockCapturing)
        writerActive.store (false);
    blockCapturing = false;
}

void MidiCaptureRing::writeBlock (const juce::MidiBuffer& midi, int numSamples, double sampleRate,
                                  const std::atomic<bool>& capturing)
{
    if (beginBlock (capturing))
        for (const auto metadata : midi)
            if (metadata.numBytes <= 3)
                push (metadata.samplePosition, metadata.getMessage(), sampleRate);
    endBlock (numSamples, sampleRate);
}

bool MidiCaptureRing::waitForWriterIdle (int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (writerActive.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}
