// The processor's undo steps. takeUndoSnapshot and restoreUndoSnapshot are the
// one place that lists what a step holds: a field added to UndoSnapshot gets
// its line in both.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "platform/MillisecondClock.h"
#include "platform/StageClock.h"

UndoSnapshot MelvaneProcessor::takeUndoSnapshot (const juce::String& label)
{
    const StateLock lock (stateLock);
    UndoSnapshot s;
    s.label = label;
    s.melody = baseMelody;
    s.structure = structure;
    s.structureApplied = structureApplied;
    s.chapterHold = chapterHold;
    s.style = style;
    s.formIndex = formIndex;
    s.textureTarget = textureTarget;
    s.autoInstruments = autoInstruments;
    s.useImported = useImported;
    s.learn = learn;
    s.fullOrchestra = fullOrchestra;
    s.midiInputTrack = midiInputTrack;
    s.genTonic = genTonic;
    s.genScale = genScale;
    s.genPhraseBars = genPhraseBars;
    s.genDensity = genDensity;
    s.genRandomness = genRandomness;
    s.genStepsToLeaps = genStepsToLeaps;
    s.generation = takeGeneration();
    s.activeVariation = activeVariation;
    for (int32_t i = 0; i < getNumVariations(); ++i)
        s.variations.push_back (getVariation (i));
    // While the previous generation is heard, the active variation waits in
    // the swap area with its latest edits, and what the project holds is not
    // that variation: the step keeps the variation whole and none active, so
    // choosing one after the undo never writes the previous piece over it.
    if (showingPrevious && activeVariation >= 0 && activeVariation < static_cast<int32_t> (s.variations.size()))
    {
        s.variations[static_cast<size_t> (activeVariation)] = swapGeneration;
        s.activeVariation = -1;
    }
    s.bounce = bounce;
    s.percussionMap = percussionMap;
    for (int part = 0; part < numParts; ++part)
    {
        const auto i = static_cast<size_t> (part);
        s.partPresets[i] = sampler.getPartPreset (part);
        s.partLayerPresets[i] = sampler.getPartLayerPreset (part);
        s.partArticulations[i] = sampler.getPartArticulation (part);
        s.partGains[i] = sampler.getPartGain (part);
        s.partLayerMixes[i] = sampler.getPartLayerMix (part);
        s.partInstruments[i] = sampler.getPartInstrument (part);
        s.partLayerInstruments[i] = sampler.getPartLayerInstrument (part);
    }
    s.reverbMix = sampler.getReverbMix();
    s.masterGain = sampler.getMasterGain();
    s.articulationAmount = sampler.getArticulationAmount();
    s.importedMaterial = importedMaterial;
    return s;
}

void MelvaneProcessor::restoreUndoSnapshot (UndoSnapshot&& s)
{
    baseMelody = std::move (s.melody);
    structure = std::move (s.structure);
    structureApplied = s.structureApplied;
    chapterHold = s.chapterHold;
    style = s.style;
    formIndex = s.formIndex;
    textureTarget = s.textureTarget;
    autoInstruments = s.autoInstruments;
    useImported = s.useImported;
    learn = s.learn;
    fullOrchestra = s.fullOrchestra;
    midiInputTrack = s.midiInputTrack;
    genTonic = s.genTonic;
    genScale = s.genScale;
    genPhraseBars = s.genPhraseBars;
    genDensity = s.genDensity;
    genRandomness = s.genRandomness;
    genStepsToLeaps = s.genStepsToLeaps;

    // The generation as one unit (its sounds go back with the sampler's
    // per-part settings below).
    auto& g = s.generation;
    parts = std::move (g.parts);
    controllerLanes = std::move (g.controllerLanes);
    scores = g.scores;
    report = std::move (g.report);
    tempo = g.piece.tempo;
    currentForm = std::move (g.piece.form);
    timeline = std::move (g.piece.timeline);
    keyUsed = g.piece.keyUsed;
    pieceMetre = g.piece.metre;
    pieceMode = g.piece.mode;
    pieceScales = std::move (g.piece.pieceScales);
    reincorporatedCount = g.piece.reincorporatedCount;
    reincorporatedParts = std::move (g.piece.reincorporatedParts);
    chapterMusicToken = std::move (g.piece.chapterMusic);

    variationParts.clear();
    variationLanes.clear();
    variationScores.clear();
    variationReports.clear();
    variationPieces.clear();
    for (auto& v : s.variations)
    {
        variationParts.push_back (std::move (v.parts));
        variationLanes.push_back (std::move (v.controllerLanes));
        variationScores.push_back (v.scores);
        variationReports.push_back (std::move (v.report));
        variationPieces.push_back (std::move (v.piece));
    }
    activeVariation = s.activeVariation < static_cast<int32_t> (variationPieces.size()) ? s.activeVariation : -1;

    bounce = std::move (s.bounce);
    percussionMap = s.percussionMap;
    importedMaterial = std::move (s.importedMaterial);

    // Only what this step's change taught or forgot is taken back.
    auto& learned = LearnedStyle::instance();
    for (auto lesson = s.learnedStyle.lessons.rbegin(); lesson != s.learnedStyle.lessons.rend(); ++lesson)
        learned.unlearnFromNotes (lesson->notes, lesson->ppq);
    if (! s.learnedStyle.forgotten.empty())
        learned.addText (s.learnedStyle.forgotten);

    // The sampler's setters store per-part atomics that the audio thread reads.
    for (int part = 0; part < numParts; ++part)
    {
        const auto i = static_cast<size_t> (part);
        sampler.setPartPreset (part, s.partPresets[i]);
        sampler.setPartLayer (part, s.partLayerPresets[i], s.partLayerMixes[i]);
        sampler.setPartInstruments (part, s.partInstruments[i], s.partLayerInstruments[i]);
        sampler.setPartArticulation (part, s.partArticulations[i]);
        sampler.setPartGain (part, s.partGains[i]);
    }
    sampler.setReverbMix (s.reverbMix);
    sampler.setMasterGain (s.masterGain);
    sampler.setArticulationAmount (s.articulationAmount);
}

bool MelvaneProcessor::pushUndoStep (const juce::String& label, bool coalesce)
{
    const StateLock lock (stateLock);
    ++projectChanges;
    const uint32_t now = platform::millisecondCounter();

    if (coalesce && undoHistory.continuesLastStep (label, now))
        return false; // the step recorded at the start of this run already holds the state before it

    const platform::ScopedStage stage ("undo snapshot");
    undoHistory.record (takeUndoSnapshot (label), now);
    return true;
}

bool MelvaneProcessor::undo()
{
    completeVariations(); // the series' own step is the one an undo takes
    const StateLock lock (stateLock);

    UndoSnapshot step;
    if (! undoHistory.takeNewest (step))
        return false;

    restoreUndoSnapshot (std::move (step));
    ++projectChanges;

    // The previous generation stashed for A/B belongs to a state that is gone.
    hasPrevious = false;
    showingPrevious = false;
    previousGeneration = {};
    swapGeneration = {};

    if (stateRestoredHook)
        stateRestoredHook(); // still under the lock: the editor's refresh takes it again on this thread
    return true;
}

juce::String MelvaneProcessor::getUndoLabel()
{
    const StateLock lock (stateLock);
    return undoHistory.newestLabel();
}

void MelvaneProcessor::learnStyleFromMelody (const std::vector<ScoreNote>& notes, int32_t ppq)
{
    LearnedStyle::instance().learnFromNotes (notes, ppq);
    {
        const StateLock lock (stateLock);
        if (auto* step = undoHistory.newest())
            step->learnedStyle.lessons.push_back ({ notes, ppq });
    }
    if (learnedStyleChangedHook)
        learnedStyleChangedHook();
}
