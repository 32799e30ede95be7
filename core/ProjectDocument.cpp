// The project document "MelvaneProject": the host's state and the content of
// ".melvaneproj" files. Readers take a default for every missing attribute
// and clamp values into range; the book session's chapter is read first.
// The sampler's settings are written from its getters and read back
// through its setters (per-part atomics the audio thread reads).

#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/ExportSettingsDocument.h"
#include "core/ProjectDocumentElements.h"
#include "core/ProjectEncodings.h"
#include "core/ProjectFile.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "engine/OrchestrationPasses.h"
#include "engine/OrchestrationPlan.h"
#include "engine/OrchestrationScoring.h"
#include "engine/PartInstruments.h"
#include "engine/PartTable.h"
#include "engine/TickResolution.h"

#include <optional>
#include <tuple>

namespace
{
    constexpr int64_t maxGeneratedBars = 160; ///< the longest a predefined form is fitted to

    /** A saved preset number resolved in the bank it was saved with (or in
        the loaded one when the document names none): a preset of the saved
        name wins; without a name the number is an instrument number of the
        bank map; with a name the bank lacks, the number stays. */
    int resolvePreset (const MultiSampler& sampler, int32_t part, int32_t saved, const juce::String& name)
    {
        if (saved < 0)
            return saved;
        if (const int byName = sampler.findPresetByName (name); byName >= 0)
            return byName;
        return name.isEmpty() ? sampler.presetForInstrument (part, saved) : saved;
    }

    /** A preset saved with another bank, resolved in the one that plays as
        a bank change resolves it: the preset of the saved name where this
        bank has one, else the preset of the instrument the part stands for.
        The saved number, another bank's, is never used. */
    int resolveInAnotherBank (const MultiSampler& sampler, int32_t part, const juce::String& name, int32_t instrument)
    {
        if (const int byName = sampler.findPresetByName (name); byName >= 0)
            return byName;
        return instrument >= 0 ? sampler.presetForInstrument (part, instrument) : -1;
    }

    void applyPartSoundChoice (MultiSampler& sampler, int32_t part, const PartSoundChoice& choice)
    {
        if (choice.instrument >= 0)
            sampler.setPartInstruments (part, choice.instrument, choice.layerInstrument);
        if (choice.bank.isEmpty() || choice.bank == sampler.getBankPath())
        {
            sampler.setPartPreset (part, resolvePreset (sampler, part, choice.preset, choice.presetName));
            const int layer = resolvePreset (sampler, part, choice.layer, choice.layerName);
            sampler.setPartLayer (part, layer, static_cast<float> (choice.layerMix));
            return;
        }
        sampler.setPartPreset (part, resolveInAnotherBank (sampler, part, choice.presetName, sampler.getPartInstrument (part)));
        const int layer = choice.layer < 0 ? -1
                        : resolveInAnotherBank (sampler, part, choice.layerName, sampler.getPartLayerInstrument (part));
        sampler.setPartLayer (part, layer, static_cast<float> (choice.layerMix));
    }

    /** A predefined form fitted to the bars the generated notes start in, as the
        generation fitted it (with its chamber solos); unchanged while no part
        has notes. */
    Form formReachedByNotes (Form form, int32_t style, const PartNoteLists& parts, const PieceMetre& metre)
    {
        // The bar of the last onset is the last bar: a closing chord may ring
        // on past the form's end.
        int64_t lastStart = -1;
        for (const auto& part : parts)
            for (const auto& n : part)
                lastStart = std::max<int64_t> (lastStart, n.start);
        if (lastStart < 0)
            return form;
        const int64_t barTicks = std::max<int64_t> (1, int64_t { metre.ppq } * metre.numerator * 4 / metre.denominator);
        const auto bars = static_cast<int32_t> (std::min<int64_t> (lastStart / barTicks + 1, maxGeneratedBars));
        form = fitFormToLength (form, bars);
        assignChamberSolos (form, style);
        return form;
    }

    /** The piece a document without "Obra" reads back as: the user's
        structure when applied, else the predefined form fitted to the bars
        the notes reach, on the base melody's grid and in its mode, with no
        imported tracks placed. */
    GenerationPiece pieceFromSettings (const MelvaneProcessor& p)
    {
        GenerationPiece piece;
        piece.tempo = p.tempo;
        piece.keyUsed = p.keyUsed;
        piece.metre = pieceMetreOf (p.baseMelody);
        piece.mode = p.baseMelody.scale;
        piece.form = p.structureApplied ? p.structure
                                        : formReachedByNotes (predefinedForm (p.formIndex), p.style, p.parts, piece.metre);
        piece.timeline = buildTimeline (piece.form, piece.tempo, piece.metre.numerator, piece.metre.denominator,
                                        piece.metre.ppq, std::max (0, piece.keyUsed), piece.mode == 1 || piece.mode == 2);
        piece.pieceScales = p.pieceScales;
        piece.chapterMusic = p.chapterMusicToken;
        return piece;
    }

    /** Two pieces that play and export alike (their sounds aside). */
    bool sameLayout (GenerationPiece a, const GenerationPiece& b)
    {
        a.sounds = b.sounds;
        return a == b;
    }

    /** A real value of the "Ventana" element into its range; not a number reads as 0. */
    double readUnitReal (const juce::ValueTree& window, const juce::Identifier& key, double fallback)
    {
        return juce::jlimit (0.0, 1.0, readReal (window, key, fallback));
    }
}

juce::String MelvaneProcessor::savedBankPath() const
{
    // Sounds read without a bank are written back with the bank they name.
    if (! sampler.hasBank())
        for (const auto& kept : partSoundsAwaitingBank)
            if (kept.held && kept.bank.isNotEmpty())
                return kept.bank;
    return sampler.getBankPath();
}

juce::ValueTree MelvaneProcessor::createProjectXml()
{
    const StateLock lock (stateLock);

    juce::ValueTree project ("MelvaneProject");
    project.setProperty ("partesVersion", currentPartLayoutVersion, nullptr);
    writePercussionMapAttribute (project, percussionMap);
    project.setProperty ("style", style, nullptr);
    project.setProperty ("structure", formIndex, nullptr);
    project.setProperty ("textureTarget", textureTarget, nullptr);
    project.setProperty ("autoInstruments", autoInstruments, nullptr);
    project.setProperty ("midiInputTrack", midiInputTrack.load(), nullptr);
    project.setProperty ("reverbMix", static_cast<double> (sampler.getReverbMix()), nullptr);
    project.setProperty ("masterGain", static_cast<double> (sampler.getMasterGain()), nullptr);
    project.setProperty ("articulation", static_cast<double> (sampler.getArticulationAmount()), nullptr);
    project.setProperty ("report", report, nullptr);
    project.setProperty ("learn", learn, nullptr);
    project.setProperty ("useImported", useImported, nullptr);
    project.setProperty ("tempo", tempo, nullptr);
    project.setProperty ("key", keyUsed, nullptr);
    project.setProperty ("fullOrchestra", fullOrchestra, nullptr);
    project.setProperty ("activeVariation", activeVariation, nullptr);
    project.setProperty ("banco", savedBankPath(), nullptr);
    if (! chapterMusicToken.empty() || (bookSession != nullptr && bookSession->hayPlan))
        project.setProperty ("musicaCapitulo", juce::String (chapterMusicToken), nullptr);
    project.setProperty ("capituloRetiene", chapterHold, nullptr);

    juce::ValueTree window ("Ventana");
    window.setProperty ("pestana", windowTab, nullptr);
    window.setProperty ("ancho", windowWidth, nullptr);
    window.setProperty ("alto", windowHeight, nullptr);
    window.setProperty ("pista", selectedTrack, nullptr);
    window.setProperty ("parteBounce", bouncePart, nullptr);
    window.setProperty ("tonica", genTonic, nullptr);
    window.setProperty ("escala", genScale, nullptr);
    window.setProperty ("frase", genPhraseBars, nullptr);
    window.setProperty ("densidad", genDensity, nullptr);
    window.setProperty ("aleatoriedad", genRandomness, nullptr);
    window.setProperty ("pasosSaltos", genStepsToLeaps, nullptr);
    project.appendChild (window, nullptr);

    project.setProperty ("adaptive", juce::String (LearnedStyle::instance().saveText()), nullptr);
    writeBounceAttributes (project, bounce);
    project.setProperty ("formEdit", formToText (structure), nullptr);
    project.setProperty ("escalasObra", writePieceScales (pieceScales), nullptr);
    project.setProperty ("formEditActive", structureApplied, nullptr);

    juce::ValueTree melody ("Melody");
    melody.setProperty ("ppq", baseMelody.ppq, nullptr);
    melody.setProperty ("beats", baseMelody.beats, nullptr);
    melody.setProperty ("bars", baseMelody.bars, nullptr);
    melody.setProperty ("scale", baseMelody.scale, nullptr);
    melody.setProperty ("root", baseMelody.root, nullptr);
    melody.setProperty ("timeNum", baseMelody.timeNumerator, nullptr);
    melody.setProperty ("timeDen", baseMelody.timeDenominator, nullptr);
    if (! baseMelody.notes.empty())
        melody.setProperty ("notes", encodeNoteList (baseMelody.notes), nullptr);
    project.appendChild (melody, nullptr);

    for (int p = 0; p < numParts; ++p)
    {
        juce::ValueTree part ("Part");
        part.setProperty ("index", p, nullptr);
        part.setProperty ("name", partDisplayName (p), nullptr); // in the language shown when saving; not read
        if (const auto& kept = partSoundsAwaitingBank[static_cast<size_t> (p)]; kept.held && ! sampler.hasBank())
        {
            // Read without a bank: written back as they were read.
            part.setProperty ("preset", kept.preset, nullptr);
            part.setProperty ("morphB", kept.layer, nullptr);
            part.setProperty ("presetName", kept.presetName, nullptr);
            part.setProperty ("morphName", kept.layerName, nullptr);
            part.setProperty ("morphMix", kept.layerMix, nullptr);
            if (kept.instrument >= 0)
            {
                part.setProperty ("instrumento", kept.instrument, nullptr);
                part.setProperty ("instrumentoCapa", kept.layerInstrument, nullptr);
            }
        }
        else
        {
            const int preset = sampler.getPartPreset (p);
            const int layer = sampler.getPartLayerPreset (p);
            part.setProperty ("preset", preset, nullptr);
            part.setProperty ("morphB", layer, nullptr);
            part.setProperty ("presetName", sampler.getPresetName (preset), nullptr);
            part.setProperty ("morphName", layer >= 0 ? sampler.getPresetName (layer) : juce::String(), nullptr);
            part.setProperty ("morphMix", static_cast<double> (sampler.getPartLayerMix (p)), nullptr);
            // What the presets stand for: another bank turns these into its own presets.
            part.setProperty ("instrumento", sampler.getPartInstrument (p), nullptr);
            part.setProperty ("instrumentoCapa", sampler.getPartLayerInstrument (p), nullptr);
        }
        part.setProperty ("articulation", sampler.getPartArticulation (p), nullptr);
        part.setProperty ("gain", static_cast<double> (sampler.getPartGain (p)), nullptr);
        if (const auto& notes = parts[static_cast<size_t> (p)]; ! notes.empty())
        {
            part.setProperty ("notes", encodeNoteList (notes), nullptr);
            if (const auto codes = writeArticulations (notes); codes.isNotEmpty())
                part.setProperty ("articulaciones", codes, nullptr);
        }
        project.appendChild (part, nullptr);
    }

    for (int p = 0; p < numParts; ++p)
    {
        const auto& lane = controllerLanes[static_cast<size_t> (p)];
        if (lane.empty())
            continue;
        juce::ValueTree ccs ("CCs");
        ccs.setProperty ("index", p, nullptr);
        ccs.setProperty ("data", encodeControllerList (lane), nullptr);
        project.appendChild (ccs, nullptr);
    }

    // The form, grid and mode of each generation, so that it reads back as
    // written; left out where the reader rebuilds the same from the rest of
    // the document (so older documents and their readers stay as they were),
    // and while nothing has been generated.
    const auto current = takePiece();
    if (! current.form.sections.empty() && ! sameLayout (current, pieceFromSettings (*this)))
        project.appendChild (pieceElement (current), nullptr);

    const VariationSlots variations { variationParts, variationLanes, variationScores, variationReports };
    for (size_t slot = 0; slot < variations.count(); ++slot)
    {
        auto element = variationElement (variations, slot);
        if (slot < variationPieces.size() && ! sameLayout (variationPieces[slot], current))
            element.appendChild (pieceElement (variationPieces[slot]), nullptr);
        project.appendChild (element, nullptr);
    }

    for (const auto& track : importedMaterial)
        project.appendChild (importedPartElement (track), nullptr);

    if (bookSession != nullptr)
        project.appendChild (bookSession->writeState(), nullptr);

    return project;
}

bool MelvaneProcessor::restoreFromProjectXml (const juce::ValueTree& project)
{
    completeVariations(); // no run of a series lands in the project read

    // A document that asks for more than the program can compose is refused
    // before anything of it, its bank and the learned statistics included,
    // is taken: a refused project leaves the sound as it was. The check
    // reads only the document, so it needs no lock.
    if (auto failure = projectLimitFailure (project); ! failure.empty())
    {
        const StateLock lock (stateLock);
        projectReadFailure = std::move (failure);
        return false;
    }

    // The saved bank is loaded only when it is another one and a bank file
    // or folder is still there; its failure leaves the loaded bank. It is
    // read before the state lock is taken: reading a bank takes seconds.
    savedBankFailure = {};
    if (const auto bank = project.getProperty ("banco").toString();
        bank.isNotEmpty() && bank != sampler.getBankPath() && isLoadableBankPath (bank))
        loadNamedBank (juce::File (bank));

    const StateLock lock (stateLock);
    projectReadFailure.clear();
    unshownLoadNotice = {}; // what an earlier load refused is over
    refusedHostState = {};  // the host keeps what was read now

    if (bookSession != nullptr)
        bookSession->readState (project.getChildWithName ("Capitulo"));

    // A document without a layout version is of the oldest part layout.
    const int32_t layoutVersion = readInteger (project, "partesVersion", 0);

    autoInstruments = readFlag (project, "autoInstruments", autoInstruments);
    midiInputTrack = juce::jlimit (0, numParts - 1, readInteger (project, "midiInputTrack", 0)); // the audio thread reads it
    learn = readFlag (project, "learn", learn);
    useImported = readFlag (project, "useImported", useImported);
    fullOrchestra = readFlag (project, "fullOrchestra", fullOrchestra);
    style = readInteger (project, "style", style);
    formIndex = readInteger (project, "structure", formIndex);
    textureTarget = readInteger (project, "textureTarget", textureTarget);

    // The editor's choices: every value from its default, then from "Ventana"
    // into its range (an invalid tree has no properties, so all defaults).
    const auto window = project.getChildWithName ("Ventana");
    windowTab = juce::jlimit (0, 6, readInteger (window, "pestana", 0));
    windowWidth = juce::jlimit (560, 4096, readInteger (window, "ancho", 680));
    windowHeight = juce::jlimit (620, 4096, readInteger (window, "alto", 800));
    selectedTrack = juce::jlimit (0, numParts - 1, readInteger (window, "pista", 10));
    bouncePart = juce::jlimit (0, numParts - 1, readInteger (window, "parteBounce", 10));
    genTonic = juce::jlimit (0, 11, readInteger (window, "tonica", 0));
    genScale = juce::jlimit (0, 12, readInteger (window, "escala", 0));
    genPhraseBars = readInteger (window, "frase", 4);
    if (genPhraseBars != 2 && genPhraseBars != 8)
        genPhraseBars = 4;
    genDensity = juce::jlimit (1, 3, readInteger (window, "densidad", 2));
    genRandomness = readUnitReal (window, "aleatoriedad", 0.5);
    genStepsToLeaps = readUnitReal (window, "pasosSaltos", 0.7);

    tempo = readInteger (project, "tempo", tempo);
    keyUsed = readInteger (project, "key", keyUsed);

    // Which chapter's music the parts are. A document from before the token
    // was saved trusts the word of the chapter it holds, as it always did;
    // one without a chapter holds no chapter's music.
    chapterMusicToken = project.getProperty ("musicaCapitulo").toString().toStdString();
    if (! project.hasProperty ("musicaCapitulo") && bookSession != nullptr
        && project.getChildWithName ("Capitulo").hasProperty ("texto"))
        chapterMusicToken = bookSession->restoredMusicToken();
    // Whether the chapter still takes the generations. A document from
    // before the user's own melody could end that leaves it to the chapter
    // it holds, if any: another project's chapter takes none of its pieces.
    chapterHold = readFlag (project, "capituloRetiene",
                            readFlag (project.getChildWithName ("Capitulo"), "hayPlan", false));

    // The learned statistics are the program's, shared by every instance.
    auto& learned = LearnedStyle::instance();
    learned.setEnabled (learn);
    if (project.hasProperty ("adaptive"))
        learned.loadText (project.getProperty ("adaptive").toString().toStdString());

    readBounceAttributes (project, layoutVersion, bounce);
    percussionMapUnreadable = ! readPercussionMapAttribute (project, layoutVersion, percussionMap);

    if (project.hasProperty ("formEdit"))
    {
        // A chapter installs its scenes as the structure: they read back whole.
        structure = formFromText (project.getProperty ("formEdit").toString(), maxProjectBars);
        pieceScales = readPieceScales (project.getProperty ("escalasObra").toString());
        structureApplied = readFlag (project, "formEditActive", false) && ! structure.sections.empty();
    }

    sampler.setReverbMix (static_cast<float> (juce::jlimit (0.0, 1.0, readReal (project, "reverbMix", 0.16))));
    sampler.setMasterGain (static_cast<float> (juce::jlimit (0.0, 2.0, readReal (project, "masterGain", 1.0))));
    sampler.setArticulationAmount (static_cast<float> (juce::jlimit (0.2, 2.0, readReal (project, "articulation", 1.0))));

    report = project.getProperty ("report").toString();

    // What the child elements fill starts empty.
    baseMelody = Melody {};
    for (auto& part : parts)
        part.clear();
    for (auto& lane : controllerLanes)
        lane.clear();
    importedMaterial.clear();
    partSoundsAwaitingBank = {};
    standForDefaultInstruments();
    reincorporatedCount = 0;
    reincorporatedParts.clear();

    const auto savedBank = project.getProperty ("banco").toString();
    std::array<std::optional<PartSoundChoice>, numParts> soundChoices;
    for (const auto& child : project)
    {
        if (child.hasType ("ImportedPart"))
        {
            ImportedTrack track;
            if (readImportedPart (child, track))
                importedMaterial.push_back (std::move (track));
        }
        else if (child.hasType ("Melody"))
        {
            baseMelody.ppq = readInteger (child, "ppq", 480);
            baseMelody.beats = readInteger (child, "beats", 4);
            baseMelody.bars = readInteger (child, "bars", 4);
            baseMelody.scale = readInteger (child, "scale", 0);
            baseMelody.root = readInteger (child, "root", -1);
            baseMelody.timeNumerator = readInteger (child, "timeNum", 4);
            baseMelody.timeDenominator = readInteger (child, "timeDen", 4);
            baseMelody.notes = readElementNotes (child, 0);
        }
        else if (child.hasType ("CCs") || child.hasType ("Part"))
        {
            const int32_t p = readInteger (child, "index", -1);
            if (p < 0 || p >= numParts)
                continue; // an element out of range is skipped alone
            if (child.hasType ("CCs"))
            {
                // A repeated element replaces the lane, as a repeated "Part"
                // replaces the notes, instead of doubling every event; one
                // that gives no event is skipped.
                std::vector<ControllerEvent> lane;
                readElementControllerEvents (child, lane, p);
                if (! lane.empty())
                    controllerLanes[static_cast<size_t> (p)] = std::move (lane);
            }
            else
            {
                // Applied once the piece is read: a choice saved with
                // another bank may need the generation's rule, which the
                // piece's style and texture give.
                auto& choice = soundChoices[static_cast<size_t> (p)].emplace();
                choice.preset = readInteger (child, "preset", 0);
                choice.presetName = child.getProperty ("presetName").toString();
                choice.layer = readInteger (child, "morphB", -1);
                choice.layerName = child.getProperty ("morphName").toString();
                choice.layerMix = juce::jlimit (0.0, 1.0, readReal (child, "morphMix", 0.0));
                choice.instrument = std::max (-1, readInteger (child, "instrumento", -1));
                choice.layerInstrument = choice.instrument < 0 ? -1 : std::max (-1, readInteger (child, "instrumentoCapa", -1));
                choice.bank = savedBank;

                sampler.setPartArticulation (p, readInteger (child, "articulation", 0));
                if (child.hasProperty ("gain"))
                    sampler.setPartGain (p, static_cast<float> (juce::jlimit (0.0, 2.0, readReal (child, "gain", 1.0))));

                parts[static_cast<size_t> (p)] = readElementNotes (child, p);
            }
        }
    }

    VariationSlots variations { variationParts, variationLanes, variationScores, variationReports };
    variations.clear();
    for (const auto& child : project)
        if (child.hasType ("Variacion"))
            readVariationElement (child, variations);
    activeVariation = readInteger (project, "activeVariation", -1);

    // Every value is in range before the form and the tempo map are built
    // from it.
    normaliseProjectState();

    // The generation's own form, grid and mode when the document holds them;
    // an older document gets the form its notes were generated on.
    GenerationPiece piece = pieceFromSettings (*this);
    readPieceElement (project.getChildWithName ("Obra"), piece);
    currentForm = std::move (piece.form);
    timeline = std::move (piece.timeline);
    tempo = piece.tempo;
    keyUsed = piece.keyUsed;
    pieceMetre = piece.metre;
    pieceMode = piece.mode;
    pieceScales = std::move (piece.pieceScales);
    reincorporatedParts = std::move (piece.reincorporatedParts);
    reincorporatedCount = piece.reincorporatedCount;

    applyPartSoundChoices (soundChoices);
    sampler.preloadPartPresets();

    // Each variation's form, grid and mode come from its own "Obra"; what the
    // document does not hold (its sounds, or all of it in an older
    // document) is that of the piece just read.
    variationPieces.assign (variationParts.size(), takeGeneration().piece);
    for (const auto& child : project)
        if (child.hasType ("Variacion"))
            if (const int32_t slot = readInteger (child, "index", -1); slot >= 0 && slot < static_cast<int32_t> (variationPieces.size()))
                readPieceElement (child.getChildWithName ("Obra"), variationPieces[static_cast<size_t> (slot)]);

    // A loaded project is a new start: undo would otherwise bring back the
    // project that was open before, and A/B would compare with its piece.
    undoHistory.clear();
    hasPrevious = false;
    showingPrevious = false;
    return true;
}

void MelvaneProcessor::normaliseProjectState()
{
    const StateLock lock (stateLock);

    style = juce::jlimit (0, 22, style);
    formIndex = juce::jlimit (0, numPredefinedForms - 1, formIndex);
    textureTarget = juce::jlimit (-1, 2, textureTarget);
    tempo = juce::jlimit (40, 240, tempo);
    keyUsed = juce::jlimit (-1, 11, keyUsed);
    midiInputTrack = juce::jlimit (0, numParts - 1, midiInputTrack.load());
    activeVariation = activeVariation < -1 ? -1 : std::min (activeVariation, static_cast<int32_t> (variationParts.size()) - 1);

    baseMelody.ppq = readablePpq (baseMelody.ppq);
    baseMelody.beats = std::max (1, baseMelody.beats);
    baseMelody.bars = std::max (0, baseMelody.bars);
    baseMelody.timeNumerator = juce::jlimit (1, 32, baseMelody.timeNumerator);
    baseMelody.timeDenominator = juce::jlimit (1, 32, baseMelody.timeDenominator);
    baseMelody.scale = juce::jlimit (0, 12, baseMelody.scale);
    baseMelody.root = baseMelody.root < 0 ? -1 : baseMelody.root % 12; // -1: the orchestration detects the key

    // Every note list the document holds gets the same ranges: the melody
    // at its own resolution, the rest at 480 ticks a quarter note.
    clampNotes (baseMelody.notes, baseMelody.ppq);
    for (auto& part : parts)
        clampNotes (part);
    for (auto& slot : variationParts)
        for (auto& part : slot)
            clampNotes (part);
    for (auto& track : importedMaterial)
        clampNotes (track.notes);

    for (auto& s : structure.sections)
    {
        s.name = cleanSectionName (std::move (s.name));
        s.bars = juce::jlimit (1, maxProjectBars, s.bars);   // a chapter scene may be longer than a drawn section
        s.keyOffset = juce::jlimit (-12, 12, s.keyOffset);
        s.dynamicLevel = juce::jlimit (0, 2, s.dynamicLevel);
        if (s.soloPart < 0 || s.soloPart >= numParts)
            s.soloPart = -1;
        s.energy = juce::jlimit (0, 6, s.energy);
        s.tempo = s.tempo <= 0 ? 0 : juce::jlimit (40, 240, s.tempo);
        s.timeNumerator = juce::jlimit (0, 32, s.timeNumerator);
        s.timeDenominator = juce::jlimit (0, 32, s.timeDenominator);
    }
    if (structure.sections.empty())
        structureApplied = false;

    for (int p = 0; p < numParts; ++p)
        sampler.setPartArticulation (p, juce::jlimit (0, 7, sampler.getPartArticulation (p)));
}

void MelvaneProcessor::applyPartSoundChoices (std::array<std::optional<PartSoundChoice>, numParts>& choices)
{
    const StateLock lock (stateLock);

    // A choice saved without the instrument numbers it stands for (an older
    // document) that must be resolved in another bank than its own takes
    // them from the rule a generation of this piece followed: its style at
    // the texture level of its notes, or the parts' own instruments when the
    // generation left the sounds alone.
    std::optional<GenerationInstruments> rule;
    const auto ruleFor = [this, &rule] (int32_t part)
    {
        if (! rule.has_value())
        {
            if (autoInstruments)
            {
                const auto scored = scoreOrchestration (parts, style, currentForm, pieceMetre.ppq, pieceMetre.numerator,
                                                        pieceMetre.denominator);
                rule = generationInstruments (style, soundTextureLevel (textureTarget, scored));
            }
            else
            {
                rule.emplace();
                for (int32_t p = 0; p < numParts; ++p)
                {
                    rule->main[static_cast<size_t> (p)] = fenwald::defaultInstrument[static_cast<size_t> (p)];
                    rule->layer[static_cast<size_t> (p)] = partInstrumentRow (p).layerInstrument;
                }
            }
        }
        return std::pair { rule->main[static_cast<size_t> (part)], rule->layer[static_cast<size_t> (part)] };
    };

    for (int32_t p = 0; p < numParts; ++p)
    {
        auto& slot = choices[static_cast<size_t> (p)];
        if (! slot.has_value())
            continue;
        auto& choice = *slot;
        const bool ownBank = choice.bank.isEmpty() || (sampler.hasBank() && choice.bank == sampler.getBankPath());
        if (choice.instrument < 0 && ! ownBank)
            std::tie (choice.instrument, choice.layerInstrument) = ruleFor (p);
        if (sampler.hasBank())
        {
            applyPartSoundChoice (sampler, p, choice);
        }
        else
        {
            // Nothing to resolve the choice in yet: kept as read, it is
            // saved unchanged and applies when a bank arrives.
            choice.held = true;
            partSoundsAwaitingBank[static_cast<size_t> (p)] = choice;
            sampler.setPartLayer (p, choice.layer, static_cast<float> (choice.layerMix));
        }
    }
}

bool MelvaneProcessor::loadSoundBank (const juce::File& fileOrFolder)
{
    if (! loadNamedBank (fileOrFolder))
        return false;
    applySoundsAwaitingBank();
    return true;
}

bool MelvaneProcessor::loadNamedBank (const juce::File& fileOrFolder)
{
    if (sampler.loadBank (fileOrFolder))
    {
        savedBankFailure = {};
        return true;
    }
    savedBankFailure = fenwald::SamplerStatus().text ("No se pudo cargar el banco:").literal (" ").append (sampler.getErrorStatus());
    return false;
}

void MelvaneProcessor::applySoundsAwaitingBank()
{
    {
        const StateLock lock (stateLock);
        for (int32_t p = 0; p < numParts; ++p)
        {
            auto& kept = partSoundsAwaitingBank[static_cast<size_t> (p)];
            if (kept.held)
                applyPartSoundChoice (sampler, p, kept);
            kept = {};
        }
    }
    sampler.preloadPartPresets();
}
