// Playing the base melody in on a MIDI keyboard: the message thread's side of
// the capture ring that processBlock writes.

#include "core/MelvaneProcessor.h"

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "engine/MidiImport.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    constexpr int32_t defaultPpq = 480;
    constexpr int32_t shortestCapturedNote = 60;  ///< ticks: a note released at once still sounds as a sixteenth at 480 ppq
    constexpr int32_t minimumCapturedBars = 4;
    /** How long finishing waits for a block in flight to publish its last events. */
    constexpr int writerWaitMs = 1000;
}

void MelvaneProcessor::startMidiCapture (int32_t capturePpq, int32_t beats)
{
    // The melody stays as it is until the capture brings notes: a capture
    // that catches nothing must not cost the user the melody.
    const StateLock lock (stateLock);
    captureBeats = beats;
    captureRing.discardReady();
    captureRing.ppq = capturePpq > 0 ? capturePpq : defaultPpq;
    captureRing.resetRequest = true;
    captureOn = true;
}

bool MelvaneProcessor::finishMidiCapture()
{
    captureOn = false;
    // A block that began before the flag went down may still be publishing.
    captureRing.waitForWriterIdle (writerWaitMs);

    std::vector<CapturedMidiEvent> events;
    events.reserve ((size_t) midiCaptureCapacity);
    captureRing.drainInto (events);

    bool learnNow = false;
    std::vector<ScoreNote> toLearn;
    int32_t learnPpq = defaultPpq;
    {
        std::vector<ScoreNote> notes;
        for (const auto& e : events)
        {
            if (e.noteOn)
            {
                notes.push_back ({ e.note, e.tick, defaultPpq, e.velocity, 0 });
                continue;
            }
            // The latest note of that pitch ends here; an unmatched note-off does nothing.
            for (auto n = notes.rbegin(); n != notes.rend(); ++n)
                if (n->pitch == e.note)
                {
                    n->length = std::max (shortestCapturedNote, e.tick - n->start);
                    break;
                }
        }

        if (notes.empty())
            return false;

        const StateLock lock (stateLock);
        // A step to undo to: the old melody, and what this capture will teach.
        if (! baseMelody.notes.empty() || learn)
            pushUndoStep (tr ("melodía base"), false);
        endChapterHold();
        baseMelody = Melody();
        baseMelody.ppq = captureRing.ppq;
        baseMelody.beats = captureBeats;
        baseMelody.notes = std::move (notes);
        auto& captured = baseMelody.notes;

        baseMelody.root = baseMelody.detectKey();
        baseMelody.scale = baseMelody.detectTonicMode();

        const int64_t ppq = baseMelody.ppq > 0 ? baseMelody.ppq : defaultPpq;
        const int64_t numerator = baseMelody.timeNumerator > 0 ? baseMelody.timeNumerator : 4;
        const int64_t denominator = baseMelody.timeDenominator > 0 ? baseMelody.timeDenominator : 4;
        const int64_t ticksPerBar = ppq * numerator * 4 / denominator;
        int64_t lastEnd = 0;
        for (const auto& n : captured)
            lastEnd = std::max (lastEnd, (int64_t) n.start + n.length);
        const int64_t bars = ticksPerBar < 2 ? lastEnd : (lastEnd + ticksPerBar - 1) / ticksPerBar;
        // A capture longer than a project holds keeps its first bars.
        if (bars > maxProjectBars && ticksPerBar >= 2)
        {
            const int64_t end = (int64_t) maxProjectBars * ticksPerBar;
            captured.erase (std::remove_if (captured.begin(), captured.end(), [end] (const ScoreNote& n) { return n.start >= end; }),
                            captured.end());
            for (auto& n : captured)
                n.length = (int32_t) std::min<int64_t> (n.length, end - n.start);
        }
        baseMelody.bars = (int32_t) std::clamp<int64_t> (bars, minimumCapturedBars, maxProjectBars);

        learnNow = learn;
        if (learnNow)
        {
            toLearn = highestNotePerOnset (captured);
            learnPpq = baseMelody.ppq;
        }
    }

    // Through the undoable path, as an import learns: undoing the capture
    // takes back what it taught.
    if (learnNow)
        learnStyleFromMelody (toLearn, learnPpq);
    notifyContentChanged (melodyChanged);
    return true;
}
