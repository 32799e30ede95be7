// The processor's side of the balance: the calibration file for the meters,
// the meters' readings, the corrections computed from them and their
// delivery to the live meters.

#include "core/MelvaneProcessor.h"

#include "core/BalanceCorrection.h"
#include "core/CalibrationNotes.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "meterlink/CalibrationTiming.h"
#include "meterlink/MedidorBlockFile.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/PartCodes.h"
#include "meterlink/SteadyMillis.h"

#include <cmath>

namespace
{
    constexpr const char* calibrationMidiFileName = "calibracion.mid";
}

std::pair<bool, bool> MelvaneProcessor::getBounceSplitFlags()
{
    const StateLock lock (stateLock);
    return { bounce.bounceSplit, bounce.bounceCapa };
}

bool MelvaneProcessor::writeCalibrationMidi()
{
    auto model = buildBounceModel ("Calibracion");
    const TrackTypeFlags flags { model.bounceSplit, model.bounceCapa };
    // Nothing of the piece: one tempo, C major, every part's track.
    model.tempo = calibrationTempoBpm;
    model.tonic = 0;
    model.minor = 0;
    model.fullOrchestra = true;
    model.tempoChanges.clear();
    model.timeSignatures.clear();
    model.keyChanges.clear();
    model.keyMinorFlags.clear();
    model.bounceAllowed.clear();
    model.bounceSpans.clear();
    model.barStarts.clear();
    model.cc7Volumes.clear();

    const auto map = getPercussionMap();
    const auto overrides = copyPartRanges();
    const int32_t ppq = modelPpq (model);

    const auto layer = calibrationLayerNotes (flags, ppq, overrides, map);
    model.layerNotes.assign (layer.begin(), layer.end());
    const auto longNotes = calibrationLongNotes (map, flags, ppq, overrides);
    const std::vector<std::vector<ScoreNote>> notes (longNotes.begin(), longNotes.end());
    const auto controllers = calibrationControllers();
    const std::vector<std::vector<ControllerEvent>> lanes (controllers.begin(), controllers.end());

    juce::StringArray names;
    for (int32_t part = 0; part < numParts; ++part)
        names.add (partDisplayName (part));

    const auto path = getOutputFolder().getChildFile (calibrationMidiFileName);
    if (! writeMidiFile (path, notes, names, lanes, model, &midiExportFailure, &midiExportFailureDetail))
        return false;

    {
        const StateLock lock (stateLock);
        lastCalibrationMidiPath = path;
    }
    if (auto* block = usableMedidorBlock())
        storeCalibrationFlagsThroughFile (block, calibrationFlagsWord (flags) | calibrationFlagWritten);
    return true;
}

std::vector<MedidorReading> MelvaneProcessor::listMeasuredParts()
{
    // Through the descriptor, never the mapped pages: a peer that cuts the
    // block short makes this read fail instead of killing the host.
    // The block the name opens now, stamped as read so that its meters know
    // they are seen.
    return readMetersAsMainSide (steadyMillis());
}

std::vector<double> MelvaneProcessor::collectBalanceMeasurements()
{
    return ::collectBalanceMeasurements (listMeasuredParts());
}

std::vector<std::vector<double>> MelvaneProcessor::collectBandLevels()
{
    return ::collectBandLevels (listMeasuredParts());
}

int32_t MelvaneProcessor::computeBalanceCorrection()
{
    // One snapshot of the meters for both the loudness and the bands.
    const auto readings = listMeasuredParts();
    const auto measured = ::collectBalanceMeasurements (readings);
    int32_t count = 0;
    for (double m : measured)
        count += std::isfinite (m) ? 1 : 0;
    if (count == 0)
        return 0;

    const auto bands = ::collectBandLevels (readings);
    const auto rows = computeEqCorrections (bands, copyPartRanges());

    // With the equaliser on, each meter's high-pass, body and brightness
    // change its track's loudness after the gain: the gain is computed on
    // the loudness the track will have once equalised (what the meter will
    // run is known, and so are the track's bands), so it lands on its target.
    bool equalise = false;
    {
        const StateLock lock (stateLock);
        equalise = bounce.ecualizar;
    }
    auto heard = measured;
    if (equalise)
        for (size_t j = 0; j < heard.size() && j < rows.size() && j < bands.size(); ++j)
            if (std::isfinite (heard[j]) && ! bands[j].empty())
                heard[j] += equalisedLoudnessChange (bands[j], rows[j]);
    const auto gains = computeGainCorrections (heard);
    const auto shortfalls = gainCorrectionShortfalls (heard);

    const StateLock lock (stateLock);
    balanceLimitedTracks.clear();
    for (size_t j = 0; j < shortfalls.size(); ++j)
        if (std::isfinite (measured[j]) && shortfalls[j] != 0.0)
            balanceLimitedTracks.emplace_back (static_cast<int32_t> (j), shortfalls[j]);
    pushUndoStep (tr ("equilibrio"), false);
    for (size_t j = 0; j < bounce.equilibrio.size() && j < gains.size(); ++j)
        if (std::isfinite (measured[j]))
            bounce.equilibrio[j] = roundHalfAway (gains[j] * 10.0) / 10.0;
    for (size_t j = 0; j < bounce.eq.size() && j < rows.size(); ++j)
    {
        bounce.eq[j].pasoAlto = rows[j].pasoAlto;
        if (j < bands.size() && ! bands[j].empty())
        {
            bounce.eq[j].cuerpoHz = rows[j].cuerpoHz;
            bounce.eq[j].cuerpoDb = rows[j].cuerpoDb;
            bounce.eq[j].brilloHz = rows[j].brilloHz;
            bounce.eq[j].brilloDb = rows[j].brilloDb;
        }
    }
    return count;
}

std::vector<std::pair<int32_t, double>> MelvaneProcessor::getBalanceLimitedTracks()
{
    const StateLock lock (stateLock);
    return balanceLimitedTracks;
}

int32_t MelvaneProcessor::publishBalanceToMeters()
{
    auto* block = usableMedidorBlock();
    if (block == nullptr)
        return 0;

    BounceSettings copy;
    {
        const StateLock lock (stateLock);
        copy = bounce;
    }

    // Read and written through the descriptor, not the mapped pages: another
    // process may cut the block short at any moment (the size checked above
    // says nothing about the next access), and a touch of a cut page would
    // kill the host with SIGBUS. A cut shows as a failed read or write; the
    // block is then given up and medidorBlockProblem says why.
    const uint32_t now = steadyMillis();
    const auto slots = copyMedidorBlock (block);
    if (! slots.has_value())
        return 0;
    int32_t written = 0;
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        const auto& slot = slots->slots[i];
        if (slot.inUse == 0 || ! heartbeatIsLive (now, slot.heartbeat))
            continue;
        const auto code = static_cast<int32_t> (slot.servedCode);
        if (code < 0 || code >= static_cast<int32_t> (copy.equilibrio.size()))
            continue;
        const auto& row = copy.eq[static_cast<size_t> (code)];
        SlotCommand command;
        command.highPassHz = static_cast<float> (row.pasoAlto);
        command.bodyHz = static_cast<float> (row.cuerpoHz);
        command.bodyDb = static_cast<float> (row.cuerpoDb);
        command.brightHz = static_cast<float> (row.brilloHz);
        command.brightDb = static_cast<float> (row.brilloDb);
        command.eqOn = copy.ecualizar;
        command.gainDb = static_cast<float> (copy.equilibrio[static_cast<size_t> (code)]);
        if (! postSlotCommandThroughFile (block, i, command, slot.commandSeq))
            return written;
        ++written;
    }
    return written;
}
