#include "meter/MedidorProcessor.h"

#include "meter/MedidorEditor.h"
#include "language/Translation.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/PartCodes.h"
#include "meterlink/SlotWords.h"
#include "meterlink/SteadyMillis.h"

#include <cmath>
#include <limits>

MedidorProcessor::MedidorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Salida", juce::AudioChannelSet::stereo(), true)),
      lastPublishedLoudness (std::numeric_limits<double>::quiet_NaN())
{
    writeOwnState (stateWhenMade);
    block.store (usableMedidorBlock());
    tryToClaimSlot();
    startTimer (heartbeatIntervalMillis);
}

void MedidorProcessor::tryToClaimSlot()
{
    auto* current = block.load();
    if (! medidorBlockIntact (current))
        return;
    claim = claimMeterSlot (current, steadyMillis());
    if (claim.slot == nullptr)
        return;
    // A command posted before this instance held the slot is not for it.
    // The audio thread sees the slot last, with its sequence and beat set.
    commandSeqSeen.store (loadWord (claim.slot->commandSeq));
    slotBeat.store (claim.lastBeat);
    slot.store (claim.slot);
}

MedidorProcessor::~MedidorProcessor()
{
    stopTimer();
    slot.store (nullptr);
    if (medidorBlockIntact (block.load()))
        releaseMeterSlot (claim, steadyMillis());
}

bool MedidorProcessor::isConnected() const noexcept
{
    return slot.load() != nullptr && medidorBlockIntact (block.load());
}

bool MedidorProcessor::isSeenByMainSide() const noexcept
{
    // The slot alone proves nothing: the main plug-in may hold another
    // object of the block's name (this one was removed and made again), or
    // not read the meters at all. It stamps the block it reads.
    auto* current = block.load();
    return isConnected() && medidorBlockIsNamed (current) && mainSideReads (*current, steadyMillis());
}

std::string MedidorProcessor::getConnectionProblem() const
{
    if (auto problem = medidorBlockProblem(); ! problem.empty())
        return problem;
    if (block.load() != nullptr && slot.load() == nullptr)
        return "Los 128 puestos del bloque compartido están ocupados por otros medidores; el de un medidor que se cerró de golpe queda libre a los 30 s. Este medidor lo vuelve a intentar solo.";
    return {};
}

bool MedidorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
        && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* MedidorProcessor::createEditor()
{
    applySavedLanguage ("Quillmere");
    return new MedidorEditor (*this);
}

uint32_t MedidorProcessor::getHeaderFlags() const noexcept
{
    auto* current = block.load();
    return medidorBlockIntact (current) ? (loadWord (current->calibrationFlags) & 3u) : 0u;
}

bool MedidorProcessor::calibrationWrittenThisSession() const noexcept
{
    auto* current = block.load();
    return medidorBlockIntact (current) && (loadWord (current->calibrationFlags) & calibrationFlagWritten) != 0;
}

void MedidorProcessor::setGanancia (float gainDb) noexcept
{
    if (std::isfinite (gainDb))
        ganancia.store (std::clamp (gainDb, -24.0f, 24.0f));
}

void MedidorProcessor::setEqActiva (bool on) noexcept { eqActiva.store (on); }

void MedidorProcessor::setParteFija (int32_t code) noexcept
{
    parteFija.store (std::clamp (code, -1, partCodeCount - 1));
    partChoiceDirty.store (true);
}

void MedidorProcessor::prepareToPlay (double sampleRate, int)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    listener.prepare (rate, std::max (1, getTotalNumInputChannels()));
    eqStates.assign (static_cast<size_t> (std::max (2, getTotalNumOutputChannels())), CorrectionEqState {});
    eqVersionApplied = 0;
    rampLength = static_cast<int32_t> (std::floor (0.05 * rate));
    rampStepsLeft = 0;
    rampCurrent = rampTarget = std::pow (10.0f, ganancia.load() / 20.0f);
    smoothedMeanSquare = 0.0;
    partChoiceDirty.store (true);
}

bool MedidorProcessor::ownsSlot (const MedidorSlot* held) const noexcept
{
    // The block's size is checked before each touch: a slot cut off the
    // shared object would fault.
    return held != nullptr && medidorBlockIntact (block.load()) && loadWord (held->heartbeat) == slotBeat.load();
}

void MedidorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n < 1)
        return;
    const juce::ScopedNoDenormals noDenormals;

    // The flags of the calibration file in the DAW; a change restarts the listener.
    const uint32_t flagsWord = getHeaderFlags();
    if (flagsWord != headerFlagsSeen)
    {
        headerFlagsSeen = flagsWord;
        partChoiceDirty.store (true);
    }
    const auto flags = trackTypeFlagsFromWord (flagsWord);
    if (partChoiceDirty.exchange (false))
    {
        const int32_t fixed = parteFija.load();
        const int32_t fixedIndex = fixed < 0 ? -1 : partCodeToCalibrationIndex (flags, fixed);
        // A short or layer track that the file does not hold: listening for
        // "any part" instead would measure somebody else's note.
        pinnedToInactiveTrack.store (fixed >= 0 && fixedIndex < 0);
        listener.restart (fixedIndex, partsPerTrackType * activeTrackTypeCount (flags));
    }

    HostTime time;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto ppq = position->getPpqPosition())
                time.ppq = *ppq;
            if (const auto bpm = position->getBpm())
                time.bpm = *bpm;
            time.playing = position->getIsPlaying();
        }
    }
    if (pinnedToInactiveTrack.load())
        time.playing = false;

    // Measured as it enters, before the correction.
    const int c = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const double meanSquare = listener.processBlock (buffer.getArrayOfReadPointers(), c, n, time);
    smoothedMeanSquare = 0.9 * smoothedMeanSquare + 0.1 * meanSquare;
    if (! std::isfinite (smoothedMeanSquare))
        smoothedMeanSquare = 0.0;
    level.store (static_cast<float> (loudnessFromMeanSquare (smoothedMeanSquare)));

    publishMeasurement (flagsWord);
    const auto& tracker = listener.tracker();
    calibrationState.store (tracker.state());
    layoutUnknown.store (tracker.state() == calibrationNotCalibration && tracker.heardBeyondLayout());
    candidateCode.store (calibrationIndexToPartCode (flags, tracker.candidateIndex()));

    applyCommands();
    applyGain (buffer);

    if (const int32_t version = eqVersion.load(); version != eqVersionApplied)
    {
        eqVersionApplied = version;
        designCorrectionEq (eqStates, { pasoAlto.load(), cuerpoHz.load(), cuerpoDb.load(), brilloHz.load(),
                                        brilloDb.load(), true }, rate);
    }
    runCorrectionEq (eqStates, { pasoAlto.load(), cuerpoHz.load(), cuerpoDb.load(), brilloHz.load(), brilloDb.load(),
                                 eqActiva.load() }, buffer);

    publishToSlot();
}

void MedidorProcessor::publishMeasurement (uint32_t flagsWord) noexcept
{
    const auto& tracker = listener.tracker();
    const double loudness = tracker.measuredLoudness();
    if (! std::isfinite (loudness))
        return;
    if (tracker.measuredIndex() == lastPublishedIndex && loudness == lastPublishedLoudness)
        return;
    lastPublishedIndex = tracker.measuredIndex();
    lastPublishedLoudness = loudness;
    const int32_t code = calibrationIndexToPartCode (trackTypeFlagsFromWord (flagsWord), tracker.measuredIndex());
    if (code < 0)
        return;

    // Bands first, the code and loudness that readers key on afterwards.
    auto* held = slot.load();
    if (ownsSlot (held))
    {
        storeWord (held->bandsValid, 0);
        if (tracker.bandLevelCount() == medidorBandCount)
        {
            for (int k = 0; k < medidorBandCount; ++k)
                storeFloat (held->bandLevelsDb[k], static_cast<float> (tracker.bandLevels()[static_cast<size_t> (k)]));
            storeWord (held->bandsValid, 1);
        }
    }
    parteMedida.store (code);
    medido.store (static_cast<float> (loudness));
}

void MedidorProcessor::applyCommands() noexcept
{
    auto* held = slot.load();
    if (! ownsSlot (held))
        return;
    const uint32_t sequence = loadWord (held->commandSeq);
    if (sequence == commandSeqSeen.load())
        return;
    commandSeqSeen.store (sequence);

    // Another process wrote these: a value that is not a finite number keeps
    // the current setting (a NaN passes every clamp).
    const auto command = readSlotCommand (*held);
    if (std::isfinite (command.gainDb))
        ganancia.store (std::clamp (command.gainDb, -24.0f, 24.0f));
    if (std::isfinite (command.highPassHz))
        pasoAlto.store (command.highPassHz < 0.0f ? 0.0f : std::min (2000.0f, command.highPassHz));
    if (std::isfinite (command.bodyHz))
        cuerpoHz.store (command.bodyHz);
    if (std::isfinite (command.bodyDb))
        cuerpoDb.store (std::clamp (command.bodyDb, -6.0f, 6.0f));
    if (std::isfinite (command.brightHz))
        brilloHz.store (command.brightHz);
    if (std::isfinite (command.brightDb))
        brilloDb.store (std::clamp (command.brightDb, -6.0f, 6.0f));
    eqActiva.store (command.eqOn);
    eqVersion.fetch_add (1);
}

void MedidorProcessor::applyGain (juce::AudioBuffer<float>& buffer) noexcept
{
    // Multiplicative ramp over 50 ms, so a new correction never clicks.
    const float target = std::pow (10.0f, ganancia.load() / 20.0f);
    if (std::abs (target - rampTarget) > std::numeric_limits<float>::epsilon() * rampTarget)
    {
        rampTarget = target;
        if (rampLength > 0)
        {
            rampStepsLeft = rampLength;
            rampFactor = std::exp ((std::log (rampTarget) - std::log (rampCurrent)) / static_cast<float> (rampLength));
        }
        else
        {
            rampCurrent = rampTarget;
            rampStepsLeft = 0;
        }
    }

    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (rampStepsLeft < 1)
    {
        if (std::abs (rampTarget - 1.0f) > 1e-6f)
            buffer.applyGain (rampTarget);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (rampStepsLeft > 0)
        {
            --rampStepsLeft;
            rampCurrent = rampStepsLeft > 0 ? rampCurrent * rampFactor : rampTarget;
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= rampCurrent;
    }
}

void MedidorProcessor::publishToSlot() noexcept
{
    auto* held = slot.load();
    if (! ownsSlot (held))
        return;
    const int32_t fixed = parteFija.load();
    const int32_t measuredCode = parteMedida.load();
    const int32_t served = fixed >= 0 ? fixed : measuredCode >= 0 ? measuredCode : candidateCode.load();
    storeInt (held->servedCode, served);
    storeInt (held->measuredCode, measuredCode);
    storeFloat (held->measuredLufs, medido.load());
    storeFloat (held->levelLufs, level.load());
    storeFloat (held->appliedGainDb, ganancia.load());
    storeInt (held->calibrationState, calibrationState.load());
    storeFloat (held->usedHighPassHz, pasoAlto.load());
    storeFloat (held->usedBodyDb, cuerpoDb.load());
    storeFloat (held->usedBrightDb, brilloDb.load());
    storeWord (held->usedEqOn, eqActiva.load() ? 1u : 0u);
}

void MedidorProcessor::heartbeat()
{
    // The block's name opens another object now (it was removed, perhaps
    // made again by another host): a slot here is seen by nobody who opens
    // the name. The slot is given back and one claimed in the new block.
    if (auto* named = followMedidorBlockName(); named != nullptr && named != block.load())
    {
        slot.store (nullptr);
        if (claim.slot != nullptr && medidorBlockIntact (block.load()))
            releaseMeterSlot (claim, steadyMillis());
        claim = {};
        block.store (named);
    }
    if (claim.slot != nullptr && ! medidorBlockIntact (block.load()))
    {
        // Another program cut the block short: nothing of it is touched again.
        slot.store (nullptr);
        claim = {};
    }
    // Without a place (all 128 were held, or this one was taken over): try
    // again at every beat, so a place that frees (a meter closed, or one
    // killed with its host gone stale after 30 s) is taken.
    if (claim.slot == nullptr)
    {
        tryToClaimSlot();
    }
    else if (beatMeterSlot (claim, steadyMillis()))
    {
        slotBeat.store (claim.lastBeat);
    }
    else
    {
        // Taken over by another meter while this one was stalled: the slot
        // is theirs now.
        slot.store (nullptr);
        claim = {};
    }
    publishToSlot();
}
