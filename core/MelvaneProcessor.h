#pragma once

#include "core/AudioRender.h"
#include "core/BlockEvents.h"
#include "core/GenerationRecord.h"
#include "core/MidiCapture.h"
#include "core/Recipes.h"
#include "core/ProcessorHooks.h"
#include "core/TransportState.h"
#include "core/UndoHistory.h"
#include "engine/BarMap.h"
#include "engine/BounceSettings.h"
#include "engine/Form.h"
#include "engine/ImportedTrack.h"
#include "engine/MelodyGenerator.h"
#include "engine/OrchestrationScores.h"
#include "engine/PercussionMap.h"
#include "engine/ScoreTypes.h"
#include "engine/Timeline.h"
#include "export/BounceModel.h"
#include "export/ExportSummary.h"
#include "export/TrackMapCsv.h"
#include "export/ExportTracks.h"
#include "export/MidiFileWriter.h"
#include "export/TextFileWriter.h"
#include "meterlink/MeterSlots.h"
#include "platform/CriticalSection.h"
#include "sampler/DescargaBancos.h"
#include "sampler/MultiSampler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvel { class SesionLibro; }
class MelvaneProcessor;
struct VariationSeries;

/** Ends a series of variations: waits for its worker, then frees it. */
struct VariationSeriesDeleter
{
    void operator() (VariationSeries* series) const;
};

/** What loading a key map file did: success and the message for the user. */
struct KeyMapLoadResult
{
    bool loaded = false;
    juce::String message;
};

/** What one run of the orchestration driver reads from the project, copied
    so that the engine's work can run away from the processor. */
struct OrchestrationInput
{
    Melody melody;
    int32_t style = 4;
    int32_t formIndex = 5;
    Form structure;
    bool structureApplied = false;
    bool fullOrchestra = true;
    int32_t textureTarget = -1;
    bool autoInstruments = true;
    bool useImported = true;
    std::vector<ImportedTrack> importedMaterial;
    std::vector<PartRange> ranges;        ///< the range overrides
    PercussionMap percussionMap = defaultPercussionMap();
    std::vector<int32_t> articulations;   ///< the sampler's articulation of each part
};

/** A run's generation before it is put in place: all but its sounds, which
    start from those the sampler holds then, and the report's size line. */
struct ComposedGeneration
{
    GenerationRecord record;
    int32_t soundLevel = 0;   ///< texture level the sounds are chosen for
};

/** Builds the processor's editor. The plug-in target installs it, so the
    processor's library never links the window's. */
using EditorFactory = juce::AudioProcessorEditor* (*) (MelvaneProcessor&);

/** The main plug-in's audio processor: one per plug-in instance, owner of the
    whole project. The message thread constructs and destroys it and calls
    every operation except processBlock, prepareToPlay and releaseResources,
    which the host may call from its audio thread. Project state is read and
    written under the state lock (StateLock on stateLock); the audio thread
    never takes that lock. */
class MelvaneProcessor : public juce::AudioProcessor,
                         private corvel::SessionHost
{
public:
    static constexpr const char* productName = "Quillmere";

    /** The engine's default-bank search runs unless startupBank says none. */
    explicit MelvaneProcessor (MultiSampler::StartupBank startupBank = MultiSampler::StartupBank::searchDefault);
    ~MelvaneProcessor() override;

    const juce::String getName() const override { return productName; }

    /** [audio or host thread] */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** [audio or host thread] */
    void releaseResources() override;
    /** [audio thread] */
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** [message thread] The one stereo output "Orquesta" and no input: the
        sampler renders two channels, so a mono or surround layout is refused. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 30.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    /** [message thread] The editor from the installed factory; null without one. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** [any thread] Installs the factory every processor of the process
        builds its editor with; null removes it. */
    static void setEditorFactory (EditorFactory factory) noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** [message thread] */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** [message thread] An empty state changes nothing. Any other state
        that is not read (larger than maxHostStateBytes, refused by the XML
        checks or the document limits, or not this program's project at
        all) changes nothing, sets projectReadFailure and is kept (see
        refusedStatesFolder). */
    void setStateInformation (const void* data, int sizeInBytes) override;

    const juce::String getInputChannelName (int) const override { return {}; }
    const juce::String getOutputChannelName (int index) const override { return index == 0 ? "Orquesta" : ""; }

    /** [message thread] The project document "MelvaneProject", built under the state lock. */
    juce::ValueTree createProjectXml();
    /** [message thread] Replaces the project from a document, under the
        state lock. A document beyond the limits of ProjectLimits.h is
        refused whole before anything is read: false, the project unchanged
        and projectReadFailure set. */
    bool restoreFromProjectXml (const juce::ValueTree& project);
    /** [message thread] Brings every value read from a document into its
        range, under the state lock. The reader runs it before it builds the
        form and tempo map from those values. */
    void normaliseProjectState();

    /** [message thread] Writes the project document as XML text (UTF-8, no
        byte-order mark, CR LF line ends), replacing the file through the
        checked atomic writer. Characters that XML 1.0 cannot hold are left
        out of the text. False when the file could not be written: the old
        file then keeps its bytes and projectSaveFailure says why. */
    bool saveProjectFile (const juce::File& file);
    /** [message thread] Replaces the project from a project file; false, with
        the project unchanged and projectReadFailure saying why, when the
        file is not a regular file, is larger than maxProjectFileBytes, does
        not pass the XML checks or parse, its root element is not
        "MelvaneProject", or the document limits refuse it. A successful load
        clears the undo history and the A/B comparison (restoreFromProjectXml). */
    bool loadProjectFile (const juce::File& file);

    corvel::SesionLibro* getBookSession() noexcept { return bookSession.get(); }

    //==========================================================================
    // Undo. Every user change first pushes a labelled step (label passed
    // through translate).

    /** [message thread] Records a copy of the project before a change, under
        the state lock. With coalesce, a push of the same label less than
        900 ms after the step recorded last (while that step is still the
        newest) records nothing, so a dragged slider makes one step. True when
        a step was recorded. */
    bool pushUndoStep (const juce::String& label, bool coalesce = false);
    /** [message thread] Puts the newest step back, switches the A/B comparison
        off and calls stateRestoredHook while still holding the state lock.
        False, with no hook call, when the history is empty. */
    bool undo();
    /** [message thread] The newest step's label, empty when there is none. */
    juce::String getUndoLabel();

    /** [message thread] Teaches the learned statistics a melody (ppq: its
        ticks per quarter) as part of the change whose undo step was pushed
        last, then calls learnedStyleChangedHook: undoing that step takes
        back exactly this lesson, and nothing another instance learned.
        Call it right after that step's pushUndoStep. */
    void learnStyleFromMelody (const std::vector<ScoreNote>& notes, int32_t ppq);

    //==========================================================================
    // Learned melodic statistics (the global LearnedStyle).

    /** [message thread] Forgets the learned statistics as an undoable user
        action: undo step "olvidar tu estilo" (never merged), then
        learnedStyleChangedHook when installed. */
    void forgetLearnedStyle();

    //==========================================================================
    // Base melody input.

    /** [message thread] Composes a base melody with the generator (12
        candidates, a time seed, the project's style) and, when it gives
        notes, records the undo step "melodía base" (only when there was a
        melody to lose) and replaces the melody: root = the tonic modulo 12,
        the settings' scale and metre. False, nothing changed, without notes. */
    bool generateBaseMelody (const MelodyGenSettings& settings);

    /** [message thread] Takes the busiest track of a standard MIDI file as the
        base melody and the other tracks as importedMaterial (readMidiImport
        says how). Only when the file gives notes: undo step "importar MIDI",
        the melody and material replaced, key and mode detected, and with
        learn set the statistics learn the melody (then
        learnedStyleChangedHook), then the content notification. False,
        nothing changed and no undo step, otherwise, with midiImportFailure
        saying why: no such file, larger than the reader takes, not a
        readable MIDI file or one without notes, or larger than a project may
        hold (tracks, notes or bars). */
    bool importMidiFile (const juce::File& file);

    /** [message thread] bars := the bars the melody's notes reach. */
    void updateMelodyBarCount();

    /** The melody generator's settings kept with the project. */
    enum class GeneratorSetting { tonic, scale, phraseBars, density, randomness, stepsToLeaps };

    /** [message thread] Stores one generator setting as an undoable change:
        the undo step "ajustes de la melodía base" (a run of changes within
        900 ms is one step), then the value under the state lock. Values are
        brought into range: tonic 0..11, scale 0..12, phrase 2, 4 or 8 (else
        4), density 1..3, randomness and steps/leaps 0..1. */
    void setGeneratorSetting (GeneratorSetting which, double value);

    /** [message thread] Gives the base melody a new metre as an undoable
        change (undo step "compás de la melodía base"): numerator 1..32,
        denominator 2, 4 or 8 (else 4); beats per bar and bars follow. Nothing
        happens, and no step is recorded, when the metre is already that one. */
    void setBaseMelodyMetre (int32_t numerator, int32_t denominator);

    /** [message thread] The bars of the current timeline's sections. */
    BarMap getBarList();

    //==========================================================================
    // Orchestration, variations and the A/B comparison. All on the message
    // thread, without holding the state lock throughout (each short read or
    // write of the project takes it). A run that fails leaves the project as
    // it was, apart from the undo step its caller pushed, and
    // generationFailure says why.

    /** [message thread] Orchestrates the base melody with a seed (0: the
        current time in milliseconds) into a complete generation and writes
        "orquesta.mid". The book session's generation hook is offered the
        seed first and, when it takes the call, its result is the answer.
        True when the new generation is in place and its MIDI file written;
        on false nothing of the project has changed. */
    bool orchestrate (int32_t seed);

    /** [message thread] A new generation with a time seed: at least 4 melody
        notes, the current generation stashed for A/B, undo step
        "generación", the variations cleared. */
    bool generate();

    /** [message thread] 2..6 generations with seeds time + i x 7919 (32-bit
        wrap-around) kept as variations; the one with the best overall score
        (the earliest on ties) is selected. Undo step "variaciones". A series
        stops at its first failed run; when none succeeds the project is as it
        was before, apart from the undo step. */
    bool generateVariations (int32_t count);

    /** [message thread] Starts the series generateVariations makes (the
        same checks, undo step, stash, seeds and choice) and returns at once:
        with onWorker the engine's work of each run goes to a worker thread
        (on the message thread while the book workflow's hook composes), and
        continueVariations puts each finished run in place. False, nothing
        started, with too few notes or while a series runs. */
    bool startVariations (int32_t count, bool onWorker);

    /** [message thread] Takes the series a step on: puts a finished run in
        place, keeps it and starts the next; with wait, first waits for the
        run in progress. After the last run (or a failed one) chooses the
        best as generateVariations does and returns false, its result in
        lastVariationsResult; true while the series goes on. */
    bool continueVariations (bool wait);

    /** [message thread] Finishes a running series, waiting for its runs.
        Every operation that moves generations (generate, selectVariation,
        toggleAB, stashGeneration, undo, reading a project) calls it first. */
    void completeVariations();

    /** [message thread] True while a series started by startVariations runs. */
    bool variationsRunning() const noexcept { return variationSeries != nullptr; }
    /** [message thread] Runs of the running series kept so far, and planned. */
    int32_t variationRunsKept() const noexcept;
    int32_t variationRunsPlanned() const noexcept;

    /** [message thread] Puts variation index in place as a whole generation
        (the one it replaces is stored back into its own slot first), adds the
        list of variations to the report and rewrites "orquesta.mid". False
        and nothing changed for an invalid index or the active one; false,
        with everything put back and generationFailure saying why, when the
        file cannot be written. */
    bool selectVariation (int32_t index);

    /** [message thread] The overall score of a variation, 0 for an invalid index. */
    double getVariationScores (int32_t index);

    /** [message thread] The number of kept variations. */
    int32_t getNumVariations();

    /** [message thread] Variation index as one generation record (notes,
        lanes, scores, report and the rest of its piece), under the state
        lock; an empty record for an invalid index. */
    GenerationRecord getVariation (int32_t index);

    /** [message thread] Switches between the newest generation and the one
        stashed before it, each with everything of its own, and rewrites
        "orquesta.mid". False when nothing is stashed; false, with the switch
        taken back and generationFailure saying why, when the file cannot be
        written. */
    bool toggleAB();

    /** [message thread] Stashes the current generation for A/B and clears the
        variations, under the state lock. */
    void stashGeneration();

    /** [message thread] The current generation as one record (the sampler's
        per-part presets, layers and gains included), under the state lock. */
    GenerationRecord takeGeneration();

    /** [message thread] What the current generation decided besides its
        notes, lanes, scores and report (the piece of takeGeneration, without
        copying the notes), under the state lock. */
    GenerationPiece takePiece();

    /** [message thread] Puts a generation in place, its sounds on the sampler
        (then preloaded), under the state lock. */
    void putGeneration (const GenerationRecord& generation);

    /** [message thread] As putGeneration, moving the lists in, and gives
        back the generation it replaced (moved out, not copied). */
    GenerationRecord exchangeGeneration (GenerationRecord generation);

    /** [message thread] What a run of the orchestration driver reads from
        the project (settings, melody, imported tracks, range overrides,
        percussion map, articulations), copied under the state lock. */
    OrchestrationInput takeOrchestrationInput();

    /** [message thread] True when input can be orchestrated (at least 4
        melody notes over at least one bar); else false with
        generationFailure saying why. */
    bool canOrchestrate (const OrchestrationInput& input);

    /** [any thread] The engine's part of a run: the whole generation from
        input and seed (not 0) but its sounds and the report's project-size
        line. Reads nothing of the processor, so it may run on a worker. */
    static ComposedGeneration composeGeneration (OrchestrationInput input, int32_t seed);

    /** [message thread] The rest of a run: the sounds from the sampler's
        current ones, the generation in place, the report's project-size
        line and "orquesta.mid". False, with the generation that was there
        back in place and generationFailure saying why, when the file cannot
        be written. */
    bool installGeneration (ComposedGeneration composed, const OrchestrationInput& input, bool writeFile = true);

    /** [message thread] Loads a bank into the sampler (see
        MultiSampler::loadBank), then gives the parts the sounds a project
        read without a bank named, looked up by name as the document's
        reader does. False, nothing changed but getSavedBankFailure saying
        why, when the bank does not load (or cannot sound). */
    bool loadSoundBank (const juce::File& fileOrFolder);

    /** [message thread] Why the bank the last project (or loadSoundBank)
        named was refused while the bank before it keeps playing,
        translated; empty when it loaded or none was named. */
    juce::String getSavedBankFailure() const { return savedBankFailure.toDisplay(); }

    /** [message thread] The user's own sound choices for a part, forwarded
        to the sampler as choices by hand (kept across banks that have them). */
    void setPartPreset (int32_t part, int32_t preset);
    void setPartLayer (int32_t part, int32_t preset, float mix);

    //==========================================================================
    // Structure (the user's own form).

    /** [message thread] structure := the predefined form at formIndex (brought
        into the table), no longer applied. Records no undo step. */
    void applyPredefinedForm();
    /** [message thread] Goes back to the predefined form at the next
        generation; undo step "vuelta a la forma predefinida". structure stays. */
    void revertToPredefinedForm();
    /** [message thread] The structure as getEditableStructure shows it (an
        untouched one is the predefined form at formIndex, which is stored as
        the structure) replaces the predefined form at the next generation,
        bars as they are; undo step "estructura aplicada". */
    void markStructureApplied();
    /** [message thread] The user chose a base melody or a recipe of their
        own: the chapter music installed last no longer takes the
        generations (the book session keeps its plan, and its chapter view
        can compose it again), and the chapter's scenes, installed as the
        applied structure, give way to the predefined form at formIndex.
        Nothing while no chapter holds. Takes the state lock; callers that
        record an undo step do so first, so undo brings the hold back. */
    void endChapterHold();
    /** [any thread but the audio thread] True while the chapter music
        installed last holds the generations: no base melody or structure of
        the user's has been put in place since. */
    bool chapterHoldsGenerations() override;
    /** [message thread] A copy of structure, taken under the state lock; while
        structure has no sections, the predefined form at formIndex, which is
        what the user starts editing from. */
    Form getEditableStructure();
    /** [message thread] One undoable edit of the user's structure: under the
        state lock, change works on getEditableStructure(); when it answers true
        the undo step label is recorded (merged with a step of the same label
        less than 900 ms old) and the copy, its section names cleaned,
        replaces structure. False, nothing recorded or changed, otherwise. */
    bool editStructure (const juce::String& label, const std::function<bool (Form&)>& change);

    //==========================================================================
    // Export and balance settings, range overrides and the percussion map.

    /** [message thread] Every field of bounce back to its default. */
    void initBounceSettings();

    /** [message thread] A copy of the percussion map, taken under the state lock. */
    PercussionMap getPercussionMap();

    /** [message thread] Replaces the percussion map under the state lock and
        moves the generated percussion notes (current parts and every kept
        variation) from each stroke's old note to its new one. A map with a
        note outside 0..127 is repaired first and counted in
        percussionMapRepairs. A map in which two strokes of one drum share a
        note is refused: the map and the notes stay as they are (with a
        shared note, moving the notes would merge the two strokes for good).
        The result holds the map in force afterwards. */
    PercussionMapResult setPercussionMap (const PercussionMap& newMap);

    /** [message thread] A copy of the user's 36 range overrides, taken under the state lock. */
    std::vector<PartRange> copyPartRanges();

    /** [message thread] Sets one orchestral part's range override under the
        state lock, each bound clamped to -1..127 (-1 = the table's bound).
        False, and nothing changed, for a part outside 0..23. */
    bool setPartRange (int32_t part, PartRange range);

    /** [message thread] Display label of a balance track code 0..107: the
        part's name, with " (corto)" for short tracks, " (capa)" for layer
        tracks, and " (largo)" for an orchestral part's long track while the
        export splits long and short notes. */
    juce::String bounceTrackLabel (int32_t code);

    //==========================================================================
    // MIDI export. The files go into getOutputFolder(); each export returns
    // false, writes nothing and keeps the remembered path when it has no notes
    // or the writer fails, and midiExportFailure then says why.

    /** [message thread] The header of the current generation (ppq, tempo map
        with the closing ritardando, metre, key and mode per section, the
        given name) with every bounce option at its default, read under the
        state lock. Everything comes from the generation itself, so a base
        melody changed since does not change how its piece is written. */
    BounceModel buildSequenceHeader (const juce::String& sequenceName);
    /** [message thread] Why the last MIDI export wrote nothing, for the
        window: the text of midiExportFailure, translated, and for a file the
        disk refused its path and the system's reason. Empty after a success. */
    juce::String midiExportFailureMessage() const;
    /** [message thread] buildSequenceHeader plus the project's export
        settings, the bar starts of the generated piece and, with
        "equilibrioCC7", a CC7 volume per balance track code. */
    BounceModel buildBounceModel (const juce::String& sequenceName);
    /** [message thread] The export tracks of the current orchestration. */
    std::vector<ExportTrack> buildExportTracks();
    /** [message thread] The base melody on one track "Base" as
        "melodia_base.mid", with the melody's own grid, key and mode; a
        melody drawn by hand (root -1) takes the key the generation found. */
    bool exportBaseMelodyMidi();
    /** [message thread] The orchestration's export tracks as "orquesta.mid";
        remembered in lastOrchestraMidiPath. */
    bool exportOrchestraMidi();
    /** [message thread] exportOrchestraMidi in two halves: the notes, lanes
        and header taken now, and a job that builds and writes the file on
        any thread, answering why it wrote nothing (none when written; noNotes
        without notes). path is set to the file it writes; a file the disk
        refused leaves "<path>: <reason>" in failureDetail (when given),
        which must outlive the job. */
    std::function<MidiWriteFailure()> prepareOrchestraMidiWrite (juce::File& path, juce::String* failureDetail = nullptr);
    /** [message thread] One generated part alone as "pista_N.mid" (N = part + 1). */
    bool exportPartMidiFile (int32_t part);

    //==========================================================================
    // The balance of the DAW tracks through the meter plug-ins (the shared
    // block is opened on first use, never at construction).

    /** [message thread] Writes "calibracion.mid" for the current split and
        layer settings into the output folder; on success remembers it in
        lastCalibrationMidiPath and publishes the split and layer flags in
        the shared block (when it is open). False, and nothing changed, when
        the file could not be written. */
    bool writeCalibrationMidi();
    /** [message thread] One reading per live meter slot, in slot order; empty without the block. */
    std::vector<MedidorReading> listMeasuredParts();
    /** [message thread] Measured loudness per track code (108), NaN where no meter measured it. */
    std::vector<double> collectBalanceMeasurements();
    /** [message thread] The 31 band levels per track code (108), empty where none. */
    std::vector<std::vector<double>> collectBandLevels();
    /** [message thread] Turns the meters' measurements into the project's gain
        and equaliser corrections (undo step "equilibrio"); the number of
        measured codes, 0 (nothing changed) when there is none. */
    int32_t computeBalanceCorrection();
    /** [message thread] The tracks whose last computed correction was held
        at the +-24 dB limit, in code order: the track code and the dB it
        still lacks (positive: it stays under its target, negative: over). */
    std::vector<std::pair<int32_t, double>> getBalanceLimitedTracks();
    /** [message thread] Sends each live meter the correction of the track it
        serves; the number of slots written. */
    int32_t publishBalanceToMeters();
    /** [message thread] bounceSplit and bounceCapa, read under the state lock. */
    std::pair<bool, bool> getBounceSplitFlags();

    // Export summary: what the export tracks bring into a DAW.

    /** [message thread] One summary row per export track, in track order. */
    std::vector<ExportSummaryRow> buildExportSummaryRows (const std::vector<ExportTrack>& tracks);
    /** [message thread] The bounce notes of the export settings; an empty title leaves out the "BOUNCE: " line. */
    juce::String describeBounceArticulations (const juce::String& title, const std::vector<ExportTrack>& tracks);
    /** [message thread] A part's keyswitch notes ("Legato=C0 Staccato=D0 ")
        or, for a percussion part, its strokes' notes. */
    juce::String partKeyNotesText (int32_t part);
    /** [message thread] partKeyNotesText of every part, read under one hold of the state lock. */
    std::vector<juce::String> partKeyNotesTexts();

    //==========================================================================
    // The DAW kit, written as UTF-8 text with CR LF line ends, each file
    // replaced only once complete.

    /** [message thread] The DAW guide: bounce notes, the table of export
        tracks and the steps to take in the DAW. */
    juce::String buildDawGuideText (const juce::String& title);
    /** [message thread] Writes the guide. A failure's message is the
        reason (the system's, or the writer's own for a FIFO, device or
        socket), and failure (when given) says which step failed. */
    juce::Result writeDawGuide (const juce::File& file, const juce::String& title, FileWriteFailure* failure = nullptr);
    /** [message thread] The written guide "bounce.txt" in the output folder
        (getOutputFolder), beside the MIDI exports and the REAPER kit. */
    static juce::File dawGuideFile();
    /** [message thread] Writes "orchestra_reaper.lua", "daw_map.csv" and
        "LEEME.txt" beside the orchestra MIDI file. False when the MIDI file
        does not exist or the script could not be written. A track map or
        read-me that could not be written is named in problems (when given). */
    bool exportReaperKit (const juce::File& midiFile, juce::StringArray* problems = nullptr);

    /** The "Generado por: " line of the kit's read-me; tests fix it. */
    juce::String dawBuildStamp = defaultDawBuildStamp();

    //==========================================================================
    // The key map file: keyswitch notes, percussion notes and ranges that
    // describe the user's sample library, carried between projects.

    /** [message thread] Writes the settings (read under the state lock) as a
        key map file with CR LF line ends, replacing the file only once
        complete. False when it could not be written; failure (when given)
        then holds "<path>: <system's reason>". */
    bool saveKeyMapFile (const juce::File& file, juce::String* failure = nullptr);
    /** [message thread] Reads a key map file (at most 1 MiB) and, when it
        holds anything, applies it as one undo step "cargar mapa de teclas";
        whatever it does not mention keeps its value. The message says what
        was loaded, or why nothing was, with the first unreadable line. */
    KeyMapLoadResult loadKeyMapFile (const juce::File& file);

    // Audio block processing.

    /** [message thread] Asks the audio thread to sound one note of one part
        for 0.4 s; a percussion part's pitch is first mapped to the sampler's
        note of the same stroke. */
    void previewNote (int32_t pitch, int32_t velocity, int32_t part);

    /** [audio thread] Appends an event to this block's list, the part clamped to 0..35. */
    void appendBlockEvent (const juce::MidiMessage& message, int32_t samplePosition, int32_t part);

    //==========================================================================
    // MIDI capture: the base melody played in on a MIDI keyboard. processBlock
    // writes the incoming note events into captureRing while captureOn is set.

    /** [message thread] Starts a capture with the given ppq and beats: the
        ring emptied and its tick counter restarted. The melody stays as it
        is until the capture ends with notes. The editor passes 480 and 4. */
    void startMidiCapture (int32_t ppq, int32_t beats);
    /** [message thread] Ends the capture. When the ring's events give notes
        (a note-off sets the length of the latest note of its pitch, at least
        60 ticks; a note without one keeps 480): undo step "melodía base"
        (never merged) when the melody had notes, then those notes become a
        new base melody with the capture's ppq and beats, its key, mode and
        bars (at least 4); with learn set the statistics learn the highest
        note of each onset, then learnedStyleChangedHook; true. A capture
        that caught no note changes nothing, records no step and answers
        false. Events a block in flight publishes as the capture ends are
        still taken. */
    bool finishMidiCapture();

    //==========================================================================
    // Recipes: named sets of style, form and sound settings in the recipes
    // file shared by every instance. The list changes only on the message thread.

    /** [message thread] Replaces the list with the recipes file's. */
    void loadRecipes();
    /** [message thread] Writes the list, first taking in the recipes the file
        gained from other instances (unless this one deleted or renamed them
        away) and writing back untouched those it cannot read; the file is
        replaced only once completely written. False when it could not be
        written, with the path and the reason kept for the notice; the list
        in memory stays as changed (the operations below then read it back). */
    bool saveRecipes();
    /** [message thread] Saves the current settings under the trimmed name,
        replacing the recipe of exactly that name in its place or appending;
        then saves the file and calls recipesChangedHook. A blank name does
        nothing. Records no undo step. */
    void saveCurrentAsRecipe (const juce::String& name);
    /** [message thread] Undo step "cargar receta", then the recipe's style,
        form, texture, ensemble and sounds (each preset found by name in the
        loaded bank, else through the bank map, else by number). Notes stay.
        False for an index outside the list. */
    bool applyRecipe (int index);
    /** [message thread] Removes a recipe, saves and calls the hook; false outside the list. */
    bool deleteRecipe (int index);
    /** [message thread] Renames a recipe to the trimmed name (which another
        may carry), saves and calls the hook; false outside the list or for a blank name. */
    bool renameRecipe (int index, const juce::String& newName);
    /** [message thread] The recipe at index, null outside the list; valid until the list changes. */
    const Recipe* getRecipe (int index) const;
    /** [message thread] What the user should know about the recipes file
        (an unreadable file found, or kept aside by a save; a save, rename or
        delete that could not be written, with the path and the reason),
        translated; empty when nothing. Cleared by the call. */
    juce::String takeRecipesNotice();
    /** [message thread] How many recipes of the file, at its last read or
        save, this version could not read (kept in the file untouched). */
    int getUnreadRecipeCount() const;
    /** [message thread] Saves after a change of the list, then calls the
        hook. When the file could not be written, reads the list back from it
        and leaves a notice that starts with the failure prefix (an interface
        text). When another instance holds the recipes lock, the window does
        not wait: a notice says the save waits, and a timer on the message
        thread tries again until it has the lock (after 30 s the holder is
        taken as stuck), then the hook is called again. */
    void finishRecipesChange (const char* failurePrefix);
    /** [message thread] True while a change waits for another instance's lock. */
    bool isRecipesSaveWaiting() const;

    //==========================================================================
    // WAV render: the orchestration through a second engine over the loaded
    // bank, on a worker thread, faster than real time. The audio thread and
    // the live engine take no part in it.

    /** [message thread] Starts rendering every generated note (percussion
        mapped, controller lanes merged) plus tailSeconds into a 16-bit stereo
        WAV at the current sample rate, titled "Quillmere". False, and no job,
        while a render runs, when no part holds a note, when the sample rate
        is not positive or when the file's folder cannot take it. The file
        appears under its name only once complete. */
    bool startAudioRender (const juce::File& file, int32_t tailSeconds);
    /** [message thread] Why a render now would be silence ("No hay banco de
        sonido cargado…", translated), as the listen view and the chapter
        export say it; empty when a bank is loaded. */
    juce::String silentRenderReason() override;
    /** [message thread] Once a render has ended: its message ("Audio
        exportado: " and the path, or the failure text and the path),
        handed out once. False otherwise. */
    bool takeRenderMessage (juce::String& message);
    /** [message thread] As takeRenderMessage, with whether the file was written. */
    bool takeRenderResult (juce::String& message, bool& written);
    /** [message thread] 0..1 while a render runs; 1 after it until its
        message is taken; else 0. */
    double getRenderProgress();

    //==========================================================================
    // The built-in player: plays a note list through the sampler without the
    // host's transport. The controls run on the message thread; processBlock
    // plays the list under transportLock.

    /** The 36 controller lanes, one list per part. */
    using PartControllerLanes = std::array<std::vector<ControllerEvent>, numParts>;

    /** [message thread] Plays notes (each with its part) from startTick on.
        Percussion pitches are mapped to the sampler's notes of the same
        stroke, negative lengths count as 0, and the project's timeline is
        copied as it is now: the project may get a new one while this list
        plays. With lanes, each part that has notes gets its own lane merged
        by mergeControllerLanes; parts without notes send no controllers.
        ppq and tempo of 0 or less give 480 and 112. Starting past tick 0 or
        with controllers re-strikes the notes sounding at the start and sends
        the controller values in force there. A list that replaces one still
        playing has the replaced list's parts silenced first. An empty list
        leaves the player stopped. */
    void startPlayback (std::vector<ScoreNote> notes, int32_t ppq, int32_t tempoBpm, double startTick,
                        const PartControllerLanes* lanes = nullptr);
    /** [message thread] Stops at once and goes back to tick 0: every note of
        the sampler stops, the preview note is cancelled and banks the
        sampler retired are freed when nothing holds them any more. */
    void stopPlayback();
    /** [message thread] While playing: stops and silences the player's
        parts, keeping the position. Otherwise nothing. */
    void pausePlayback();
    /** [message thread] While paused with notes: plays on from the position
        (from 0 when it is at or past the end of the last note) and
        re-strikes nothing. Otherwise nothing. */
    void resumePlayback();
    /** [message thread] Moves to tick (negative gives 0); the next block
        re-strikes the notes sounding there, once playing. */
    void seekPlayback (double tick);

    /** The sample engine. Built first and destroyed last: every other member
        may use it. */
    MultiSampler sampler;

    /** The maker's bank download, idle until a view starts it. */
    fenwald::DescargaBancos bankDownload;

    //==========================================================================
    // Project state. Guarded by stateLock (see StateLock).
    int32_t style = 4;
    int32_t formIndex = 5;
    Melody baseMelody;
    std::atomic<bool> captureOn { false };    ///< read by the audio thread
    MidiCaptureRing captureRing;              ///< audio thread writes, message thread reads
    int32_t captureBeats = 4;                 ///< beats per bar of the capture running
    std::array<std::vector<ScoreNote>, numParts> parts;
    std::unique_ptr<corvel::SesionLibro> bookSession;
    juce::File lastOrchestraMidiPath;
    std::array<std::vector<ControllerEvent>, numParts> controllerLanes;
    // The kept variations, one slot per variation in five parallel lists that
    // always move together (each slot is one whole generation).
    std::vector<PartNoteLists> variationParts; ///< the kept variations' 36 note lists each
    std::vector<PartControllerLanes> variationLanes; ///< their 36 controller lanes each
    std::vector<OrchestrationScores> variationScores; ///< their scores
    std::vector<juce::String> variationReports;      ///< their report texts
    std::vector<GenerationPiece> variationPieces;    ///< the rest of each variation's generation: tempo, form, key, sounds
    int32_t activeVariation = -1;
    Form currentForm;                 ///< the form the last generation used
    Timeline timeline;                ///< tempo map of the generated piece
    juce::String report;
    OrchestrationScores scores;       ///< quality of the current orchestration; not in undo steps or the document
    std::vector<int32_t> pieceScales; ///< scale index of each section of the piece
    int32_t keyUsed = 0;
    PieceMetre pieceMetre;            ///< ticks per quarter and metre of the generated notes
    int32_t pieceMode = 0;            ///< scale index the generation was written in
    int32_t tempo = 112;
    bool fullOrchestra = true;

    // The editor's remembered choices.
    int32_t windowTab = 0;
    int32_t windowWidth = 680;
    int32_t windowHeight = 800;
    int32_t selectedTrack = 10;       ///< "pista"
    int32_t bouncePart = 10;          ///< "parteBounce"
    int32_t genTonic = 0;             ///< "tonica"
    int32_t genScale = 0;             ///< "escala"
    int32_t genPhraseBars = 4;        ///< "frase"
    int32_t genDensity = 2;           ///< "densidad"
    double genRandomness = 0.5;       ///< "aleatoriedad"
    double genStepsToLeaps = 0.7;     ///< "pasosSaltos"

    int32_t textureTarget = -1;
    /** Per-part sounds of a document read without a bank, written back
        unchanged and applied by loadSoundBank. */
    std::array<PartSoundChoice, numParts> partSoundsAwaitingBank {};
    bool autoInstruments = true;
    std::atomic<int32_t> midiInputTrack { 0 }; ///< the part live MIDI input plays; read by the audio thread
    bool learn = true;
    std::vector<ImportedTrack> importedMaterial;  ///< tracks of the last imported MIDI file
    bool useImported = true;
    int32_t reincorporatedCount = 0;              ///< imported tracks the last orchestration placed
    std::vector<int32_t> reincorporatedParts;     ///< and the parts they went to
    std::string chapterMusicToken;                ///< the book session's token of the chapter music held, empty for none (part of the generation)
    /** Set when chapter music is installed, cleared by the user's own base
        melody or structure (endChapterHold). The user's settings, not the
        generation's: undo steps and the document keep it, A/B does not. */
    bool chapterHold = false;
    Form structure;                   ///< the structure the user edits
    bool structureApplied = false;    ///< structure replaces the predefined form

    ProcessorCallback learnedStyleChangedHook;
    double sampleRate = 44100.0;
    GenerationHook generationHook;
    BounceSettings bounce;                   ///< export and balance settings
    ProcessorCallback stateRestoredHook;
    PercussionMap percussionMap = defaultPercussionMap();
    int32_t percussionMapRepairs = 0;        ///< maps handed to setPercussionMap that needed repair
    bool percussionMapUnreadable = false;    ///< the project's saved map could not be read; the default is in use
    ProcessorCallback recipesChangedHook;
    juce::File lastCalibrationMidiPath;     ///< the last calibration file written
    std::vector<std::pair<int32_t, double>> balanceLimitedTracks; ///< of the last computeBalanceCorrection, under stateLock

    /** What a content notification says changed (a set of these bits). */
    enum ContentChange : int
    {
        melodyChanged = 1,    ///< the base melody (import, drop, capture, a generated base, a chapter's music)
        bankChanged = 2,      ///< another bank is playing (the default bank arrived, a bank chosen or read with a project)
        projectReplaced = 4,  ///< a project file or host state replaced the whole project
        projectRefused = 8,   ///< a host state was refused: projectReadFailure says why
        hostStateTrimmed = 16 ///< the host state left variations or the chapter out (hostStateVariationsLeftOut, hostStateChapterLeftOut), or holds all again
    };
    /** [message thread] The one notification every view follows: called on
        the message thread after the base melody, the loaded bank or the
        whole project changed, with the ContentChange bits of what did.
        Changes made on another thread (a bank the background loader put in
        place) arrive posted; several may arrive as one call. Empty: nobody
        listens. Undo calls stateRestoredHook instead. */
    std::function<void (int changes)> contentChangedHook;
    /** The window whose hooks are set: a window closing after a newer one
        opened leaves the newer one's hooks in place. Message thread. */
    const void* hooksOwner = nullptr;
    /** [any thread but the audio thread] Reports changes: on the message
        thread the hook runs at once (bank changes are always posted, since
        they are reported from inside the sampler's install); elsewhere the
        call is posted to the message thread. */
    void notifyContentChanged (int changes);

    std::vector<Recipe> recipes;             ///< the recipes list (message thread)
    juce::StringArray removedRecipeNames;    ///< names this instance deleted or renamed away: a save does not take them back from the file
    juce::String recipesNotice;              ///< see takeRecipesNotice (message thread)
    juce::String recipesSaveFailure;         ///< why the last saveRecipes failed, empty after a success (message thread)
    int unreadRecipeCount = 0;               ///< see getUnreadRecipeCount (message thread)
    enum class RecipesSave { saved, failed, waiting };
    /** One read-merge-write under the lock, waiting for it up to lockWaitMs;
        without it, writes anyway only when writeWithoutLock. */
    RecipesSave trySaveRecipes (int lockWaitMs, bool writeWithoutLock);
    void retryRecipesSave();
    void endRecipesChange (bool saved);
    void flushWaitingRecipesSave();
    struct RecipesSaveRetry;
    struct RecipesSaveRetryDeleter { void operator() (RecipesSaveRetry*) const; };  // defined beside the type
    std::unique_ptr<RecipesSaveRetry, RecipesSaveRetryDeleter> recipesSaveRetry;   ///< the waiting save's timer (message thread)
    const char* pendingRecipesFailurePrefix = "";         ///< the notice prefix of the change being saved
    juce::File lastBaseMelodyMidiPath;       ///< the last base-melody or single-part MIDI file written
    MidiWriteFailure midiExportFailure = MidiWriteFailure::none; ///< why the last MIDI export wrote nothing
    juce::String midiExportFailureDetail;    ///< "<path>: <system's reason>" when the disk refused the last MIDI export's file, else empty
    std::string generationFailure;           ///< why the last generation failed: a Spanish text the views pass through translate; empty after a success
    std::string midiImportFailure;           ///< why the last importMidiFile refused its file; a Spanish text for translate
    std::string projectReadFailure;          ///< why the last host state or project file was refused: a Spanish text for translate; empty after a read
    juce::String projectSaveFailure;         ///< why the last saveProjectFile wrote nothing, with the file's path and the system's reason; shown through translate (a row of the table, or pieces translated when it was made); empty after a save
    int32_t hostStateVariationsLeftOut = 0;  ///< the oldest variations the last host state left out to stay readable (under stateLock)
    /** What of the book session's chapter the last host state left out to
        stay readable, once every variation was out (under stateLock). */
    enum class HostStateChapter { kept, analysisLeftOut, chapterLeftOut };
    HostStateChapter hostStateChapterLeftOut = HostStateChapter::kept;

    /** What the last host state read refused, or the variations and the
        chapter the state read had lost when it was written: kept until a window has told it,
        so that a window opened later tells it too. */
    struct LoadNotice
    {
        std::string refusal;             ///< a Spanish text for translate; empty: nothing refused
        int32_t variationsLeftOut = 0;   ///< variations the state read had left out
        HostStateChapter chapterLeftOut = HostStateChapter::kept; ///< what of the chapter it had left out
        /** Where the refused bytes are kept as they were (full paths), the
            first named first; empty with keptFailure set when no copy could
            be written. */
        juce::StringArray keptAt;
        juce::String keptFailure;        ///< "<path>: <reason>" of the copy the disk refused; empty otherwise
        bool handedBack = false;         ///< the host's next copies are the refused bytes until the project changes
        bool openWorkKept = false;       ///< the instance held the user's work: it stays, and it is what is saved
        bool isEmpty() const noexcept { return refusal.empty() && variationsLeftOut <= 0 && chapterLeftOut == HostStateChapter::kept; }
    };
    /** [message thread] The notice of the last load no window has told yet,
        forgotten as it is taken: a window tells it once. */
    LoadNotice takeLoadNotice();

    /** What a refused host state leaves the user: a copy of its bytes is
        written to refusedStatesFolder(), and the project stays as it was.
        Where the instance held nothing of the user's when the state came
        (its project as it was made, no change in it), getStateInformation
        hands the bytes back, unchanged, in place of that empty project, so
        that a host saving its song keeps them; it does so until anything a
        save writes for the user differs from what it would have written
        then, or the project records a change (an undo step, a bank chosen). */
    static juce::File refusedStatesFolder();
    /** [message thread] True while getStateInformation hands back the bytes
        of a refused host state. */
    bool holdsRefusedHostState();
    /** [message thread] The program that owns the state's container (the
        standalone's settings file) has kept that container, refused state
        and all, at aside: the refused bytes are no longer handed back (new
        work saves as usual) and the window is told again, naming aside
        first. Does nothing when no refused state is held. */
    void refusedHostStateKeptAside (const juce::File& aside);
    /** [message thread] The program that owns the state's container (the
        standalone's settings file) could not read it, so no state reached
        this instance; refusal (a Spanish text for translate) says why. The
        container's bytes are kept at aside, or, with aside empty, could not
        be kept (keptFailure: "<path>: <reason>"). The window is told as of
        a refused state. */
    void unreadStateContainer (std::string refusal, const juce::File& aside, const juce::String& keptFailure);
    /** [message thread] A change of the project that records no undo step
        and that the hand-back's comparison does not see (a bank chosen by
        the user): ends the refused state's hand-back. */
    void noteProjectChanged();

    platform::CriticalSection stateLock;

    // A/B comparison: the generation stashed before the newest one, the
    // newest while the previous is shown, and the two phase flags (a previous
    // generation is stashed; it is what the processor holds now).
    GenerationRecord previousGeneration;
    GenerationRecord swapGeneration;
    bool hasPrevious = false;
    bool showingPrevious = false;

    // A series of variations in progress (startVariations), and the result
    // of the last one that ended.
    std::unique_ptr<VariationSeries, VariationSeriesDeleter> variationSeries;
    bool lastVariationsResult = false;

    UndoHistory undoHistory;

    // The built-in player. transportLock guards transport's lists and requests.
    platform::CriticalSection transportLock;
    TransportState transport;

    // The WAV render. renderLock guards renderJob, renderFile and renderMessage.
    platform::CriticalSection renderLock;
    std::unique_ptr<AudioRenderJob> renderJob;
    juce::File renderFile;
    std::atomic<bool> renderFinished { false };
    juce::String renderMessage;
    bool renderWritten = false;     ///< the finished render's file is in place

    // The audio thread's block state, reserved in prepareToPlay.
    std::atomic<bool> samplerResetRequest { false }; ///< set by the message thread; the next block stops every note
    PreviewNoteRequest preview;
    std::vector<BlockMidiEvent> blockEvents;
    std::vector<BlockMidiEvent> carriedEvents; ///< events the last block could not hold, for the next one
    /** The part each held live key started on, by input channel and key; -1
        when the key is up. Audio thread. */
    std::array<std::array<int8_t, 128>, 16> liveNotePart = [] {
        std::array<std::array<int8_t, 128>, 16> table {};
        for (auto& channel : table)
            channel.fill (-1);
        return table;
    }();
    juce::MidiBuffer blockMidi;
    std::vector<int> blockEventParts;

private:
    /** [audio thread, transportLock held] The player's events of one block
        of numSamples samples, appended to blockEvents; advances the position
        and stops the player at the end of the last note. */
    void playTransportBlock (int numSamples);
    /** [audio thread, transportLock held] At sample 0: note-ons of the notes
        sounding at position, then each part's expression, dynamics and
        tuning values in force there. */
    void chaseTransport (double position);

    /** [message thread] Takes the message of a render whose worker has ended and frees the job. */
    void collectFinishedRender();

    // The book session's way back into the processor (ProcessorBookSession.cpp).
    void setGenerationHook (GenerationHook hook) override;
    platform::CriticalSection& projectStateLock() override { return stateLock; }
    bool recordUndoStep (const juce::String& label) override;
    void stashForComparison() override;
    std::vector<PartRange> partRanges() override;
    PercussionMap percussionTable() override;
    void installChapterMusic (const corvel::ChapterInstallation& music) override;
    corvel::ReadingClock readingClock() override;
    std::string installedChapterMusic() override;
    bool writeOrchestraMidi (juce::File& written, juce::String& refused) override;
    bool startChapterRender (const juce::File& file, int32_t tailSeconds) override;
    bool isAudioRenderRunning() override;
    bool stopChapterRender (const juce::File& file) override;
    bool takeAudioRenderResult (juce::String& message, bool& written) override;
    double audioRenderProgress() override;

    /** Carries content notifications raised on other threads to the
        message thread; cancelled when the processor goes. */
    struct ContentRelay : juce::AsyncUpdater
    {
        explicit ContentRelay (MelvaneProcessor& p) : owner (p) {}
        ~ContentRelay() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.deliverContentChanges(); }
        MelvaneProcessor& owner;
        std::atomic<int> pending { 0 };
    };
    /** [message thread] Runs the hook with the changes gathered so far;
        a bank change first gives the parts the sounds a project read
        without a bank kept for it. */
    void deliverContentChanges();
    /** [message thread] Gives the parts the sounds a project read without a
        bank kept for one (looked up by name in the bank now loaded). */
    void applySoundsAwaitingBank();
    /** [message thread] Gives each part read from a document its sounds,
        once the piece is read (see restoreFromProjectXml); without a bank
        they wait in partSoundsAwaitingBank. */
    void applyPartSoundChoices (std::array<std::optional<PartSoundChoice>, numParts>& choices);
    /** The bank the document names: the loaded one's path, or, without a
        bank, the one the sounds read without it were saved with. */
    juce::String savedBankPath() const;
    /** [message thread] Loads a bank a project names; a refusal is kept in
        savedBankFailure and the bank before it stays. */
    bool loadNamedBank (const juce::File& fileOrFolder);
    /** [message thread] Every part's sounds stand for its default instrument
        and its table's layer instrument again (no choice by hand). */
    void standForDefaultInstruments();
    fenwald::SamplerStatus savedBankFailure; ///< see getSavedBankFailure; message thread
    LoadNotice unshownLoadNotice;            ///< see takeLoadNotice; under stateLock
    /** Changes of the project made in this instance: every undo step
        pushed or taken, noteProjectChanged. Under stateLock. */
    uint64_t projectChanges = 0;
    /** The bytes of the last refused host state while they are handed back
        (empty otherwise), with what the project was when they came. Under stateLock. */
    struct RefusedHostState
    {
        juce::MemoryBlock bytes;
        uint64_t changesAtRefusal = 0;
        juce::ValueTree usersProjectAtRefusal; ///< usersProject() then
        juce::File keptFile;                   ///< the copy in refusedStatesFolder, if one was written
    };
    RefusedHostState refusedHostState;
    /** usersProject() as the constructor left it: an instance whose project
        still reads so, with no change counted, holds nothing of the user's. */
    juce::ValueTree usersProjectWhenMade;
    /** [message thread] Keeps a refused host state (see refusedStatesFolder)
        and sets the notice and projectReadFailure to refusal; then tells the window. */
    void keepRefusedHostState (const void* data, size_t size, std::string refusal);
    /** Under the state lock: the project document less what is not the
        user's work (see RefusedHostState.cpp), for comparisons. */
    juce::ValueTree usersProject();
    /** Under the state lock: whether the refused state is still handed back;
        forgets it once the project differs from what it was when it came. */
    bool handsBackRefusedState();
    std::unique_ptr<ContentRelay> contentRelay;
    /** Chooses the best run of an ended series, or puts everything back. */
    bool finishVariations (VariationSeries& series);
    /** The series' best run in place and its file's writing started on a
        worker; false (the series undone and ended) when no run was kept. */
    bool startSeriesFile();
    /** Ends the series once its file is written, or undoes it when the file failed. */
    bool continueSeriesFile (bool wait);
    /** The index of the highest overall score among the variations, the earliest on ties; -1 for none. */
    int32_t bestVariation();
    /** selectVariation without writing "orquesta.mid". */
    bool placeVariation (int32_t index);
    /** Starts the engine's work of the series' next run on its worker. */
    void variationsStarted();

    UndoSnapshot takeUndoSnapshot (const juce::String& label);
    /** Under the state lock: the piece's members and the sampler's sounds. */
    void putPiece (const GenerationPiece& piece);
    void preloadSounds();
    void restoreUndoSnapshot (UndoSnapshot&& snapshot);

    juce::ValueTree hostState;
    /** The host state: the project document, packed as files are, with the
        oldest variations, then the chapter's analysis, then the chapter left
        out while the readers would refuse it. */
    void writeHostState (juce::MemoryBlock& destination);
    /** Under the state lock; true when the window is to hear what was left out. */
    bool writeHostStateLocked (juce::MemoryBlock& destination);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvaneProcessor)
};
