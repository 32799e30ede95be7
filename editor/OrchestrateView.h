#pragma once

#include "editor/MelvaneEditor.h"
#include "editor/MidiRoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MelvaneProcessor;

/** The tab "Escuchar y editar": base melody in (import, drawing in the roll),
    style, structure and texture, generation, variations, the A/B comparison,
    undo, the built-in player, the per-part sound, and the way out to the DAW
    (drag, MIDI stems, project files). Every action is one or two processor
    operations and a status line. Every change of project state goes through
    the processor under its state lock, after the undo step that makes it
    undoable. Message thread. */
class MelvaneEditor::OrchestrateView : public juce::Component,
                                       private juce::Timer
{
public:
    explicit OrchestrateView (MelvaneProcessor& owner);
    ~OrchestrateView() override;

    /** Shows the processor's state; starts a new run of roll edits. */
    void refresh();
    /** Feeds the roll: the base melody in edit mode, else the selected part. */
    void refreshPianoRoll();

    /** "Generar": true when a new piece is in place. */
    bool generate();
    /** "Crear variaciones": starts the series on a worker thread; the
        listen tab's controls and the header's undo and A/B are disabled and
        the status line counts the runs until the series ends. */
    void generateVariations();
    void toggleCapture();
    /** "Reaper…": the orchestra file, then the REAPER kit beside it. */
    void exportReaperProject();
    /** Starts the WAV render into file; the 100 ms timer follows it (checkRender). */
    void startRender (const juce::File& file);
    /** True, with the reason in the status line, when no bank is loaded to render with. */
    bool refuseRenderWithoutBank();
    void checkRender();
    void playOrchestra();
    void previewSelection();
    void importMidi (const juce::File& file);
    /** "Import fallido" and the processor's reason for the last refused MIDI file. */
    juce::String importFailureText();
    void saveProject (const juce::File& file);
    void loadProject (const juce::File& file);
    /** "Guardar stems": the orchestra's MIDI file copied to the chosen file (".mid"). */
    void exportStems (const juce::File& target);
    void updateLearnedNotesLabel();
    /** Runs the undo button's action. */
    void undoLastStep();
    /** Undo takes the newest of the steps, but not while a variations
        series puts its runs in place. */
    void enableUndo (size_t steps);
    void toggleComparison();

    /** The form a style brings with it (style index 0..22 to form index 0..6). */
    static int defaultFormForStyle (int styleIndex);
    /** "Variación N  (P%)" for variation index (0-based) and its overall score 0..1. */
    static juce::String variationItemText (int index, double score);
    /** The file a project is saved to: f, or f with ".melvaneproj" when it has no extension. */
    static juce::File projectFileFor (const juce::File& chosen);

    void resized() override;

    /** The status line, with the whole text as its tooltip. Emptied while
        chapter music takes the generations, it says that "Generar"
        recomposes that chapter. */
    void setStatus (const juce::String& text);
    /** The status line's height at a width: two lines of its font in 22 px,
        or as many lines as a longer text needs (a refusal that names its
        files), up to ten. */
    int statusHeightFor (int width) const;
    /** The first line of a window opened on the project: "Base: " with the
        melody's notes and bars, or the request for a melody when there is
        none. [message thread] */
    juce::String melodyStatus() const;
    /** Shows, or drops once untrue, the note that "Generar" recomposes a
        chapter: in the "Generar" button's tooltip, and in the status line
        when it says nothing else (overStatus: whatever it says). */
    void showChapterHold (bool overStatus);

    // The sound and bank panel (OrchestrateSoundPanel.cpp).

    /** Shows the selected part's instrument, layer and mix, without notification. */
    void refreshPartSound();
    /** Refills the instrument and layer lists from the bank; the bank button
        names it, and its tooltip the banks the start-up search passed over. */
    void refreshInstrumentList();
    /** The bank's state as a newly opened window first tells it: loading,
        none, or the banks the start-up search passed over. */
    void showBankAtOpening();
    /** Starts loading a bank on the sampler's background loader: an ".sfz"
        file stands for its folder. The empty file does nothing. The status
        line says it is loading, then (from the panel's timer) what came of
        it, after statusPrefix. */
    void loadBankFile (const juce::File& file, const juce::String& statusPrefix = {});
    /** The panel's face while a bank loads in the background (the default
        bank or a chosen one) and the status when the load ends. */
    void followBankLoad();
    /** The 100 ms update of the download button, bar and status (also after the button). */
    void refreshBankPanel();
    /** The status text of the downloader's current state. */
    juce::String showDownloadProgress() const;
    /** The status text of a download state (DescargaBancos::State) and error
        code; bytes as whole mebibytes; detail is the downloader's own message,
        used for a failed write and added when a download held no bank.
        A disk-space failure gives the space needed and free (bytes; needed 0
        when unknown, free below 0 when unknown); the catalogue address is the
        one the download used (empty: the maker's server), named by its host. */
    static juce::String downloadStateText (int state, int errorCode, juce::int64 bytesDone, juce::int64 bytesTotal,
                                           double progress, const juce::String& detail, juce::int64 spaceNeeded = 0,
                                           juce::int64 spaceFree = -1, const juce::String& catalogueAddress = {});

    std::function<void()> onProjectChanged;
    juce::Label statusLabel;
    std::function<void()> onBaseMelodyChanged;
    std::function<juce::String (int tick)> readingTextProvider;

    MelvaneProcessor* processor;
    juce::ComboBox styleBox, partBox, structureBox, noteLengthBox, instrumentBox, textureBox, layerBox, midiInputBox;
    juce::Slider layerMixSlider, reverbSlider, volumeSlider, releaseSlider;
    juce::Label reverbLabel, volumeLabel, releaseLabel;
    MidiRoll pianoRoll;
    int selectedPart = 0;
    std::function<void()> generateAction;
    bool baseEditUndoPushed = false;
    juce::String chapterHoldNote;   ///< the chapter note the status line shows; empty when it shows another text
    juce::String seriesChapter;     ///< the chapter the running series of variations recomposes; empty for none
    juce::ToggleButton editBaseToggle, fullOrchestraToggle, autoInstrumentsToggle, learnStyleToggle, reuseMultitrackToggle;
    juce::TextButton forgetStyleButton;
    juce::Label learnedNotesLabel;
    juce::ComboBox articulationBox, variationsBox;
    juce::TextButton variationsButton, wavButton;
    double renderProgress = 0.0;
    juce::ProgressBar renderBar { renderProgress };
    juce::File renderFile;                 ///< target of the running render
    juce::Label articulationLabel;
    juce::TextButton importButton, captureButton, generateButton, playOrchestraButton, stemsButton, reaperButton,
                     undoButton, abButton, saveProjectButton, loadProjectButton;
    MelvaneEditor::FullDragButton dragAllButton;
    juce::Label cubaseTempoLabel;
    juce::TextButton bankButton, downloadButton;
    double downloadProgress = 0.0;
    juce::ProgressBar downloadBar { downloadProgress };
    int lastDownloadState = 0;   ///< the downloader's state last acted on
    bool bankLoadShown = false;  ///< the panel shows a background bank load
    bool chosenBankLoad = false; ///< the load running is one the user (or the download) asked for
    int chosenBankSerial = 0;    ///< the sampler's bank count when that load began
    juce::String chosenBankPrefix; ///< put before the status of that load's end
    juce::Label bankLabel;
    juce::Label styleLabel, structureLabel, partLabel, instrumentLabel, noteLengthLabel, layerLabel, midiInputLabel;
    juce::GroupComponent soundGroup, baseGroup, dawGroup, reportGroup, rollGroup;
    juce::Label rollHintLabel;
    juce::TextEditor reportEditor;
    juce::Label readingLabel;

private:
    void timerCallback() override;
    void buildControls();
    void wireActions();
    void wireRoll();
    /** Records the undo step label (merged with a recent one of the same
        label), then applies change under the state lock. */
    void changeProject (const char* label, const std::function<void()>& change);
    /** Why the last generation failed, for the status line. */
    juce::String failureText();
    void rebuildVariationsBox();
    /** One tick of a running series: the next finished run put in place, or the end. */
    void continueVariations();
    void showVariationsProgress();
    void showVariationsResult (bool ok);
    void setSeriesControlsEnabled (bool enabled);
    void updateHeaderButtons();
    void showReport();
    void onPartChosen();
    bool dragOrchestraFiles (juce::StringArray& files);
    void chooseFile (const char* title, const juce::File& start, const juce::String& pattern, bool saving,
                     std::function<void (const juce::File&)> use);
    std::vector<ScoreNote> applyBaseEdit (const MidiRoll::NoteChange& change);
    void layOutLeftColumn (int width);
    void showBankLoading (bool loading);

    /** The rows of the left column: sound 298 + 6, base melody 117 + 6,
        buttons 30 + 5, variations 26 + 8, DAW 107. */
    static constexpr int leftColumnHeight = 603;

    // The left column scrolls when the window is too short for all of it;
    // the status line stays below it.
    juce::Viewport leftViewport;
    juce::Component leftColumn;

    /** Polls a running series of variations every 10 ms. */
    struct SeriesPoller : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { if (onTick) onTick(); }
    };
    SeriesPoller seriesPoller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrchestrateView)
};
