/*
 * Wires the orchestration view's controls and its piano roll to the processor. Most project
 * changes go through changeProject, which takes stateLock, pushes a labelled undo step and then
 * applies the change. Each is followed by a refresh of the header buttons and of the parent
 * editor's undo button. Base-melody edits from the roll take the same lock through applyBaseEdit.
 * File dialogs go through chooseFile, which drops the result if the view has closed. The variation
 * series and the audio render are started here and then polled, through seriesPoller and
 * checkRender, with outcomes reported through setStatus.
 */
#include "editor/OrchestrateView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterHoldTexts.h"
#include "engine/LearnedStyle.h"
#include "engine/PartTable.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "platform/NamesInFolders.h"
#include "platform/StageClock.h"

namespace
{
    constexpr int openFilesFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    // Stops the build unless the combined chooser flags equal these exact values.
    static_assert (openFilesFlags == 5 && saveFileFlags == 6);
}

namespace
{
    /** Why a MIDI export wrote nothing: with no notes yet, the hint given;
        otherwise the processor's reason (a file the disk refused, with its
        path and the system's reason). */
    juce::String exportFailureText (const MelvaneProcessor& processor, const char* nothingYet)
    {
        const auto failure = processor.midiExportFailure;
        // Both noNotes and none give the caller's hint. Any other failure uses the processor's own
        // message.
        return failure == MidiWriteFailure::noNotes || failure == MidiWriteFailure::none
                   ? tr (nothingYet)
                   : processor.midiExportFailureMessage();
    }
}

void MelvaneEditor::OrchestrateView::changeProject (const char* label, const std::function<void()>& change)
{
    // The lock covers both the undo step and the change, so another thread reading the state sees
    // both or neither.
    const StateLock lock (processor->stateLock);
    processor->pushUndoStep (tr (label), true);
    change();
}

void MelvaneEditor::OrchestrateView::chooseFile (const char* title, const juce::File& start, const juce::String& pattern,
                                                  bool saving, std::function<void (const juce::File&)> use)
{
    juce::Component::SafePointer<OrchestrateView> safe (this);
    launchFileChooser (tr (title), start, pattern, saving ? saveFileFlags : openFilesFlags,
                       [safe, use = std::move (use)] (const juce::File& chosen)
                       {
                           // The view may have closed while the chooser was open.
                           if (safe != nullptr)
                               use (chosen);
                       });
}

void MelvaneEditor::OrchestrateView::wireActions()
{
    // Shared tail of the handlers: header buttons first, then the parent editor's undo button,
    // when a parent is found.
    auto afterChange = [this] { updateHeaderButtons(); if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton(); };

    styleBox.onChange = [this, afterChange]
    {
        // Combo ids start at 1, so subtracting 1 gives the index.
        const int styleIndex = styleBox.getSelectedId() - 1;
        const int form = defaultFormForStyle (styleIndex);
        // A new style also resets the form to that style's default, inside the same undo step.
        changeProject ("género", [&] { processor->style = styleIndex; processor->formIndex = form; });
        // No notification is sent, so structureBox's own handler does not push a second undo step.
        structureBox.setSelectedId (form + 1, juce::dontSendNotification);
        afterChange();
    };
    structureBox.onChange = [this, afterChange]
    {
        changeProject ("estructura", [this] { processor->formIndex = structureBox.getSelectedId() - 1; });
        afterChange();
    };
    textureBox.onChange = [this, afterChange]
    {
        // Ids start at 1, so the first entry stores -1.
        changeProject ("textura", [this] { processor->textureTarget = textureBox.getSelectedId() - 2; });
        afterChange();
    };
    fullOrchestraToggle.onClick = [this, afterChange]
    {
        const bool on = fullOrchestraToggle.getToggleState();
        changeProject ("plantilla", [this, on] { processor->fullOrchestra = on; });
        setStatus (on ? tr ("Orquesta completa: el MIDI lleva las ") + "36" + tr (" partes, también las vacías")
                      : tr ("Plantilla apropiada al género: solo las partes con notas"));
        afterChange();
    };
    autoInstrumentsToggle.onClick = [this, afterChange]
    {
        const bool on = autoInstrumentsToggle.getToggleState();
        changeProject ("instrumentos automáticos", [this, on] { processor->autoInstruments = on; });
        afterChange();
    };
    learnStyleToggle.onClick = [this, afterChange]
    {
        const bool on = learnStyleToggle.getToggleState();
        changeProject ("aprender tu estilo", [this, on] { processor->learn = on; });
        // The shared learned style is switched outside the lock, after the project change.
        LearnedStyle::instance().setEnabled (on);
        updateLearnedNotesLabel();
        afterChange();
    };
    reuseMultitrackToggle.onClick = [this, afterChange]
    {
        const bool on = reuseMultitrackToggle.getToggleState();
        changeProject ("usar material propio", [this, on] { processor->useImported = on; });
        afterChange();
    };
    forgetStyleButton.onClick = [this, afterChange]
    {
        // Forgetting the learned style goes through no changeProject call, so this handler pushes
        // no undo step.
        processor->forgetLearnedStyle();
        updateLearnedNotesLabel();
        setStatus (tr ("Estilo aprendido borrado"));
        afterChange();
    };
    importButton.onClick = [this]
    {
        chooseFile ("Importar melodia monofonica", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                    "*.mid;*.midi", false, [this] (const juce::File& f) { importMidi (f); });
    };
    captureButton.onClick = [this] { toggleCapture(); };
    midiInputBox.onChange = [this, afterChange]
    {
        changeProject ("entrada MIDI", [this] { processor->midiInputTrack = midiInputBox.getSelectedId() - 1; });
        afterChange();
    };
    // Switching between base and generated view changes no project state, so there is no undo
    // step.
    editBaseToggle.onClick = [this]
    {
        refreshPianoRoll();
        setStatus (editBaseToggle.getToggleState() ? tr ("Editando base: clic añade · flechas mueven · borde derecho alarga · clic derecho borra · arrastrar: MIDI al DAW")
                                                   : tr ("Viendo pista generada"));
    };
    generateAction = [this] { generate(); };
    // The button calls through generateAction, and only when it is set.
    generateButton.onClick = [this] { if (generateAction) generateAction(); };
    playOrchestraButton.onClick = [this] { playOrchestra(); };
    variationsButton.onClick = [this] { generateVariations(); };
    variationsBox.onChange = [this]
    {
        const int index = variationsBox.getSelectedId() - 1;
        // An id of 0 (nothing chosen) or a stale entry is ignored.
        if (index < 0 || index >= processor->getNumVariations())
            return;
        processor->selectVariation (index);
        refreshPianoRoll();
        showReport();
        setStatus (tr ("Variación ") + juce::String (index + 1) + tr (" activa"));
    };
    dragAllButton.filesForDrag = [this] (juce::StringArray& files) { return dragOrchestraFiles (files); };
    reaperButton.onClick = [this] { exportReaperProject(); };
    wavButton.onClick = [this]
    {
        // Refused before the dialog opens. startRender checks again once a file has been chosen.
        if (refuseRenderWithoutBank())
            return;
        chooseFile ("Audio WAV…", getOutputFolder().getChildFile ("orquesta.wav"), "*.wav", true,
                    [this] (const juce::File& f) { startRender (f); });
    };
    stemsButton.onClick = [this]
    {
        chooseFile ("Guardar stems", getOutputFolder().getChildFile ("stems.mid"), "*.mid", true,
                    [this] (const juce::File& f) { exportStems (f); });
    };
    undoButton.onClick = [this] { undoLastStep(); };
    abButton.onClick = [this] { toggleComparison(); };
    saveProjectButton.onClick = [this]
    {
        chooseFile ("Guardar proyecto", getOutputFolder().getChildFile ("proyecto.melvaneproj"), "*.melvaneproj", true,
                    [this] (const juce::File& f) { saveProject (f); });
    };
    loadProjectButton.onClick = [this]
    {
        chooseFile ("Cargar proyecto", getOutputFolder(), "*.melvaneproj", false,
                    [this] (const juce::File& f) { if (f.existsAsFile()) loadProject (f); });
    };
    partBox.onChange = [this] { onPartChosen(); };
    // The selected id is used as the new note length in ticks, never below 120.
    noteLengthBox.onChange = [this] { pianoRoll.newNoteLength = std::max (noteLengthBox.getSelectedId(), 120); };

    instrumentBox.onChange = [this, afterChange]
    {
        {
            // Undo step and change under one lock: a host saving meanwhile sees both or neither.
            const StateLock lock (processor->stateLock);
            processor->pushUndoStep (tr ("instrumento"), true);
            processor->setPartPreset (selectedPart, instrumentBox.getSelectedId() - 1);
        }
        // The preset name is read after the lock is released.
        const auto name = processor->sampler.getPresetName (processor->sampler.getPartPreset (selectedPart));
        setStatus (tr ("Pista ") + juce::String (selectedPart + 1) + ": " + name);
        afterChange();
    };
    layerMixSlider.onValueChange = [this, afterChange]
    {
        {
            const StateLock lock (processor->stateLock);
            processor->pushUndoStep (tr ("morph"), true);
            // Layer ids start at 1, so the first entry stores -1.
            processor->setPartLayer (selectedPart, layerBox.getSelectedId() - 2, (float) layerMixSlider.getValue());
        }
        afterChange();
    };
    // A layer change reuses the slider's handler, so both go through one undo-pushing path.
    layerBox.onChange = [this] { layerMixSlider.onValueChange(); };
    articulationBox.onChange = [this, afterChange]
    {
        const int articulation = articulationBox.getSelectedId() - 1;
        {
            const StateLock lock (processor->stateLock);
            processor->pushUndoStep (tr ("articulación"), true);
            processor->sampler.setPartArticulation (selectedPart, articulation);
        }
        setStatus (partDisplayName (selectedPart) + tr (": articulacion ") + MultiSampler::articulationName (articulation));
        afterChange();
    };
    // The mix sliders set the sampler directly, with no undo step and no lock.
    reverbSlider.onValueChange = [this] { processor->sampler.setReverbMix ((float) reverbSlider.getValue()); };
    volumeSlider.onValueChange = [this] { processor->sampler.setMasterGain ((float) volumeSlider.getValue()); };
    releaseSlider.onValueChange = [this] { processor->sampler.setArticulationAmount ((float) releaseSlider.getValue()); };
    bankButton.onClick = [this]
    {
        chooseFile ("Elige un banco de sonido (.sf2 o .sfz)", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                    "*.sf2;*.sfz", false, [this] (const juce::File& f) { loadBankFile (f); });
    };
    downloadButton.onClick = [this]
    {
        // The same button cancels a running download or starts a new one.
        if (processor->bankDownload.isBusy())
            processor->bankDownload.cancel();
        else
            processor->bankDownload.start();
        refreshBankPanel();
    };
}

std::vector<ScoreNote> MelvaneEditor::OrchestrateView::applyBaseEdit (const MidiRoll::NoteChange& change)
{
    // One lock for the undo step and the edit: a host saving the state on
    // another thread sees the melody before or after, never half-edited.
    const StateLock lock (processor->stateLock);
    // Only the first edit while the flag is clear pushes an undo step. Later edits add none of
    // their own while it stays set.
    if (! baseEditUndoPushed)
    {
        processor->pushUndoStep (tr ("melodía base"), true);
        baseEditUndoPushed = true;
    }
    // The chapter hold ends before the melody changes.
    processor->endChapterHold();
    change (processor->baseMelody.notes);
    processor->updateMelodyBarCount();
    // The roll gets a copy of the updated notes, taken while the lock is still held.
    return processor->baseMelody.notes;
}

void MelvaneEditor::OrchestrateView::wireRoll()
{
    pianoRoll.applyEdit = [this] (const MidiRoll::NoteChange& change) { return applyBaseEdit (change); };
    pianoRoll.onNotesChanged = [this]
    {
        int notes, bars;
        {
            // Counts are copied under the lock. The status text is built after it is released.
            const StateLock lock (processor->stateLock);
            notes = (int) processor->baseMelody.notes.size();
            bars = processor->baseMelody.bars;
        }
        setStatus (tr ("Base: ") + juce::String (notes) + tr (" notas, ") + juce::String (bars) + tr (" compases"));
        pianoRoll.repaint();
        updateHeaderButtons();
        if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
        if (onBaseMelodyChanged) onBaseMelodyChanged();
    };
    pianoRoll.filesForDrag = [this] (juce::StringArray& files)
    {
        const bool editing = pianoRoll.editable;
        // An editable roll exports the base melody; otherwise the selected part is exported. A
        // failure sets the status and returns false, so no drag starts.
        if (editing ? ! processor->exportBaseMelodyMidi() : ! processor->exportPartMidiFile (selectedPart))
        {
            setStatus (exportFailureText (*processor, editing ? "Base vacia: importa, captura o dibuja notas"
                                                              : "Primero pulsa Generar"));
            return false;
        }
        const StateLock lock (processor->stateLock);
        files.add (processor->lastBaseMelodyMidiPath.getFullPathName());
        return true;
    };
    pianoRoll.onPlay = [this] { previewSelection(); };
    pianoRoll.onPause = [this] { processor->pausePlayback(); };
    pianoRoll.onStop = [this] { processor->stopPlayback(); };
    // Base notes are previewed on part 0; generated notes on the selected part.
    pianoRoll.onNotePreview = [this] (int pitch) { processor->previewNote (pitch, 95, pianoRoll.editable ? 0 : selectedPart); };
    pianoRoll.onSeek = [this] (int tick) { processor->seekPlayback (tick); };
}

void MelvaneEditor::OrchestrateView::onPartChosen()
{
    // Keeps the part index within 0..numParts-1 even for an id of 0.
    selectedPart = juce::jlimit (0, numParts - 1, partBox.getSelectedId() - 1);
    {
        const StateLock lock (processor->stateLock);
        processor->selectedTrack = selectedPart;
    }
    refreshPianoRoll();
    refreshPartSound();
    // Set without notification, so articulationBox's handler does not push an undo step.
    articulationBox.setSelectedId (processor->sampler.getPartArticulation (selectedPart) + 1, juce::dontSendNotification);
}

bool MelvaneEditor::OrchestrateView::generate()
{
    // Named before the generation: it is the chapter the hook recomposes.
    const auto chapter = chapter_hold::holdingChapter (*processor);
    const bool ok = processor->generate();
    const platform::ScopedStage stage ("view refresh");
    // A chapter named before generation gets the chapter's own status text; otherwise the general
    // success text is shown.
    setStatus (! ok ? failureText()
                    : chapter.isEmpty() ? tr ("Obra generada: el informe, arriba a la derecha") : chapter_hold::recomposedStatus (chapter));
    if (ok)
    {
        // After a new piece the roll shows the generated part, not the base. No notification is
        // sent, so the toggle's handler does not run.
        editBaseToggle.setToggleState (false, juce::dontSendNotification);
        refreshPianoRoll();
        showReport();
        rebuildVariationsBox();
    }
    // The header and undo buttons are refreshed whether generation succeeded or not.
    updateHeaderButtons();
    if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
    return ok;
}

juce::String MelvaneEditor::OrchestrateView::failureText()
{
    // Too few notes is the usual reason; a piece that could not be written
    // (a full disk, a folder without rights) says so instead.
    std::string why;
    {
        const StateLock lock (processor->stateLock);
        why = processor->generationFailure;
    }
    // An empty reason falls back to the too-few-notes text; any other reason is translated.
    return why.empty() ? tr ("Faltan notas (mínimo 4)") : tr (why.c_str());
}

void MelvaneEditor::OrchestrateView::generateVariations()
{
    // The runs' engine work goes to a worker thread and each finished run is
    // put in place from a short timer, so the window keeps painting and
    // shows how far the series is.
    if (processor->variationsRunning())
        return;
    // Named before the series: it is the chapter the runs recompose.
    seriesChapter = chapter_hold::holdingChapter (*processor);
    // Asks for 4 runs. If the series cannot start, the failure is reported at once and the
    // controls stay enabled.
    if (! processor->startVariations (4, true))
    {
        showVariationsResult (false);
        return;
    }
    setSeriesControlsEnabled (false);
    showVariationsProgress();
    seriesPoller.onTick = [this] { continueVariations(); };
    // Every 10 ms the poller lets the processor put a finished run in place.
    seriesPoller.startTimer (10);
}

void MelvaneEditor::OrchestrateView::continueVariations()
{
    // True means runs are still pending, so only the progress text changes.
    if (processor->continueVariations (false))
    {
        showVariationsProgress();
        return;
    }
    seriesPoller.stopTimer();
    setSeriesControlsEnabled (true);
    showVariationsResult (processor->lastVariationsResult);
}

void MelvaneEditor::OrchestrateView::showVariationsProgress()
{
    setStatus (tr ("Creando variaciones…") + " " + juce::String (processor->variationRunsKept()) + "/"
               + juce::String (processor->variationRunsPlanned()));
}

void MelvaneEditor::OrchestrateView::setSeriesControlsEnabled (bool enabled)
{
    // Nothing that changes the project while the series puts its runs in place.
    leftColumn.setEnabled (enabled);
    // When re-enabling, the header buttons compute their own states instead of all being switched
    // on.
    if (enabled)
    {
        updateHeaderButtons();
        if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
    }
    else
    {
        // Undo and A/B are switched off as well while the series runs.
        undoButton.setEnabled (false);
        abButton.setEnabled (false);
    }
}

void MelvaneEditor::OrchestrateView::showVariationsResult (bool ok)
{
    const platform::ScopedStage stage ("view refresh");
    rebuildVariationsBox();
    const auto made = juce::String (processor->getNumVariations());
    // The count is read after rebuildVariationsBox, from the processor's current total.
    setStatus (! ok                      ? failureText()
               : seriesChapter.isEmpty() ? made + tr (" variaciones generadas; activa la mejor")
                                         : made + tr (" versiones del capítulo «") + seriesChapter
                                               + tr ("» recompuestas; activa la mejor"));
    if (ok)
    {
        editBaseToggle.setToggleState (false, juce::dontSendNotification);
        refreshPianoRoll();
        showReport();
    }
    updateHeaderButtons();
    if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
}

void MelvaneEditor::OrchestrateView::toggleCapture()
{
    // captureOn is read atomically. A first press starts capture and locks base editing until the
    // second press.
    if (! processor->captureOn.load())
    {
        processor->startMidiCapture (480, 4);
        captureButton.setButtonText (tr ("Stop (4+ compases)"));
        editBaseToggle.setEnabled (false);
        return;
    }

    // The views follow the new melody through the processor's notification.
    const bool captured = processor->finishMidiCapture();
    captureButton.setButtonText (tr ("Capturar"));
    editBaseToggle.setEnabled (true);
    // Without captured notes the base melody is left as it was, and the buttons are not refreshed.
    if (! captured)
    {
        setStatus (tr ("No ha llegado ninguna nota por la entrada MIDI: la melodía base sigue como estaba."));
        return;
    }
    size_t count = 0;
    {
        const StateLock lock (processor->stateLock);
        count = processor->baseMelody.notes.size();
    }
    setStatus (tr ("Capturados ") + juce::String ((int) count) + tr (" notas"));
    updateHeaderButtons();
    if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
}

void MelvaneEditor::OrchestrateView::exportReaperProject()
{
    // Success is not enough: the written file must also exist on disk.
    if (! processor->exportOrchestraMidi() || ! processor->lastOrchestraMidiPath.existsAsFile())
    {
        setStatus (exportFailureText (*processor, "Pulsa Generar primero"));
        return;
    }
    const auto midiFile = processor->lastOrchestraMidiPath;
    const auto script = midiFile.getSiblingFile ("orchestra_reaper.lua");
    juce::StringArray problems;
    // A kit with a file missing is not a finished kit: the window names the
    // file and the reason instead of the script's path.
    if (processor->exportReaperKit (midiFile, &problems) && problems.isEmpty())
        setStatus (tr ("Proyecto Reaper: ") + script.getFullPathName());
    else
        setStatus (problems.isEmpty() ? tr ("No se ha podido escribir el archivo ") + script.getFullPathName()
                                      : problems.joinIntoString ("\n"));
}

bool MelvaneEditor::OrchestrateView::refuseRenderWithoutBank()
{
    // Without a bank every part renders as silence: a file of zeros would
    // look like a finished export.
    const auto reason = processor->silentRenderReason();
    if (reason.isEmpty())
        return false;
    setStatus (reason);
    return true;
}

void MelvaneEditor::OrchestrateView::startRender (const juce::File& file)
{
    // An empty file from a cancelled dialog is ignored. The bank is checked again because it may
    // have changed while the dialog was open.
    if (file == juce::File() || refuseRenderWithoutBank())
        return;
    renderFile = file;
    if (! processor->startAudioRender (file, 3))
    {
        setStatus (tr ("No se pudo iniciar el render"));
        return;
    }
    // The WAV button stays disabled until checkRender sees the render's final message.
    wavButton.setEnabled (false);
    renderProgress = 0.0;
    renderBar.setVisible (true);
    cubaseTempoLabel.setVisible (false);
    setStatus (tr ("Renderizando audio..."));
}

void MelvaneEditor::OrchestrateView::checkRender()
{
    // The progress bar being visible is the flag for a render in progress.
    if (! renderBar.isVisible())
        return;
    juce::String message;
    // No message yet means the render is still running, so only the progress value is updated.
    if (! processor->takeRenderMessage (message))
    {
        renderProgress = processor->getRenderProgress();
        return;
    }
    renderBar.setVisible (false);
    cubaseTempoLabel.setVisible (true);
    wavButton.setEnabled (true);
    // An empty final message means success, and the written path is shown.
    setStatus (message.isNotEmpty() ? message : tr ("Audio exportado: ") + renderFile.getFullPathName());
}

void MelvaneEditor::OrchestrateView::playOrchestra()
{
    std::vector<ScoreNote> notes;
    MelvaneProcessor::PartControllerLanes lanes;
    int ppq, tempo;
    {
        const StateLock lock (processor->stateLock);
        // Each note is tagged with the index of its part, so one merged list can be played.
        for (size_t p = 0; p < processor->parts.size(); ++p)
            for (auto n : processor->parts[p])
            {
                n.part = (int) p;
                notes.push_back (n);
            }
        lanes = processor->controllerLanes;
        ppq = processor->baseMelody.ppq;
        tempo = processor->tempo;
    }
    if (notes.empty())
    {
        setStatus (tr ("Pulsa Generar antes de tocar la orquesta"));
        return;
    }
    // Playback starts from the roll's cursor tick.
    processor->startPlayback (std::move (notes), ppq, tempo, pianoRoll.cursorTick, &lanes);
}

void MelvaneEditor::OrchestrateView::previewSelection()
{
    // A paused transport resumes instead of restarting from the cursor.
    if (processor->transport.paused.load())
    {
        processor->resumePlayback();
        return;
    }
    std::vector<ScoreNote> notes;
    MelvaneProcessor::PartControllerLanes lanes;
    int ppq, tempo;
    const bool editing = pianoRoll.editable;
    {
        const StateLock lock (processor->stateLock);
        // The base melody plays without controller lanes. A part index out of range plays an empty
        // list.
        if (editing)
            notes = processor->baseMelody.notes;
        else if (selectedPart >= 0 && selectedPart < (int) processor->parts.size())
            notes = processor->parts[(size_t) selectedPart];
        if (! editing)
            lanes = processor->controllerLanes;
        ppq = processor->baseMelody.ppq;
        tempo = processor->tempo;
    }
    processor->startPlayback (std::move (notes), ppq, tempo, pianoRoll.cursorTick, editing ? nullptr : &lanes);
}

void MelvaneEditor::OrchestrateView::importMidi (const juce::File& file)
{
    // An empty file from a cancelled dialog is ignored.
    if (file == juce::File())
        return;
    // The views follow the new melody through the processor's notification.
    if (! processor->importMidiFile (file))
    {
        setStatus (importFailureText());
        return;
    }
    int notes;
    {
        const StateLock lock (processor->stateLock);
        notes = (int) processor->baseMelody.notes.size();
    }
    setStatus (tr ("Importados ") + juce::String (notes) + tr (" notas"));
    updateHeaderButtons();
    if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
}

juce::String MelvaneEditor::OrchestrateView::importFailureText()
{
    std::string why;
    {
        const StateLock lock (processor->stateLock);
        why = processor->midiImportFailure;
    }
    return tr ("Import fallido") + (why.empty() ? juce::String() : ": " + tr (why.c_str()));
}

juce::File MelvaneEditor::OrchestrateView::projectFileFor (const juce::File& chosen)
{
    // Beside it as text: the name typed may start with "~" ("~borrador").
    if (chosen.getFileExtension().isEmpty())
        return platform::fileBeside (chosen, chosen.getFileName() + ".melvaneproj");
    return chosen;
}

void MelvaneEditor::OrchestrateView::saveProject (const juce::File& chosen)
{
    // Returns only when the chosen path is empty.
    if (! chosen.exists() && chosen.getFullPathName().isEmpty())
        return;
    if (processor->saveProjectFile (projectFileFor (chosen)))
        setStatus (tr ("Proyecto guardado"));
    else
        setStatus (processor->projectSaveFailure.isNotEmpty() ? tr (processor->projectSaveFailure.toRawUTF8()) : tr ("Error al guardar"));
}

void MelvaneEditor::OrchestrateView::loadProject (const juce::File& file)
{
    // A loaded project reaches every view through the processor's notification.
    if (! processor->loadProjectFile (file))
    {
        // A file the readers refused says why; one that could not be read at all says only that.
        const auto why = juce::String::fromUTF8 (processor->projectReadFailure.c_str());
        // The generic can't-read text counts as no reason, so the shorter load error is shown
        // instead.
        const bool refused = why.isNotEmpty() && why != "No se ha podido leer el archivo del proyecto";
        setStatus (refused ? tr (processor->projectReadFailure.c_str()) : tr ("Error al cargar"));
        return;
    }
    // A saved bank that was refused leaves the one before it playing: said here.
    const auto bankFailure = processor->getSavedBankFailure();
    setStatus (tr ("Proyecto cargado") + (bankFailure.isNotEmpty() ? tr (" · ") + bankFailure : juce::String()));
}

void MelvaneEditor::OrchestrateView::undoLastStep()
{
    // The label is read before undo, which replaces it with the next step's label.
    const auto label = processor->getUndoLabel();
    if (processor->undo())
    {
        setStatus (tr ("Deshecho: ") + (label.isNotEmpty() ? label : tr ("cambio anterior")));
        refreshPianoRoll();
        showReport();
    }
    updateHeaderButtons();
    if (auto* e = findParentComponentOfClass<MelvaneEditor>()) e->updateUndoButton();
}

void MelvaneEditor::OrchestrateView::toggleComparison()
{
    // Nothing changes when the processor refuses to switch.
    if (! processor->toggleAB())
        return;
    bool showing;
    {
        const StateLock lock (processor->stateLock);
        showing = processor->showingPrevious;
    }
    abButton.setButtonText (showing ? "A/B: B" : "A/B: A");
    setStatus (showing ? tr ("Mostrando generacion A (anterior)") : tr ("Mostrando generacion B (actual)"));
    refreshPianoRoll();
    showReport();
    rebuildVariationsBox();
}

bool MelvaneEditor::OrchestrateView::dragOrchestraFiles (juce::StringArray& files)
{
    if (processor->exportOrchestraMidi())
    {
        juce::File written;
        {
            const StateLock lock (processor->stateLock);
            written = processor->lastOrchestraMidiPath;
        }
        // The export may report success without a file present, so existence is checked before the
        // path is offered.
        if (written.existsAsFile())
        {
            files.add (written.getFullPathName());
            return true;
        }
    }
    setStatus (exportFailureText (*processor, "Primero pulsa Generar"));
    return false;
}

void MelvaneEditor::OrchestrateView::exportStems (const juce::File& target)
{
    if (target == juce::File())
        return;
    if (! processor->exportOrchestraMidi())
    {
        setStatus (exportFailureText (*processor, "Pulsa Generar primero"));
        return;
    }
    juce::File written;
    {
        const StateLock lock (processor->stateLock);
        written = processor->lastOrchestraMidiPath;
    }
    // Whatever extension was typed, the stems are written as a .mid file beside the chosen name.
    const auto destination = platform::fileBeside (target, target.getFileNameWithoutExtension() + ".mid");
    // Copied through the checked writer: File::copyFileTo counts the bytes it
    // read, not those the disk took, and would report a cut file as written.
    if (const auto copied = copyFileAtomicallyChecked (written, destination); copied.wasOk())
        setStatus (tr ("Stems MIDI: ") + destination.getFullPathName());
    else
        setStatus (tr ("No se ha podido escribir el archivo ") + destination.getFullPathName() + ": "
                   + copied.getErrorMessage());
}
