// The processor's MIDI exports: the sequence header of the current piece,
// the bounce model and export tracks, and the three files (base melody,
// orchestration, one part).

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "engine/BarMap.h"
#include "engine/OrchestrationPlan.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"

#include <cmath>

namespace
{
    constexpr int32_t defaultTempo = 112;

    /** CC7 value of a balance gain in dB: 100 at 0 dB, 6 dB to double,
        1..127. */
    int32_t cc7OfGain (double gainDb)
    {
        return std::clamp (roundHalfAway (100.0 * std::pow (10.0, gainDb / 40.0)), 1, 127);
    }

    /** What a file's conductor track is built from. */
    struct HeaderSource
    {
        const Form& form;
        int32_t tempo = defaultTempo;
        PieceMetre metre;
        int32_t tonic = 0;   ///< pitch class 0..11
        int32_t mode = 0;    ///< scale index of the piece
        int32_t homecoming = -1; ///< tick where a lifted last section is back in the tonic, -1 none
    };

    /** The header of a piece: ppq, tempo map with the closing ritardando,
        metre, key and mode per section; the bounce options at their
        defaults. */
    BounceModel sequenceHeaderOf (const HeaderSource& source, const juce::String& sequenceName)
    {
        BounceModel model;
        model.ppq = source.metre.ppq;
        model.tempo = source.tempo;
        model.tonic = source.tonic;
        model.minor = isMinorMode (source.mode) ? 1 : 0;
        model.sequenceName = sequenceName;

        const int32_t numerator = source.metre.numerator;
        const int32_t denominator = source.metre.denominator;
        const Timeline piece = buildTimeline (source.form, source.tempo, numerator, denominator, source.metre.ppq,
                                              source.tonic, model.minor != 0);

        for (size_t i = 0; i < piece.sections.size(); ++i)
        {
            const auto& s = piece.sections[i];
            model.timeSignatures.push_back ({ s.start, s.numerator, s.denominator });
            model.tempoChanges.push_back ({ s.start, s.tempo });
            model.keyChanges.push_back ({ s.start, s.key });
            const int32_t mode = source.form.sectionMode (static_cast<int32_t> (i), source.mode);
            model.keyMinorFlags.push_back (isMinorMode (mode) ? 1 : 0);
        }

        // A chapter whose last scene lifts its climax closes in the tonic:
        // the signature comes home with the closing chord, in the last
        // scene's mode.
        if (! piece.sections.empty() && source.homecoming > piece.sections.back().start
            && source.homecoming < piece.endTick() && floorMod (piece.sections.back().key, 12) != floorMod (source.tonic, 12))
        {
            model.keyChanges.push_back ({ source.homecoming, floorMod (source.tonic, 12) });
            model.keyMinorFlags.push_back (model.keyMinorFlags.back());
        }

        // The closing ritardando, beat by beat over the last bars. Its first
        // step may fall on the last section's start (a last section of one
        // or two bars): the file then states the one tempo that sounds there.
        for (const auto& point : piece.ritardando)
        {
            const int32_t bpm = piece.tempoAt (point.tick);
            if (! model.tempoChanges.empty() && model.tempoChanges.back().tick == point.tick)
                model.tempoChanges.back().bpm = bpm;
            else
                model.tempoChanges.push_back ({ point.tick, bpm });
        }

        if (model.timeSignatures.empty() || model.tempoChanges.empty())
        {
            model.timeSignatures.push_back ({ 0, numerator, denominator });
            model.tempoChanges.push_back ({ 0, source.tempo < 1 ? defaultTempo : source.tempo });
        }
        return model;
    }

    juce::StringArray partDisplayNames()
    {
        juce::StringArray names;
        for (int32_t p = 0; p < numParts; ++p)
            names.add (partDisplayName (p));
        return names;
    }
}

BounceModel MelvaneProcessor::buildSequenceHeader (const juce::String& sequenceName)
{
    const StateLock lock (stateLock);
    // The generation's own grid, metre, key and mode: the base melody may
    // have been replaced since it was orchestrated.
    return sequenceHeaderOf ({ currentForm, tempo, pieceMetre, std::max (keyUsed, 0), pieceMode, timeline.homecoming },
                             sequenceName);
}

BounceModel MelvaneProcessor::buildBounceModel (const juce::String& sequenceName)
{
    BounceModel model = buildSequenceHeader (sequenceName);
    const StateLock lock (stateLock);

    model.bounceSplit = bounce.bounceSplit;
    model.fullOrchestra = fullOrchestra;
    model.bounceAllowed.assign (bounce.bounceAllowed.begin(), bounce.bounceAllowed.end());
    model.bounceLead = bounce.bounceLead;
    model.bounceDur = bounce.bounceDur;
    model.bounceTechs.assign (bounce.bounceTechs.begin(), bounce.bounceTechs.end());
    model.bounceSpans.assign (bounce.bounceSpans.begin(), bounce.bounceSpans.end());
    model.bounceOneChannel = bounce.bounceOneChannel;
    model.bounceVibratoCC = bounce.bounceVibratoCC;
    model.bounceBendRange = bounce.bounceBendRange;
    model.bounceCapa = bounce.bounceCapa;

    if (! timeline.sections.empty())
    {
        Form bars;
        for (const auto& s : timeline.sections)
        {
            Section section;
            section.bars = s.bars;
            section.timeNumerator = s.numerator;
            section.timeDenominator = s.denominator;
            bars.sections.push_back (section);
        }
        model.barStarts = buildBarMap (bars, model.ppq, 4, 4).starts;
    }

    if (bounce.equilibrioCC7)
    {
        model.cc7Volumes.assign (static_cast<size_t> (numBalanceTrackCodes), -1);
        for (size_t code = 0; code < model.cc7Volumes.size() && code < bounce.equilibrio.size(); ++code)
            model.cc7Volumes[code] = cc7OfGain (bounce.equilibrio[code]);
    }
    return model;
}

std::vector<ExportTrack> MelvaneProcessor::buildExportTracks()
{
    const auto model = buildBounceModel ("bounce");
    const StateLock lock (stateLock);
    const std::vector<std::vector<ScoreNote>> notes (parts.begin(), parts.end());
    const std::vector<std::vector<ControllerEvent>> lanes (controllerLanes.begin(), controllerLanes.end());
    return buildExportTrackList (notes, partDisplayNames(), lanes, model);
}

juce::String MelvaneProcessor::midiExportFailureMessage() const
{
    auto text = tr (midiWriteFailureText (midiExportFailure));
    if (midiExportFailure == MidiWriteFailure::cannotWrite && midiExportFailureDetail.isNotEmpty())
        text << ": " << midiExportFailureDetail;
    return text;
}

bool MelvaneProcessor::exportBaseMelodyMidi()
{
    std::vector<ScoreNote> notes;
    {
        const StateLock lock (stateLock);
        notes = baseMelody.notes;
    }
    if (notes.empty())
    {
        midiExportFailure = MidiWriteFailure::noNotes;
        return false;
    }
    for (auto& n : notes)
        n.part = 0;

    const auto path = getOutputFolder().getChildFile (baseMelodyMidiFileName);
    // No bounce options: the melody goes out as it is, on channel index 0,
    // on its own grid and in its own key and mode. A melody drawn by hand
    // (root -1) takes the key the generation found.
    BounceModel model;
    {
        const StateLock lock (stateLock);
        const int32_t tonic = baseMelody.root >= 0 ? floorMod (baseMelody.root, 12) : std::max (keyUsed, 0);
        model = sequenceHeaderOf ({ currentForm, tempo, pieceMetreOf (baseMelody), tonic, baseMelody.scale },
                                  tr ("Melodia base"));
    }
    if (! writeMidiFile (path, { notes }, { "Base" }, {}, model, &midiExportFailure, &midiExportFailureDetail))
        return false;

    const StateLock lock (stateLock);
    lastBaseMelodyMidiPath = path;
    return true;
}

bool MelvaneProcessor::exportOrchestraMidi()
{
    const auto model = buildBounceModel (productName);
    const auto path = getOutputFolder().getChildFile (orchestraMidiFileName);

    // The writer reads the lists where they are: lent to it under the state
    // lock, moved out and back rather than copied (a long piece holds
    // millions of controller events).
    const StateLock lock (stateLock);
    std::vector<std::vector<ScoreNote>> notes (std::make_move_iterator (parts.begin()), std::make_move_iterator (parts.end()));
    std::vector<std::vector<ControllerEvent>> lanes (std::make_move_iterator (controllerLanes.begin()),
                                                     std::make_move_iterator (controllerLanes.end()));
    const auto giveBack = [&]
    {
        std::move (notes.begin(), notes.end(), parts.begin());
        std::move (lanes.begin(), lanes.end(), controllerLanes.begin());
    };
    if (totalNoteCount (notes) == 0)
    {
        giveBack();
        midiExportFailure = MidiWriteFailure::noNotes;
        return false;
    }
    const bool written = writeMidiFile (path, notes, partDisplayNames(), lanes, model, &midiExportFailure, &midiExportFailureDetail);
    giveBack();
    if (written)
        lastOrchestraMidiPath = path;
    return written;
}

std::function<MidiWriteFailure()> MelvaneProcessor::prepareOrchestraMidiWrite (juce::File& path, juce::String* failureDetail)
{
    std::vector<std::vector<ScoreNote>> notes;
    std::vector<std::vector<ControllerEvent>> lanes;
    {
        const StateLock lock (stateLock);
        notes.assign (parts.begin(), parts.end());
        lanes.assign (controllerLanes.begin(), controllerLanes.end());
    }
    path = getOutputFolder().getChildFile (orchestraMidiFileName);
    if (totalNoteCount (notes) == 0)
        return [] { return MidiWriteFailure::noNotes; };
    return [notes = std::move (notes), lanes = std::move (lanes), names = partDisplayNames(),
            model = buildBounceModel (productName), path, failureDetail]
    {
        auto failure = MidiWriteFailure::none;
        return writeMidiFile (path, notes, names, lanes, model, &failure, failureDetail) ? MidiWriteFailure::none : failure;
    };
}

bool MelvaneProcessor::exportPartMidiFile (int32_t part)
{
    std::vector<std::vector<ScoreNote>> notes (static_cast<size_t> (numParts));
    std::vector<std::vector<ControllerEvent>> lanes (static_cast<size_t> (numParts));
    {
        const StateLock lock (stateLock);
        if (part >= 0 && part < numParts)
        {
            notes[static_cast<size_t> (part)] = parts[static_cast<size_t> (part)];
            lanes[static_cast<size_t> (part)] = controllerLanes[static_cast<size_t> (part)];
        }
    }
    if (part < 0 || part >= numParts || notes[static_cast<size_t> (part)].empty())
    {
        midiExportFailure = MidiWriteFailure::noNotes;
        return false;
    }

    auto model = buildBounceModel (partDisplayName (part));
    model.fullOrchestra = false; // the silent parts get no tracks
    const auto path = getOutputFolder().getChildFile (partMidiFileName (part));
    if (! writeMidiFile (path, notes, partDisplayNames(), lanes, model, &midiExportFailure, &midiExportFailureDetail))
        return false;

    const StateLock lock (stateLock);
    lastBaseMelodyMidiPath = path;
    return true;
}
