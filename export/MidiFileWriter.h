#pragma once

#include "export/BounceModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The one writer of every Standard MIDI File the program leaves (format 1:
// a conductor track with tempo, key and metre, then one track per list).
// A pure function of its inputs apart from the file; whoever calls it runs
// it on their own (message) thread.

/** One event of a track before it is encoded. */
struct MidiFileEvent
{
    enum Kind : int32_t
    {
        meta = -1,
        noteOff = 0,
        controller = 1,
        noteOn = 2
    };

    int64_t tick = 0;        ///< absolute; 64 bits so that start + length never wraps
    int32_t kind = noteOn;   ///< events of one tick are written in kind order
    ScoreNote note;          ///< note events
    ControllerEvent control; ///< controller events
    std::vector<uint8_t> bytes; ///< meta events, encoded
};

/** Why writeMidiFile, or an export that calls it, wrote nothing. */
enum class MidiWriteFailure
{
    none,
    noNotes,            ///< an export found nothing to write (the writer itself never says this)
    unwritableMetre,    ///< a time-signature denominator that is no power of two in 1..128
    unwritableDivision, ///< ppq above 32767 (the file's division holds 15 bits)
    tooManyTracks,      ///< more than 65534 tracks besides the conductor
    cannotWrite         ///< the file could not be opened or written
};

/** Appends count bytes, nothing for a count of 0 or less. */
void appendBytes (std::vector<uint8_t>& buffer, const uint8_t* bytes, int count);

/** The first problem that keeps the model from being written as a standard
    MIDI file, or none. A metre whose denominator is no power of two cannot
    be stated in a file (it holds the denominator's base-2 logarithm), and
    rounding it would give bars that disagree with the notes. */
MidiWriteFailure findUnwritableHeader (const BounceModel& model) noexcept;

/** The bytes of the file writeMidiFile would write; false (and nothing in
    bytes) when findUnwritableHeader or the track count forbids it. */
bool buildMidiFileBytes (const std::vector<std::vector<ScoreNote>>& trackNotes, const juce::StringArray& trackNames,
                         const std::vector<std::vector<ControllerEvent>>& trackControllers, const BounceModel& model,
                         std::vector<uint8_t>& bytes, MidiWriteFailure* failure = nullptr);

/** Writes one format-1 file: track k takes list k of the notes, name k
    ("Track k" when the list of names is shorter) and controller list k; when
    the model's options ask for export tracks they replace the given lists.
    The whole file is built first and then replaces any file at the path in
    one step, so a failure leaves the old file as it was. True when the file
    was written; on false, failure (when given) says why, and for a file
    the disk refused failureDetail (when given) holds "<path>: <reason>". */
bool writeMidiFile (const juce::File& path, const std::vector<std::vector<ScoreNote>>& trackNotes,
                    const juce::StringArray& trackNames, const std::vector<std::vector<ControllerEvent>>& trackControllers,
                    const BounceModel& model, MidiWriteFailure* failure = nullptr, juce::String* failureDetail = nullptr);

