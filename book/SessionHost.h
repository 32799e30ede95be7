#pragma once

#include "engine/Form.h"
#include "engine/OrchestrationScores.h"
#include "engine/PartTable.h"
#include "engine/PercussionMap.h"
#include "engine/ScoreTypes.h"
#include "engine/Timeline.h"
#include "platform/CriticalSection.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvel
{

/** A composed chapter as the processor takes it: everything one generation
    puts in place, in the processor's own units. A plain value. */
struct ChapterInstallation
{
    std::vector<int32_t> pieceScales;   ///< scale index per section
    int32_t style = 10;
    Melody baseMelody;                  ///< the chapter composer's melody, its ppq, 4/4, root = tonic
    Form structure;                     ///< installed as the user's structure, marked applied
    PartNoteLists parts;                ///< folded into the user's part ranges
    PartControllerLanes controllerLanes;
    Form form;                          ///< the form the generation used
    Timeline timeline;
    int32_t tempo = 112;                ///< bpm of the first section
    int32_t keyUsed = 0;                ///< tonic pitch class 0..11
    int32_t mode = 0;                   ///< scale index of the chapter's home scale
    int32_t ticksPerQuarter = 480;
    juce::String report;
    OrchestrationScores scores;
    std::string token;                  ///< which chapter music this is (the session's fingerprint of it)
};

/** What the processor's clock means to a reader of the chapter: the piece's
    tempo map and the base melody's ticks per quarter note. */
struct ReadingClock
{
    Timeline timeline;
    int32_t melodyTicksPerQuarter = 480;
};

/** What the book session needs of the processor that owns it. The session's
    library sits below the processor's, so it reaches the processor only
    through these operations, which the processor implements. Message thread
    unless an operation says otherwise. */
class SessionHost
{
public:
    /** Offered every generation seed first; -1 means "nothing to recompose,
        go on", 1 a recomposition that succeeded, 0 one that failed. */
    using GenerationHook = std::function<int32_t (int32_t seed)>;

    virtual ~SessionHost() = default;

    /** Installs the hook the orchestration driver offers each seed to; an
        empty hook removes it. */
    virtual void setGenerationHook (GenerationHook hook) = 0;

    /** The processor's state lock (re-entrant): every session field that the
        project writer reads is written while holding it. [any thread but the audio thread] */
    virtual platform::CriticalSection& projectStateLock() = 0;

    /** Records an undo step with the label (already translated for the
        user), never merged with the one before. True when recorded. */
    virtual bool recordUndoStep (const juce::String& label) = 0;

    /** The current generation becomes the A/B comparison's previous one and
        the variations are cleared. */
    virtual void stashForComparison() = 0;

    /** A copy of the user's 36 part-range overrides. */
    virtual std::vector<PartRange> partRanges() = 0;

    /** A copy of the processor's percussion note table. */
    virtual PercussionMap percussionTable() = 0;

    /** Puts a composed chapter in place as the current generation, under the
        state lock, as one step. The variations and the A/B slots are left
        as they are. */
    virtual void installChapterMusic (const ChapterInstallation& music) = 0;

    /** The token of the chapter music the processor holds now (undo and A/B
        bring it back with the rest of a generation); empty when its music
        is no chapter's. Read under the state lock. */
    virtual std::string installedChapterMusic() = 0;

    /** True while the chapter music installed last still holds the
        generations: the user has put no base melody or structure of their
        own in place since. Read under the state lock. */
    virtual bool chapterHoldsGenerations() = 0;

    /** The tempo map and the base melody's grid, read under the state lock. */
    virtual ReadingClock readingClock() = 0;

    /** Writes the full orchestra of the current parts to the processor's own
        MIDI file; on success written names that file. When the disk refused
        the file, refused is "<path>: <the system's reason>" (else empty). */
    virtual bool writeOrchestraMidi (juce::File& written, juce::String& refused) = 0;

    /** Starts the processor's WAV render of the current parts into file, with
        tailSeconds of tail. False when it cannot start (another render runs,
        nothing to render). */
    virtual bool startChapterRender (const juce::File& file, int32_t tailSeconds) = 0;

    /** Why a WAV render now would be silence (no sound bank loaded), as the
        listen view says it, translated; empty when it would sound. */
    virtual juce::String silentRenderReason() = 0;

    /** True while a WAV render has started and its message was not taken. */
    virtual bool isAudioRenderRunning() = 0;

    /** Stops the WAV render into file, when it is the one running: it writes
        nothing more, leaves no file of its own and no message. True when it
        was stopped before its file took the target's place; false when
        another render runs, none does, or its file was already in place
        (that render's message then still waits). */
    virtual bool stopChapterRender (const juce::File& file) = 0;

    /** Once a render has ended: its message and whether the file was written,
        handed out once; false otherwise. */
    virtual bool takeAudioRenderResult (juce::String& message, bool& written) = 0;

    /** 0..1 while a render runs. */
    virtual double audioRenderProgress() = 0;
};

} // namespace corvel
