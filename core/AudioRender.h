#pragma once

#include "engine/PartTable.h"
#include "platform/AtomicFile.h"
#include "engine/PercussionMap.h"
#include "engine/ScoreTypes.h"
#include "engine/Timeline.h"
#include "sampler/MultiSampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** A note's end in the render: its note-off. */
struct RenderNoteOff
{
    int32_t tick = 0;
    int32_t start = 0;  ///< its note's start tick
    int32_t pitch = 0;
    int32_t part = 0;
};

/** What a WAV render plays, worked out on the message thread from the
    project: every note of every part (percussion mapped to the sampler's
    notes) sorted by start, their note-offs sorted by tick, the merged
    controller lanes sorted by tick, the clock that turns ticks into seconds,
    and the file's length. A plain value. */
struct AudioRenderPlan
{
    std::vector<ScoreNote> notes;
    std::vector<RenderNoteOff> noteOffs;
    std::vector<ControllerEvent> controllers;
    int32_t ppq = 480;
    int32_t tempo = 112;
    bool useTempoMap = false;  ///< ticks become seconds through timeline
    Timeline timeline;
    double sampleRate = 44100.0;
    int64_t totalSamples = 0;  ///< frames of the file: music and tail

    /** Seconds from tick 0 to a tick, by the tempo map or the constant tempo. */
    double secondsAt (double tick) const noexcept;
    /** The sample an event at a tick falls on: the seconds times the rate, rounded down. */
    int64_t sampleAt (double tick) const noexcept;
};

/** Builds the plan of a render. melodyPpq and tempo below 1 give 480 and
    112; the tempo map is used only when its ppq equals the notes'. False
    when no part holds a note. Message thread. */
bool buildAudioRenderPlan (const PartNoteLists& parts, const PartControllerLanes& lanes, const PercussionMap& percussionMap,
                           int32_t melodyPpq, int32_t tempo, const Timeline& timeline, int32_t tailSeconds,
                           double sampleRate, AudioRenderPlan& plan);

/** One WAV render: a second engine over the live engine's bank plays the
    plan on a worker thread of its own, as fast as it can, into a temporary
    file beside the target, which replaces the target only once complete.
    16-bit stereo at the plan's rate, with the title and comment in the RIFF
    INFO chunk (INAM, ICMT). The live engine and the audio thread are never
    touched. A failed write stops the render and removes the partial file;
    destroying the job stops the worker by signal, joins it and leaves no
    file under the target's name. */
class AudioRenderJob : private juce::Thread
{
public:
    /** [message thread] */
    AudioRenderJob (AudioRenderPlan plan, const MultiSampler& liveSampler, const juce::File& target);
    ~AudioRenderJob() override;

    /** [message thread] Opens the temporary file and the WAV writer; false
        when the folder cannot take the file. */
    bool open (const juce::String& title, const juce::String& comment);
    /** [message thread] Starts the worker after a successful open. */
    void start();
    /** [message thread] Ends the worker and waits for it. A render not yet
        complete writes no more and leaves no file; one that had put its file
        in place before the call keeps it. True when no file was put in place. */
    bool stop();

    /** [any thread] Frames written so far and in all. */
    int64_t getRenderedSamples() const noexcept { return renderedSamples.load(); }
    int64_t getTotalSamples() const noexcept { return plan.totalSamples; }
    /** [any thread] The worker has ended (complete, failed or stopped). */
    bool isDone() const noexcept { return done.load(); }
    /** [any thread] Once done: the file is complete under the target's name. */
    bool succeeded() const noexcept { return written.load(); }
    /** [message thread] Once done without success, or after a failed open:
        the system's reason when the disk refused the file, else empty. */
    juce::String getFailureReason() const { return failureReason; }
    const juce::File& getTarget() const noexcept { return target; }

    /** Frames rendered per step of the worker. */
    static constexpr int blockSize = 512;

private:
    void run() override;
    bool renderAll();
    void gatherBlock (int64_t blockStart, int count);

    AudioRenderPlan plan;
    juce::File target;
    std::unique_ptr<platform::AtomicFileOutput> file;
    juce::String failureReason; ///< written by the worker before done is set
    std::unique_ptr<juce::AudioFormatWriter> writer;
    MultiSampler engine { MultiSampler::StartupBank::none };

    size_t nextNote = 0, nextNoteOff = 0, nextController = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<int> eventParts;
    std::vector<struct BlockMidiEvent> events;

    std::mutex commitLock; ///< a stop and the file's commit never overlap
    std::atomic<int64_t> renderedSamples { 0 };
    std::atomic<bool> done { false };
    std::atomic<bool> written { false };
};
