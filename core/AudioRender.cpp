#include "core/AudioRender.h"

#include "core/BlockEvents.h"
#include "core/ControllerLaneMerge.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int32_t defaultPpq = 480;
    constexpr int32_t defaultTempo = 112;
    constexpr int32_t tuningType = 128;     // sent as controller 85, as the player does
    constexpr int tuningController = 85;
    constexpr int bitsPerSample = 16;

    bool isSendableType (int32_t type) noexcept { return (type >= 0 && type <= 127) || type == tuningType; }
}

double AudioRenderPlan::secondsAt (double tick) const noexcept
{
    if (useTempoMap)
        return ticksToSeconds (timeline, tick);
    return tick * 60.0 / ((double) tempo * (double) ppq);
}

int64_t AudioRenderPlan::sampleAt (double tick) const noexcept
{
    return (int64_t) std::floor (secondsAt (tick) * sampleRate);
}

bool buildAudioRenderPlan (const PartNoteLists& parts, const PartControllerLanes& lanes, const PercussionMap& percussionMap,
                           int32_t melodyPpq, int32_t tempo, const Timeline& timeline, int32_t tailSeconds,
                           double sampleRate, AudioRenderPlan& plan)
{
    plan = AudioRenderPlan();
    int64_t lastEnd = 0;
    for (int32_t i = 0; i < numParts; ++i)
        for (auto n : parts[(size_t) i])
        {
            if (i >= numOrchestralParts)
                n.pitch = mapPercussionNote (percussionMap, i, n.pitch);
            n.part = i;
            n.length = std::max (n.length, 0);
            plan.notes.push_back (n);
            lastEnd = std::max (lastEnd, (int64_t) n.start + n.length);
        }
    if (plan.notes.empty())
        return false;

    std::stable_sort (plan.notes.begin(), plan.notes.end(),
                      [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    for (const auto& n : plan.notes)
        plan.noteOffs.push_back ({ n.start + n.length, n.start, n.pitch, n.part });
    std::stable_sort (plan.noteOffs.begin(), plan.noteOffs.end(),
                      [] (const RenderNoteOff& a, const RenderNoteOff& b) { return a.tick < b.tick; });

    plan.ppq = melodyPpq < 1 ? defaultPpq : melodyPpq;
    for (int32_t j = 0; j < numParts; ++j)
        for (auto e : mergeControllerLanes (lanes[(size_t) j], parts[(size_t) j], plan.ppq))
            if (isSendableType (e.type))
            {
                e.part = j;
                plan.controllers.push_back (e);
            }
    std::stable_sort (plan.controllers.begin(), plan.controllers.end(),
                      [] (const ControllerEvent& a, const ControllerEvent& b) { return a.tick < b.tick; });

    plan.tempo = tempo < 1 ? defaultTempo : tempo;
    plan.timeline = timeline;
    plan.useTempoMap = ! timeline.sections.empty() && timeline.ppq == plan.ppq;
    plan.sampleRate = sampleRate;
    const double seconds = plan.secondsAt ((double) lastEnd);
    plan.totalSamples = (int64_t) (((double) std::max (tailSeconds, 0) + seconds) * sampleRate);
    return true;
}

//==============================================================================
AudioRenderJob::AudioRenderJob (AudioRenderPlan renderPlan, const MultiSampler& liveSampler, const juce::File& targetFile)
    : juce::Thread ("Quillmere WAV"), plan (std::move (renderPlan)), target (targetFile)
{
    // Without a bank the engine renders silence, as the live one would.
    engine.shareBankOf (liveSampler);
    engine.prepareToPlay (plan.sampleRate, blockSize);
    engine.preloadPartPresets();

    buffer.setSize (2, blockSize);
    midi.ensureSize ((size_t) fenwald::config::midiBufferReserveBytes);
    eventParts.reserve ((size_t) fenwald::config::maxEventsPerBlock);
    events.reserve ((size_t) fenwald::config::maxEventsPerBlock);
}

AudioRenderJob::~AudioRenderJob()
{
    stop();
    writer.reset();
    file.reset(); // deletes an unfinished file
}

namespace
{
    /** The WAV writer owns the stream it is given and deletes it when it
        has written the header; the file is the job's to commit after that,
        so the writer gets this borrowing front. */
    class BorrowedOutput final : public juce::OutputStream
    {
    public:
        explicit BorrowedOutput (juce::OutputStream& streamToUse) : stream (streamToUse) {}
        void flush() override { stream.flush(); }
        bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, size_t size) override { return stream.write (data, size); }

    private:
        juce::OutputStream& stream;
    };
}

bool AudioRenderJob::open (const juce::String& title, const juce::String& comment)
{
    file = std::make_unique<platform::AtomicFileOutput> (target);
    if (! file->ok())
    {
        failureReason = file->getStatus().getErrorMessage();
        return false;
    }

    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::riffInfoTitle, title);
    metadata.set (juce::WavAudioFormat::riffInfoComment2, comment);
    juce::WavAudioFormat wav;
    auto front = std::make_unique<BorrowedOutput> (*file);
    writer.reset (wav.createWriterFor (front.get(), plan.sampleRate, 2, bitsPerSample, metadata, 0));
    if (writer == nullptr)
        return false;
    front.release(); // the writer owns it now
    return true;
}

void AudioRenderJob::start()
{
    startThread (juce::Thread::Priority::normal);
}

bool AudioRenderJob::stop()
{
    {
        // Taken by the commit too: once the signal is given, no file can
        // take the target's place.
        const std::lock_guard<std::mutex> guard (commitLock);
        signalThreadShouldExit();
    }
    waitForThreadToExit (-1);
    return ! written.load();
}

void AudioRenderJob::run()
{
    const bool complete = renderAll();
    // Closing the writer writes the header; the file then takes the target's
    // place only when every write, the fsync, the close and the rename went
    // through. Anything less leaves the old file and removes the new one.
    writer.reset();
    bool ok = false;
    {
        const std::lock_guard<std::mutex> guard (commitLock);
        if (complete && ! threadShouldExit())
        {
            const auto committed = file->commit();
            ok = committed.wasOk();
            if (! ok)
                failureReason = committed.getErrorMessage();
        }
        else if (! file->ok())
        {
            failureReason = file->getStatus().getErrorMessage();
        }
    }
    file.reset(); // removes an unfinished file
    written = ok;
    done = true;
}

bool AudioRenderJob::renderAll()
{
    while (renderedSamples.load() < plan.totalSamples)
    {
        if (threadShouldExit())
            return false;

        const int64_t blockStart = renderedSamples.load();
        const int n = (int) std::min<int64_t> (plan.totalSamples - blockStart, blockSize);
        gatherBlock (blockStart, n);

        buffer.clear();
        engine.render (buffer, midi, &eventParts);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
        renderedSamples = blockStart + n;
    }
    return true;
}

void AudioRenderJob::gatherBlock (int64_t blockStart, int count)
{
    events.clear();
    const int64_t blockEnd = blockStart + count;
    const auto add = [&] (const juce::MidiMessage& message, int64_t sample, int32_t part)
    {
        if (events.size() >= events.capacity())
            return;
        BlockMidiEvent e;
        e.message = message;
        e.samplePosition = (int32_t) std::clamp<int64_t> (sample - blockStart, 0, count - 1);
        e.part = std::clamp (part, 0, numParts - 1);
        e.seq = (int32_t) events.size();
        events.push_back (e);
    };

    // At one sample the controllers come first, then the note-offs, then the
    // note-ons, so that a note repeated on the tick where the previous one
    // ends is released before it starts again, not cut at its start.
    for (; nextController < plan.controllers.size(); ++nextController)
    {
        const auto& c = plan.controllers[nextController];
        const int64_t sample = plan.sampleAt ((double) c.tick);
        if (sample >= blockEnd)
            break;
        const int part = std::clamp (c.part, 0, numParts - 1);
        add (juce::MidiMessage::controllerEvent (channelOfPart (part), c.type == tuningType ? tuningController : (int) c.type,
                                                 std::clamp ((int) c.value, 0, 127)),
             sample, part);
    }
    // A note that ends on the sample it starts on (a length under one
    // sample) is released after its own note-on, or it would never end.
    const auto endsWhereItStarts = [&] (const RenderNoteOff& off, int64_t sample)
    { return plan.sampleAt ((double) off.start) == sample; };
    const auto noteOff = [&] (const RenderNoteOff& off, int64_t sample)
    {
        const int part = std::clamp (off.part, 0, numParts - 1);
        add (juce::MidiMessage::noteOff (channelOfPart (part), std::clamp ((int) off.pitch, 1, 127)), sample, part);
    };

    const size_t firstNoteOff = nextNoteOff;
    for (; nextNoteOff < plan.noteOffs.size(); ++nextNoteOff)
    {
        const auto& off = plan.noteOffs[nextNoteOff];
        const int64_t sample = plan.sampleAt ((double) off.tick);
        if (sample >= blockEnd)
            break;
        if (! endsWhereItStarts (off, sample))
            noteOff (off, sample);
    }
    for (; nextNote < plan.notes.size(); ++nextNote)
    {
        const auto& n = plan.notes[nextNote];
        const int64_t sample = plan.sampleAt ((double) n.start);
        if (sample >= blockEnd)
            break;
        const int part = std::clamp (n.part, 0, numParts - 1);
        add (juce::MidiMessage::noteOn (channelOfPart (part), std::clamp ((int) n.pitch, 1, 127),
                                        (juce::uint8) std::clamp ((int) n.velocity, 1, 127)),
             sample, part);
    }
    for (size_t i = firstNoteOff; i < nextNoteOff; ++i)
    {
        const auto& off = plan.noteOffs[i];
        const int64_t sample = plan.sampleAt ((double) off.tick);
        if (endsWhereItStarts (off, sample))
            noteOff (off, sample);
    }

    // flushBlockEvents sorts by sample, then by the order added above.
    flushBlockEvents (events, midi, eventParts);
}
