/*
 * Builds the "Escuchar y editar" tab's controls and fills them from the processor's project state.
 * Each read of that state is copied out under the processor's state lock, and the widgets are set
 * afterwards without sending notifications. refresh repaints the whole tab after a project-wide
 * change, while refreshPianoRoll, showReport, rebuildVariationsBox and updateHeaderButtons each
 * update one area. The status line is shared by all actions through setStatus. When setStatus gets
 * empty text it shows the chapter-hold note, and showChapterHold keeps that note and the "Generar"
 * tooltip current as the holding chapter comes and goes.
 */
#include "editor/OrchestrateView.h"

#include <cmath>

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterHoldTexts.h"
#include "editor/MelvaneLookAndFeel.h"
#include "engine/Arithmetic.h"
#include "engine/Form.h"
#include "engine/LearnedStyle.h"
#include "engine/PartTable.h"
#include "language/BankServer.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    // Item i becomes styleBox item id i + 1, so its position here is the processor's style index.
    const char* const styleNames[] =
    {
        "1 Coral Bach", "2 Clasico Vienes", "3 Romantico Tardio", "4 Impresionista", "5 Cine Moderno",
        "6 Fuga Barroca", "7 Neoclasico", "8 Minimalista", "9 Epico Trailer", "10 Marcha", "11 Nocturno",
        "12 Scherzo", "13 Camara", "14 Cuarteto cuerdas", "15 Solo", "16 Banda rock", "17 Banda pop",
        "18 Banda jazz", "19 Blues", "20 Folk", "21 Funk", "22 Musica latina", "23 Banda de marcha"
    };

    // Style index -> form index of predefinedForms().
    constexpr int styleForms[] = { 0, 2, 1, 3, 5, 4, 2, 6, 5, 0, 0, 2, 2, 1, 0, 5, 5, 2, 0, 2, 5, 5, 5 };

}

int MelvaneEditor::OrchestrateView::defaultFormForStyle (int styleIndex)
{
    return styleIndex >= 0 && styleIndex < (int) std::size (styleForms) ? styleForms[styleIndex] : 0;
}

// Sets the first status, builds and wires the controls, then hooks the processor's learned-style
// change and starts the 100 ms panel timer.
MelvaneEditor::OrchestrateView::OrchestrateView (MelvaneProcessor& owner)
    : processor (&owner)
{
    // The window may open on a restored project: its melody is what the
    // first line tells, and only a project without one asks for notes.
    setStatus (melodyStatus());
    buildControls();
    wireActions();
    wireRoll();

    // The SafePointer turns into null when this view is deleted, so a later hook call does nothing
    // instead of touching a dead view.
    processor->learnedStyleChangedHook = [safe = juce::Component::SafePointer<OrchestrateView> (this)]
    {
        if (safe != nullptr) safe->updateLearnedNotesLabel();
    };
    updateLearnedNotesLabel();

    refreshInstrumentList();
    // A download that ended before this window opened was acted on then.
    lastDownloadState = processor->bankDownload.state.load();
    showBankAtOpening();
    refreshBankPanel();
    startTimer (100);
}

// Both timers stop first so no tick of the panel or of the series runs while the view is being
// torn down.
MelvaneEditor::OrchestrateView::~OrchestrateView()
{
    stopTimer();
    seriesPoller.stopTimer();
    // A series still running ends here, so the project is never left half-way.
    while (processor->continueVariations (true)) {}
}

void MelvaneEditor::OrchestrateView::buildControls()
{
    // Label and button texts go through tr; a button with no tooltip given uses its own text as
    // the tooltip.
    auto label = [this] (juce::Label& l, const char* text)
    {
        l.setText (tr (text), juce::dontSendNotification);
        addAndMakeVisible (l);
    };
    auto button = [this] (juce::Button& b, const char* text, const char* tooltip = nullptr)
    {
        b.setButtonText (tr (text));
        b.setTooltip (tr (tooltip != nullptr ? tooltip : text));
        addAndMakeVisible (b);
    };

    // The frames are stretched artwork that never changes between repaints:
    // each is drawn once per size and then copied.
    for (auto* g : { &soundGroup, &baseGroup, &dawGroup, &reportGroup, &rollGroup })
    {
        g->setBufferedToImage (true);
        addAndMakeVisible (g);
    }
    soundGroup.setText (tr ("Sonido"));
    baseGroup.setText (tr ("Melodía base"));
    dawGroup.setText (tr ("Llevar al DAW"));
    reportGroup.setText (tr ("Informe armónico"));
    rollGroup.setText ("Pianoroll");

    addAndMakeVisible (statusLabel);
    // Two lines of 11 px in its 22 px row, more for a longer message (see
    // statusHeightFor): messages that name a file or a cause stay whole;
    // the tooltip repeats the whole text.
    statusLabel.setMinimumHorizontalScale (0.7f);
    statusLabel.setFont (juce::Font (11.0f));
    statusLabel.setBorderSize ({ 0, 2, 0, 2 });
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    label (styleLabel, "Estilo");
    label (structureLabel, "Estructura");
    label (partLabel, "Pista");
    label (instrumentLabel, "Instrumento");
    label (noteLengthLabel, "Duración nota");
    label (layerLabel, "Mezclar con");
    label (midiInputLabel, "Entrada MIDI");
    label (reverbLabel, "Reverberación");
    label (volumeLabel, "Volumen general");
    label (releaseLabel, "Release");
    label (articulationLabel, "Articulación");
    label (bankLabel, "Banco de sonido");
    label (learnedNotesLabel, "0 notas aprendidas");
    learnedNotesLabel.setMinimumHorizontalScale (0.7f);
    learnedNotesLabel.setFont (juce::Font (11.0f)); // two lines fit its 22 px row
    learnedNotesLabel.setBorderSize ({ 0, 2, 0, 2 });

    // Items 18 to 20 ("19 Blues", "20 Folk", "21 Funk") are shown as written and skip translation.
    for (int i = 0; i < (int) std::size (styleNames); ++i)
        styleBox.addItem (i >= 18 && i <= 20 ? juce::String (styleNames[i]) : tr (styleNames[i]), i + 1);
    styleBox.setTooltip (tr ("Estilo"));
    const auto forms = predefinedForms();
    // Structure ids are form index + 1, the same mapping refresh uses to select
    // processor->formIndex.
    for (size_t i = 0; i < forms.size(); ++i)
        structureBox.addItem (tr (forms[i].name.c_str()), (int) i + 1);
    structureBox.setTooltip (tr ("Estructura"));
    int id = 1;
    // The four textures get ids 1..4; refresh selects textureTarget + 2, so a target of -1 picks
    // id 1, "Textura: auto".
    for (const char* t : { "Textura: auto", "Textura: air", "Textura: balanced", "Textura: tutti" })
        textureBox.addItem (tr (t), id++);
    textureBox.setTooltip (tr ("Textura: auto"));
    // The MIDI-input and part lists share names and ids (part i is id i + 1), and refresh selects
    // both with a + 1 offset.
    for (int i = 0; i < numParts; ++i)
    {
        const auto name = juce::String (i + 1) + " " + partDisplayName (i);
        midiInputBox.addItem (name, i + 1);
        partBox.addItem (name, i + 1);
    }
    midiInputBox.setTooltip (tr ("Entrada MIDI"));
    partBox.setTooltip (tr ("Pista"));
    // The ids scale with the note value: the quarter is 480, the half 960 and the bar 1920 (four
    // quarters), and the quarter is selected at start.
    noteLengthBox.addItem ("1/16", 120);
    noteLengthBox.addItem ("1/8", 240);
    noteLengthBox.addItem (tr ("1/4 negra"), 480);
    noteLengthBox.addItem ("1/2", 960);
    noteLengthBox.addItem (tr ("1 compas"), 1920);
    noteLengthBox.setSelectedId (480, juce::dontSendNotification);
    noteLengthBox.setTooltip (tr ("Duración nota"));
    // Eight articulations with ids a + 1, matching refresh, which selects the part's articulation
    // + 1.
    for (int a = 0; a < 8; ++a)
        articulationBox.addItem (MultiSampler::articulationName (a), a + 1);
    articulationBox.setTooltip (tr ("Articulación"));
    variationsBox.setTextWhenNothingSelected (tr ("Una sola versión"));
    variationsBox.setTextWhenNoChoicesAvailable (tr ("Una sola versión"));
    variationsBox.setTooltip (tr ("Una sola versión"));
    instrumentBox.setTextWhenNothingSelected (tr ("Sin SoundFont"));
    instrumentBox.setTextWhenNoChoicesAvailable (tr ("Sin SoundFont"));
    instrumentBox.setTooltip (tr ("Instrumento"));
    layerBox.setTextWhenNothingSelected (tr ("Ningún timbre"));
    layerBox.setTooltip (tr ("Mezclar con"));
    for (auto* box : { &styleBox, &partBox, &structureBox, &noteLengthBox, &instrumentBox, &textureBox, &layerBox,
                       &midiInputBox, &articulationBox, &variationsBox })
        addAndMakeVisible (box);

    layerMixSlider.setRange (0.0, 1.0, 0.01);
    layerMixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 18);
    layerMixSlider.setTooltip (tr ("Mezclar con"));
    layerMixSlider.setPopupDisplayEnabled (true, true, nullptr);
    reverbSlider.setRange (0.0, 1.0, 0.01);
    reverbSlider.setValue (0.16, juce::dontSendNotification);
    reverbSlider.setTooltip (tr ("Reverberación"));
    volumeSlider.setRange (0.0, 2.0, 0.01);
    volumeSlider.setValue (1.0, juce::dontSendNotification);
    volumeSlider.setTooltip (tr ("Volumen general"));
    releaseSlider.setRange (0.2, 2.0, 0.01);
    releaseSlider.setValue (1.0, juce::dontSendNotification);
    releaseSlider.setTooltip (tr ("Release"));
    for (auto* s : { &reverbSlider, &volumeSlider, &releaseSlider })
        s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 18);
    for (auto* s : { &layerMixSlider, &reverbSlider, &volumeSlider, &releaseSlider })
        addAndMakeVisible (s);

    button (editBaseToggle, "Editar base", "Editando base: clic añade · flechas mueven · borde derecho alarga · clic derecho borra · arrastrar: MIDI al DAW");
    button (fullOrchestraToggle, "Orquesta completa", "Plantilla apropiada al género: solo las partes con notas");
    button (autoInstrumentsToggle, "Instrumentos auto");
    button (learnStyleToggle, "Aprender mi estilo");
    button (reuseMultitrackToggle, "Reusar mi multipista");
    // Both toggles start on; refresh later overwrites them from the processor.
    fullOrchestraToggle.setToggleState (true, juce::dontSendNotification);
    autoInstrumentsToggle.setToggleState (true, juce::dontSendNotification);
    button (forgetStyleButton, "Olvidar estilo", "Estilo aprendido borrado");
    button (variationsButton, "Crear variaciones", "Genera cuatro versiones y activa la mejor. Las demás quedan en la lista.");
    button (wavButton, "Audio WAV…", "Exporta la obra a un archivo WAV con el banco de sonido cargado");
    button (importButton, "Importar .mid", "Importar melodia monofonica");
    button (captureButton, "Capturar", "Graba la melodía base desde el teclado MIDI (4 compases o más)");
    button (generateButton, "Generar", "Obra generada: el informe, arriba a la derecha");
    markPrimaryButton (generateButton);
    button (playOrchestraButton, "Tocar la orquesta");
    button (stemsButton, "Stems MIDI…", "Guardar stems");
    button (reaperButton, "Reaper…", "Escribe un proyecto de REAPER con una pista por parte");
    button (saveProjectButton, "Guardar proyecto");
    button (loadProjectButton, "Cargar proyecto");
    // The project save and load buttons are created and labelled but start hidden.
    saveProjectButton.setVisible (false);
    loadProjectButton.setVisible (false);
    button (dragAllButton, "Arrastrar todo al DAW",
            "Arrastra la obra entera al DAW: una pista por parte, con los cambios de tempo, compases y armaduras.\n"
            "En Cubase, para que entren los cambios de tempo, desmarca en Preferencias > MIDI > Archivo MIDI «Ignorar eventos de la pista de tempo al fusionar».");
    button (bankButton, "Banco…", "Elige un banco de sonido (.sf2 o .sfz)");
    button (downloadButton, "Descargar sonidos",
            "Descarga el banco de sonido de Ventrosk desde " QUILLMERE_BANK_SERVER_HOST " (unos 510 MB, una sola vez)");
    downloadButton.setVisible (false);

    // Undo and A/B sit in the editor's header.
    undoButton.setButtonText (tr ("Deshacer"));
    undoButton.setTooltip (tr ("Deshacer"));
    undoButton.setEnabled (false);
    abButton.setButtonText ("A/B");
    abButton.setTooltip (tr ("Mostrando generacion B (actual)"));
    abButton.setEnabled (false);

    cubaseTempoLabel.setText (tr ("Tempo en Cubase: desmarca «Ignore Master Track Events on Merge»."), juce::dontSendNotification);
    cubaseTempoLabel.setTooltip (tr ("Preferencias > MIDI > Archivo MIDI. El MIDI arrastrado ya lleva los cambios de tempo y de compás. "
                                     "Cubase los descarta al soltarlo en un proyecto mientras esa preferencia esté marcada, "
                                     "que es como viene de fábrica. Otra vía: Archivo > Importar > Archivo MIDI en un proyecto nuevo."));
    cubaseTempoLabel.setFont (juce::Font (11.0f));
    cubaseTempoLabel.setJustificationType (juce::Justification::centredLeft);
    cubaseTempoLabel.setMinimumHorizontalScale (0.6f); // the whole hint in the narrowest column
    cubaseTempoLabel.setBorderSize ({});
    addAndMakeVisible (cubaseTempoLabel);
    // The render bar is added hidden and shown only while a render runs.
    addChildComponent (renderBar);

    downloadBar.setPercentageDisplay (false);
    downloadBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffd4af37));
    downloadBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff2a2f3c));
    addChildComponent (downloadBar);

    rollHintLabel.setText (tr ("Rueda: octavas · Ctrl + rueda: zoom · Mayús + rueda: desplazar · Flechas: mover la nota"),
                           juce::dontSendNotification);
    pianoRoll.setTooltip (rollHintLabel.getText());
    addAndMakeVisible (pianoRoll);

    reportEditor.setMultiLine (true, true);
    reportEditor.setReadOnly (true);
    reportEditor.setScrollbarsShown (true);
    // Fixed-width letters, so the report's columns (criteria, part names and
    // their counts) line up on screen as they are padded in the text.
    reportEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    reportEditor.setText (tr ("Pulsa Generar para ver tonalidad y acordes por seccion"), false);
    addAndMakeVisible (reportEditor);

    // These controls are moved into the scrolling left column; addChildComponent keeps the
    // visibility each already had.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &soundGroup, &baseGroup, &dawGroup, &styleLabel, &structureLabel, &styleBox, &structureBox,
             &fullOrchestraToggle, &textureBox, &autoInstrumentsToggle, &learnStyleToggle, &reuseMultitrackToggle,
             &forgetStyleButton, &learnedNotesLabel, &articulationLabel, &articulationBox, &reverbLabel, &reverbSlider,
             &volumeLabel, &volumeSlider, &releaseLabel, &releaseSlider, &importButton, &captureButton, &midiInputLabel,
             &midiInputBox, &editBaseToggle, &generateButton, &playOrchestraButton, &variationsButton, &variationsBox,
             &dragAllButton, &cubaseTempoLabel, &renderBar, &stemsButton, &reaperButton, &wavButton })
        leftColumn.addChildComponent (c);
    // The viewport does not own leftColumn, since it is a member of this view.
    leftViewport.setViewedComponent (&leftColumn, false);
    leftViewport.setScrollBarsShown (true, false);
    leftViewport.setScrollBarThickness (8);
    addAndMakeVisible (leftViewport);

    readingLabel.setJustificationType (juce::Justification::topLeft);
    readingLabel.setMinimumHorizontalScale (1.0f);
    readingLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1b1f29));
    readingLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff3a3f4c));
    addChildComponent (readingLabel);
}

// The processor's fields are copied into the widgets inside the lock, and the sampler's values are
// read after it is released.
void MelvaneEditor::OrchestrateView::refresh()
{
    {
        const StateLock lock (processor->stateLock);
        styleBox.setSelectedId (processor->style + 1, juce::dontSendNotification);
        structureBox.setSelectedId (processor->formIndex + 1, juce::dontSendNotification);
        // Texture ids are offset by two, so target -1 is id 1 ("auto") and target 0 is id 2.
        textureBox.setSelectedId (processor->textureTarget + 2, juce::dontSendNotification);
        autoInstrumentsToggle.setToggleState (processor->autoInstruments, juce::dontSendNotification);
        learnStyleToggle.setToggleState (processor->learn, juce::dontSendNotification);
        reuseMultitrackToggle.setToggleState (processor->useImported, juce::dontSendNotification);
        fullOrchestraToggle.setToggleState (processor->fullOrchestra, juce::dontSendNotification);
        midiInputBox.setSelectedId (processor->midiInputTrack.load() + 1, juce::dontSendNotification);
        // The processor's track is clamped to 0..numParts-1 so partBox and the sampler calls
        // always get a valid part.
        selectedPart = juce::jlimit (0, numParts - 1, (int) processor->selectedTrack);
        partBox.setSelectedId (selectedPart + 1, juce::dontSendNotification);
    }
    articulationBox.setSelectedId (processor->sampler.getPartArticulation (selectedPart) + 1, juce::dontSendNotification);
    reverbSlider.setValue (processor->sampler.getReverbMix(), juce::dontSendNotification);
    volumeSlider.setValue (processor->sampler.getMasterGain(), juce::dontSendNotification);
    releaseSlider.setValue (processor->sampler.getArticulationAmount(), juce::dontSendNotification);
    refreshPartSound();

    // Clearing the flag makes the next roll edit start a new run of base edits, as the header
    // promises for refresh.
    baseEditUndoPushed = false;
    refreshPianoRoll();
    showReport();
    rebuildVariationsBox();
    updateHeaderButtons();
    // The whole project has changed (chapter music, undo, a project read):
    // what "Generar" will do comes before older news.
    showChapterHold (true);
}

// Copies the notes to show under the lock, then hands them to the roll outside it. Edit mode shows
// the base melody with no bar starts, and otherwise the selected part appears with the processor's
// bar list.
void MelvaneEditor::OrchestrateView::refreshPianoRoll()
{
    std::vector<ScoreNote> notes;
    int ppq, beats;
    std::vector<int> bars;
    const bool editing = editBaseToggle.getToggleState();
    bool piece = false;
    {
        const StateLock lock (processor->stateLock);
        ppq = processor->baseMelody.ppq;
        beats = processor->baseMelody.beats;
        // An out-of-range selectedPart leaves notes empty, so the roll shows an empty part.
        if (editing)
            notes = processor->baseMelody.notes;
        else if (selectedPart >= 0 && selectedPart < (int) processor->parts.size())
            notes = processor->parts[(size_t) selectedPart];
        // A generated piece has a form; a part of it may still be silent.
        piece = ! processor->currentForm.sections.empty()
             && std::any_of (processor->parts.begin(), processor->parts.end(), [] (const auto& part) { return ! part.empty(); });
    }
    pianoRoll.showsPiecePart = piece;
    if (editing)
    {
        pianoRoll.editNotes (notes, ppq, beats);
    }
    else
    {
        pianoRoll.showNotes (notes, ppq, beats);
        const auto map = processor->getBarList();
        bars.assign (map.starts.begin(), map.starts.end());
    }
    // In edit mode bars stays empty, so any bar starts from an earlier call are cleared.
    pianoRoll.setBarStarts (std::move (bars));
    // Every change of the melody or the structure, on whatever tab, comes here.
    showChapterHold (false);
}

void MelvaneEditor::OrchestrateView::showReport()
{
    juce::String text;
    {
        const StateLock lock (processor->stateLock);
        text = processor->report;
    }
    // An empty report is replaced by the prompt to press "Generar".
    reportEditor.setText (text.isEmpty() ? tr ("Pulsa Generar para ver tonalidad y acordes por seccion") : text, false);
}

// Index 1 with score 0.874 gives 87.4, rounded to 87, so the text is "Variación 2  (87%)".
juce::String MelvaneEditor::OrchestrateView::variationItemText (int index, double score)
{
    return tr ("Variación ") + juce::String (index + 1) + "  (" + juce::String (roundHalfAway (100.0 * score)) + "%)";
}

// Refills the list from the processor's variations, with ids index + 1, and then selects the
// active one.
void MelvaneEditor::OrchestrateView::rebuildVariationsBox()
{
    variationsBox.clear (juce::dontSendNotification);
    const int count = processor->getNumVariations();
    for (int i = 0; i < count; ++i)
        variationsBox.addItem (variationItemText (i, processor->getVariationScores (i)), i + 1);
    int active;
    bool showingPrevious;
    {
        const StateLock lock (processor->stateLock);
        active = processor->activeVariation;
        showingPrevious = processor->showingPrevious;
    }
    // With variations kept, an empty box means none of them is what plays
    // (A/B brought the generation before them back), not a single version.
    const auto nothingText = count == 0 ? tr ("Una sola versión") : tr ("Ninguna variación suena ahora");
    variationsBox.setTextWhenNothingSelected (nothingText);
    variationsBox.setTooltip (nothingText);
    // Nothing is selected when the active index is out of range or A/B is showing the previous
    // generation.
    if (active >= 0 && active < count && ! showingPrevious)
        variationsBox.setSelectedId (active + 1, juce::dontSendNotification);
    // With fewer than two variations there is nothing to choose between, so the box is disabled.
    variationsBox.setEnabled (count >= 2);
}

// Copies the undo and A/B flags under the lock, then sets both header buttons.
void MelvaneEditor::OrchestrateView::updateHeaderButtons()
{
    bool previous, showing;
    size_t steps;
    {
        const StateLock lock (processor->stateLock);
        previous = processor->hasPrevious;
        showing = processor->showingPrevious;
        steps = processor->undoHistory.size();
    }
    enableUndo (steps);
    // A/B needs a previous generation and stays off while a variations series runs.
    abButton.setEnabled (previous && ! processor->variationsRunning());
    // The text follows showingPrevious: "A/B: B" while it holds, "A/B: A" otherwise, and plain
    // "A/B" when there is no previous generation.
    abButton.setButtonText (previous ? (showing ? "A/B: B" : "A/B: A") : "A/B");
    showChapterHold (false);
}

void MelvaneEditor::OrchestrateView::enableUndo (size_t steps)
{
    undoButton.setEnabled (steps > 0 && ! processor->variationsRunning());
}

void MelvaneEditor::OrchestrateView::updateLearnedNotesLabel()
{
    const auto& learned = LearnedStyle::instance();
    // A weight of 0.42 shows as "peso 42%", beside the number of learned samples.
    const int percent = roundHalfAway (100.0 * learned.weight());
    learnedNotesLabel.setText (juce::String (learned.sampleCount()) + tr (" notas aprendidas · peso ") + juce::String (percent) + "%",
                               juce::dontSendNotification);
}

juce::String MelvaneEditor::OrchestrateView::melodyStatus() const
{
    int notes, bars;
    {
        const StateLock lock (processor->stateLock);
        notes = (int) processor->baseMelody.notes.size();
        bars = processor->baseMelody.bars;
    }
    // A project with no melody notes gets the request for at least four bars.
    if (notes == 0)
        return tr ("Importa o captura al menos 4 compases de una sola voz");
    return tr ("Base: ") + juce::String (notes) + tr (" notas, ") + juce::String (bars) + tr (" compases");
}

// Empty text means "show the chapter-hold note"; chapterHoldNote keeps that note so
// showChapterHold can later tell it apart from other messages.
void MelvaneEditor::OrchestrateView::setStatus (const juce::String& text)
{
    auto shownText = text;
    chapterHoldNote.clear();
    if (shownText.isEmpty())
    {
        const auto chapter = chapter_hold::holdingChapter (*processor);
        // With no holding chapter the note stays empty, so the line goes blank.
        chapterHoldNote = chapter.isEmpty() ? juce::String() : chapter_hold::generateNote (chapter);
        shownText = chapterHoldNote;
    }
    statusLabel.setText (shownText, juce::dontSendNotification);
    statusLabel.setTooltip (shownText);
    // When the text's height at the current width, capped at the view's height, differs from the
    // label's present height, the layout is redone.
    if (statusLabel.getHeight() != juce::jmin (statusHeightFor (statusLabel.getWidth()), getHeight()))
        resized();
}

// A width of 304 with 4 px of border gives 300 × 0.9 = 270 px of room. A text 600 px wide needs
// ceil(2.22) = 3 lines, so 3 × 11 = 33 px, while any text up to 540 px stays at 22.
int MelvaneEditor::OrchestrateView::statusHeightFor (int width) const
{
    constexpr int twoLines = 22;
    const auto font = statusLabel.getFont();
    // The label breaks lines at blanks: a tenth of each line is left for that.
    const float room = 0.9f * (float) juce::jmax (1, width - statusLabel.getBorderSize().getLeftAndRight());
    // At least two lines are kept, and never more than ten, however long the text is.
    const int lines = juce::jlimit (2, 10, (int) std::ceil (font.getStringWidthFloat (statusLabel.getText()) / room));
    return lines <= 2 ? twoLines : (int) std::ceil ((float) lines * font.getHeight());
}

// Always refreshes the tooltip of "Generar". The status line is replaced only when it is blank,
// when it still shows the last chapter note, or when overStatus is set while a chapter holds.
void MelvaneEditor::OrchestrateView::showChapterHold (bool overStatus)
{
    const auto chapter = chapter_hold::holdingChapter (*processor);
    generateButton.setTooltip (chapter.isEmpty() ? tr ("Obra generada: el informe, arriba a la derecha")
                                                 : chapter_hold::generateNote (chapter));
    const auto current = statusLabel.getText();
    // A note that has gone untrue is cleared this way: setStatus with empty text finds no chapter
    // and blanks the line.
    if (current.isEmpty() || current == chapterHoldNote || (overStatus && chapter.isNotEmpty()))
        setStatus ({});
}
