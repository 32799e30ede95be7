// The orchestration driver: a base melody becomes a whole generation (form,
// tempo map, key, harmony, 36 parts, controller lanes, scores, sounds and
// report) and "orquesta.mid". The run builds a new generation record on the
// side and puts it in place only once it is complete; when its MIDI file
// cannot be written, the generation that was there before comes back.

#include "core/MelvaneProcessor.h"

#include "core/ProjectLimits.h"
#include "core/ProjectEncodings.h"
#include "core/ProjectFile.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "engine/Arrangement.h"
#include "engine/ArrangementPasses.h"
#include "engine/ControllerCurves.h"
#include "engine/GenerationReport.h"
#include "engine/Harmony.h"
#include "engine/OrchestrationPasses.h"
#include "engine/OrchestrationPlan.h"
#include "engine/OrchestrationScoring.h"
#include "engine/PartInstruments.h"
#include "engine/Styles.h"
#include "export/MidiExportFiles.h"
#include "platform/MillisecondClock.h"
#include "platform/StageClock.h"

#include <optional>

namespace
{
    // Fewer melody notes than this make canOrchestrate refuse the run.
    constexpr int32_t minimumMelodyNotes = 4;

    /** The wall clock in milliseconds, truncated to its low 32 bits. */
    int32_t timeSeed()
    {
        // Going through uint32_t keeps the low 32 bits of the millisecond count; the result may be
        // negative.
        return static_cast<int32_t> (static_cast<uint32_t> (platform::currentTimeMillis()));
    }

    /** Styles whose strings take the section-string sounds 5, 7 and 9 and
        whose upper strings play without a second layer. */
    bool usesSectionStrings (int32_t style) noexcept
    {
        return style == 1 || style == 8 || style == 9 || style == 11;
    }

    // Builds the thinned and reduced variants of the full texture and scores all three with the
    // piece's style, form and grid. chooseTexture then picks one by the target; any other outcome
    // keeps the full texture.
    PartNoteLists chosenTexture (const PartNoteLists& full, int32_t style, const Form& form, const PieceMetre& metre,
                                 int32_t textureTarget)
    {
        const auto thinned = thinnedTexture (full);
        const auto reduced = reducedTexture (full);
        const auto overall = [&] (const PartNoteLists& variant)
        {
            return scoreOrchestration (variant, style, form, metre.ppq, metre.numerator, metre.denominator).overall;
        };
        switch (chooseTexture (textureTarget, overall (full), overall (thinned), overall (reduced)))
        {
            case TextureChoice::thinned: return thinned;
            case TextureChoice::reduced: return reduced;
            case TextureChoice::full: break;
        }
        return full;
    }

    /** The sounds of a new generation, starting from those the sampler holds:
        with automatic instruments every part's preset and second layer by the
        style and texture level, and always the gains of the result. */
    PartSounds generationSounds (const MultiSampler& sampler, PartSounds sounds, int32_t style, int32_t level,
                                 bool autoInstruments, double clarity)
    {
        // Presets and layers are replaced only with automatic instruments; otherwise the sampler's
        // current sounds pass through and only the gains change.
        if (autoInstruments)
        {
            const auto chosen = generationInstruments (style, level);
            for (int32_t p = 0; p < numParts; ++p)
            {
                const auto i = static_cast<size_t> (p);
                sounds.presets[i] = sampler.presetForInstrument (p, chosen.main[i]);
                // A layer instrument below zero means no second layer, stored as preset -1.
                sounds.layerPresets[i] = chosen.layer[i] >= 0 ? sampler.presetForInstrument (p, chosen.layer[i]) : -1;
                sounds.layerMixes[i] = chosen.layerMix[i];
            }
            sounds.instruments = chosen.main;
            sounds.layerInstruments = chosen.layer;
        }
        // Gains are set in both cases, from the texture level and the scores' clarity.
        sounds.gains = orchestraPartGains (level, clarity);
        return sounds;
    }

    /** Bytes of the project document as it would be saved (UTF-8 XML text). */
    int64_t savedProjectBytes (const juce::ValueTree& project)
    {
        const auto xml = project.createXml();
        // A tree that yields no XML counts as zero bytes.
        if (xml == nullptr)
            return 0;
        packLongTexts (*xml); // as saveProjectFile writes it
        return static_cast<int64_t> (xml->toString().getNumBytesAsUTF8());
    }
}

// Each part starts from its table row and from the style's instrument for the level. In styles 1,
// 8, 9 and 11, parts 12 to 14 take sounds 5, 7 and 9, and parts 11 to 13 lose their second layer
// and its mix.
GenerationInstruments generationInstruments (int32_t style, int32_t level)
{
    GenerationInstruments chosen;
    for (int32_t p = 0; p < numParts; ++p)
    {
        const auto i = static_cast<size_t> (p);
        const auto row = partInstrumentRow (p);
        chosen.main[i] = partInstrument (p, style, level);
        chosen.layer[i] = row.layerInstrument;
        chosen.layerMix[i] = row.layerMix;
    }
    if (usesSectionStrings (style))
    {
        chosen.main[12] = 5;
        chosen.main[13] = 7;
        chosen.main[14] = 9;
        for (const size_t p : { 11u, 12u, 13u })
        {
            chosen.layer[p] = -1;
            chosen.layerMix[p] = 0.0f;
        }
    }
    return chosen;
}

// Returns true only when a generation is composed and put in place; otherwise generationFailure
// carries the reason.
bool MelvaneProcessor::orchestrate (int32_t seed)
{
    // A hook result of 1 is success and any other non-negative result is a failure the hook
    // handled. A negative result lets the ordinary run go on.
    if (generationHook)
    {
        // The book workflow recomposes its chapter instead while it has one.
        const int32_t taken = generationHook (seed != 0 ? seed : timeSeed());
        if (taken >= 0)
        {
            generationFailure = taken == 1 ? "" : "No se ha podido componer la música.";
            return taken == 1;
        }
    }

    const auto input = takeOrchestrationInput();
    if (! canOrchestrate (input))
        return false;
    // A seed of zero asks for one from the clock, the same substitution the hook receives above.
    if (seed == 0)
        seed = timeSeed();
    return installGeneration (composeGeneration (input, seed), input);
}

// Project fields are copied under one lock. Ranges, the percussion map and per-part articulations
// come afterwards through their own accessors, so composing works on this copy.
OrchestrationInput MelvaneProcessor::takeOrchestrationInput()
{
    OrchestrationInput run;
    {
        const StateLock lock (stateLock);
        run.melody = baseMelody;
        run.style = style;
        run.formIndex = formIndex;
        run.structure = structure;
        run.structureApplied = structureApplied;
        run.fullOrchestra = fullOrchestra;
        run.textureTarget = textureTarget;
        run.autoInstruments = autoInstruments;
        run.useImported = useImported;
        run.importedMaterial = importedMaterial;
    }
    run.ranges = copyPartRanges();
    run.percussionMap = getPercussionMap();
    run.articulations.resize (static_cast<size_t> (numParts));
    for (int32_t p = 0; p < numParts; ++p)
        run.articulations[static_cast<size_t> (p)] = sampler.getPartArticulation (p);
    return run;
}

// Needs at least four notes and one bar; each refusal leaves its message in generationFailure.
bool MelvaneProcessor::canOrchestrate (const OrchestrationInput& run)
{
    if (run.melody.notes.size() < static_cast<size_t> (minimumMelodyNotes))
    {
        generationFailure = "Faltan notas (mínimo 4)";
        return false;
    }
    if (run.melody.bars < 1)
    {
        generationFailure = "La melodía base no tiene compases";
        return false;
    }
    return true;
}

ComposedGeneration MelvaneProcessor::composeGeneration (OrchestrationInput run, int32_t seed)
{
    // Kept in an optional so the generation stage can be replaced by the report stage further
    // down.
    std::optional<platform::ScopedStage> stage (std::in_place, "generation");

    // One grid for every step: harmony, arrangement, scores, curves, bars.
    const PieceMetre metre = pieceMetreOf (run.melody);
    Melody& melody = run.melody;
    // The melody copy is put on the piece's metre, so harmony, arrangement, scores, curves and
    // bars share one grid.
    melody.ppq = metre.ppq;
    melody.timeNumerator = metre.numerator;
    melody.timeDenominator = metre.denominator;
    const int32_t pieceStyle = run.style;

    // Form, tempo and length.
    const PieceLength length = choosePieceLength (seed, pieceStyle, run.formIndex, metre);

    ComposedGeneration composed;
    GenerationRecord& next = composed.record;
    GenerationPiece& piece = next.piece;
    piece.tempo = length.tempo;
    // The user's structure is used only when applied and non-empty. Otherwise a predefined form is
    // fitted to the chosen bar count and chamber solos are assigned for the style.
    if (run.structureApplied && ! run.structure.sections.empty())
    {
        piece.form = usableStructure (run.structure); // the user's bars stand as drawn
    }
    else
    {
        piece.form = fitFormToLength (predefinedForm (run.formIndex), length.bars);
        assignChamberSolos (piece.form, pieceStyle);
    }
    const Form& work = piece.form;

    // Key and tempo map.
    const int32_t key = melody.root >= 0 ? floorMod (melody.root, 12) : melody.detectKey();
    piece.keyUsed = key;
    piece.metre = metre;
    piece.mode = melody.scale;
    // Scales 1 and 2 are treated as minor for the tempo map.
    const bool minor = melody.scale == 1 || melody.scale == 2;
    piece.timeline = buildTimeline (work, piece.tempo, metre.numerator, metre.denominator, metre.ppq, key, minor);

    // Harmony and arrangement, then the ensemble and the texture.
    const auto chords = harmonizeMelody (melody, pieceStyle, key, work);
    const auto& ranges = run.ranges;
    PartNoteLists arranged;
    {
        // One list per row of the part table, which always has the 36 parts.
        auto lists = arrangeAccompaniment (melody, chords, pieceStyle, key, work, run.percussionMap, ranges);
        // Only as many lists as both sides hold are moved; any rows beyond that stay empty.
        for (size_t p = 0; p < arranged.size() && p < lists.size(); ++p)
            arranged[p] = std::move (lists[p]);
    }
    // keepStyleEnsemble runs only when the full orchestra is off, and before the texture is
    // chosen.
    if (! run.fullOrchestra)
        keepStyleEnsemble (arranged, pieceStyle, work);
    PartNoteLists notes = chosenTexture (arranged, pieceStyle, work, metre, run.textureTarget);

    // Room for the guide melody, the imported tracks, the guide on top.
    clearGuideOctaves (notes, pieceStyle);
    // Imported tracks are placed only when asked for and present; the count follows the parts
    // placeImportedTracks returns, and is zero otherwise.
    if (run.useImported && ! run.importedMaterial.empty())
        piece.reincorporatedParts = placeImportedTracks (notes, run.importedMaterial);
    piece.reincorporatedCount = static_cast<int32_t> (piece.reincorporatedParts.size());
    softenUnderGuide (notes, pieceStyle);

    const BarMap barMap = buildBarMap (work, metre.ppq, metre.numerator, metre.denominator);
    endImportedTracksBeforeTheCadence (notes, piece.reincorporatedParts, barMap);
    applySectionLineUps (notes, pieceStyle, work, barMap, piece.reincorporatedParts);
    // The closing root is restored from the first bar of the last section: with 32 bars and a last
    // section of 4, from the start of bar 28. A last section of 0 bars still counts as 1.
    if (! work.sections.empty())
        restoreTheClosingRoot (notes, arranged, chords, barMap,
                               barMap.barStart (barMap.barCount() - std::max (1, work.sections.back().bars)));
    foldPartsIntoRanges (notes, ranges);

    // Performance shaping and controller lanes.
    const auto& articulations = run.articulations;
    std::vector<std::vector<ScoreNote>> shaped (notes.begin(), notes.end());
    auto lanes = renderControllerCurves (shaped, pieceStyle, work, metre.ppq, metre.numerator, piece.tempo,
                                               metre.denominator, articulations, {});
    // The closing bass is held from the start of the last bar; a piece of fewer than two bars
    // passes -1.
    holdTheClosingBass (shaped, barMap.barCount() >= 2 ? barMap.barStart (barMap.barCount() - 1) : -1);
    // Every row of the record is filled, with empty lists wherever the shaped notes or lanes run
    // short.
    for (size_t p = 0; p < next.parts.size(); ++p)
    {
        next.parts[p] = p < shaped.size() ? std::move (shaped[p]) : std::vector<ScoreNote> {};
        next.controllerLanes[p] = p < lanes.size() ? std::move (lanes[p]) : std::vector<ControllerEvent> {};
    }

    accentSections (next.parts, work, barMap);

    // Scored after the accents, so the scores and the sound level judge the final notes.
    next.scores = scoreOrchestration (next.parts, pieceStyle, work, metre.ppq, metre.numerator, metre.denominator);

    composed.soundLevel = soundTextureLevel (run.textureTarget, next.scores);

    // Report, up to the size of the project it leaves.
    stage.emplace ("report");
    GenerationReportInput facts;
    facts.style = pieceStyle;
    facts.form = work;
    facts.tonic = key;
    facts.chords = chords;
    facts.tempo = piece.tempo;
    facts.timeline = piece.timeline;
    facts.templateText = orchestraTemplateText (run.fullOrchestra, pieceStyle);
    facts.scale = melody.scale;
    facts.ppq = metre.ppq;
    facts.numerator = metre.numerator;
    facts.denominator = metre.denominator;
    facts.scores = next.scores;
    facts.importedTrackCount = static_cast<int32_t> (run.importedMaterial.size());
    facts.useImported = run.useImported;
    facts.reincorporatedCount = piece.reincorporatedCount;
    next.report = writeGenerationReport (facts, next.parts);

    return composed;
}

bool MelvaneProcessor::installGeneration (ComposedGeneration composed, const OrchestrationInput& run, bool writeFile)
{
    auto& next = composed.record;
    // A generation the project could not read back is not put in place.
    int64_t noteCount = 0, eventCount = 0;
    // Notes and controller events are totalled in 64 bits across every part before any state
    // changes.
    for (size_t p = 0; p < next.parts.size(); ++p)
    {
        noteCount += static_cast<int64_t> (next.parts[p].size());
        eventCount += static_cast<int64_t> (next.controllerLanes[p].size());
    }
    // Refused before anything is replaced, so the current generation stays as it was.
    if (noteCount > maxGenerationNotes || eventCount > maxGenerationControllerEvents)
    {
        generationFailure = "La pieza es demasiado larga: acorta la melodía o la estructura.";
        return false;
    }

    // Sounds: from those the sampler holds now.
    next.piece.sounds = generationSounds (sampler, takePiece().sounds, run.style, composed.soundLevel, run.autoInstruments,
                                          next.scores.clarity);

    // In place (the one replaced kept to come back on a failure): the
    // project's size is that of the document holding it.
    GenerationRecord before = exchangeGeneration (std::move (next));
    {
        const platform::ScopedStage sizeStage ("project size");
        const StateLock lock (stateLock);
        int64_t bytes = 0;
        {
            // The document's layout with stand-ins for the long lists, whose
            // lengths are known without encoding them.
            const SizeOnlyEncoding sizing;
            bytes = savedProjectBytes (createProjectXml()) + sizing.omittedBytes();
        }
        // The size line goes onto the report that is now in place.
        report << projectSizeLine (bytes);
    }

    if (writeFile)
    {
        const platform::ScopedStage midiStage ("MIDI file");
        // The file is written from the installed parts. When the write fails, the previous
        // generation is swapped back and the new one is dropped.
        if (! exportOrchestraMidi())
        {
            exchangeGeneration (std::move (before));
            generationFailure = midiExportFailureMessage().toStdString();
            return false;
        }
        // The failure text is cleared only after a file is written; when no write is asked for, it
        // is left as it was.
        generationFailure.clear();
    }
    return true;
}

GenerationRecord MelvaneProcessor::takeGeneration()
{
    const platform::ScopedStage stage ("A/B copy");
    const StateLock lock (stateLock);
    GenerationRecord g;
    g.parts = parts;
    g.controllerLanes = controllerLanes;
    g.scores = scores;
    g.report = report;
    // takePiece takes the same state lock again while it is held here.
    g.piece = takePiece();
    return g;
}

GenerationPiece MelvaneProcessor::takePiece()
{
    const StateLock lock (stateLock);
    GenerationPiece piece;
    piece.tempo = tempo;
    piece.form = currentForm;
    piece.timeline = timeline;
    piece.keyUsed = keyUsed;
    piece.metre = pieceMetre;
    piece.mode = pieceMode;
    piece.pieceScales = pieceScales;
    piece.reincorporatedCount = reincorporatedCount;
    piece.reincorporatedParts = reincorporatedParts;
    piece.chapterMusic = chapterMusicToken;
    // Sounds are read back from the sampler part by part rather than from stored fields.
    for (int32_t p = 0; p < numParts; ++p)
    {
        const auto i = static_cast<size_t> (p);
        piece.sounds.presets[i] = sampler.getPartPreset (p);
        piece.sounds.layerPresets[i] = sampler.getPartLayerPreset (p);
        piece.sounds.layerMixes[i] = sampler.getPartLayerMix (p);
        piece.sounds.gains[i] = sampler.getPartGain (p);
        piece.sounds.instruments[i] = sampler.getPartInstrument (p);
        piece.sounds.layerInstruments[i] = sampler.getPartLayerInstrument (p);
    }
    return piece;
}

GenerationRecord MelvaneProcessor::exchangeGeneration (GenerationRecord g)
{
    GenerationRecord old;
    {
        const platform::ScopedStage stage ("put in place");
        const StateLock lock (stateLock);
        // The old piece is read before putPiece overwrites the fields and the sampler's sounds.
        old.piece = takePiece();
        old.parts = std::move (parts);
        old.controllerLanes = std::move (controllerLanes);
        old.scores = scores;
        old.report = std::move (report);
        parts = std::move (g.parts);
        controllerLanes = std::move (g.controllerLanes);
        scores = g.scores;
        report = std::move (g.report);
        putPiece (g.piece);
    }
    preloadSounds();
    return old;
}

// Copies the record instead of moving it and returns nothing, so the caller keeps its record.
void MelvaneProcessor::putGeneration (const GenerationRecord& g)
{
    {
        const platform::ScopedStage stage ("put in place");
        const StateLock lock (stateLock);
        parts = g.parts;
        controllerLanes = g.controllerLanes;
        scores = g.scores;
        report = g.report;
        putPiece (g.piece);
    }
    preloadSounds();
}

void MelvaneProcessor::putPiece (const GenerationPiece& piece)
{
    const StateLock lock (stateLock);
    tempo = piece.tempo;
    currentForm = piece.form;
    timeline = piece.timeline;
    keyUsed = piece.keyUsed;
    pieceMetre = piece.metre;
    pieceMode = piece.mode;
    pieceScales = piece.pieceScales;
    reincorporatedCount = piece.reincorporatedCount;
    reincorporatedParts = piece.reincorporatedParts;
    chapterMusicToken = piece.chapterMusic;
    // The sampler's setters store per-part atomics that the audio thread reads.
    for (int32_t p = 0; p < numParts; ++p)
    {
        const auto i = static_cast<size_t> (p);
        sampler.setPartPreset (p, piece.sounds.presets[i]);
        sampler.setPartLayer (p, piece.sounds.layerPresets[i], piece.sounds.layerMixes[i]);
        sampler.setPartGain (p, piece.sounds.gains[i]);
        // A negative instrument leaves the sampler's current instruments for that part.
        if (piece.sounds.instruments[i] >= 0)
            sampler.setPartInstruments (p, piece.sounds.instruments[i], piece.sounds.layerInstruments[i]);
    }
}

void MelvaneProcessor::preloadSounds()
{
    // Loading samples can take a while: not under the state lock.
    const platform::ScopedStage stage ("preset loading");
    sampler.preloadPartPresets();
}

// Passes straight to the sampler's choosePartPreset, not to the setPartPreset that putPiece uses.
void MelvaneProcessor::setPartPreset (int32_t part, int32_t preset)
{
    sampler.choosePartPreset (part, preset);
}

void MelvaneProcessor::setPartLayer (int32_t part, int32_t preset, float mix)
{
    sampler.choosePartLayer (part, preset, mix);
}

// Every part gets its default instrument and its table row's layer instrument, and then the
// sampler forgets hand choices.
void MelvaneProcessor::standForDefaultInstruments()
{
    for (int32_t p = 0; p < numParts; ++p)
        sampler.setPartInstruments (p, fenwald::defaultInstrument[static_cast<size_t> (p)], partInstrumentRow (p).layerInstrument);
    sampler.forgetHandChoices();
}
