/*
 * Builds the chapter tab's four groups of controls and keeps them in step with the shared book
 * session. The constructor wires each control to a session setter or a view action, hands the
 * session a refresh hook guarded by a weak token, and starts a 4 Hz timer. refresh() copies the
 * session's fields into the controls under the state lock and decides the music line. The timer
 * either steps a whole-book run or enables Analizar and Cancelar, reports a long analysis segment
 * by segment, follows the scene under playback and collects a pending audio render. The scene
 * editor lies over the whole view and hands control back through its onDone callback.
 */
#include "editor/CapituloView.h"

#include "book/AiService.h"
#include "book/Libro.h"
#include "book/MoodPresets.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/CapituloTexts.h"
#include "editor/ChapterScenesTable.h"
#include "editor/MelvaneEditor.h"
#include "editor/MelvaneLookAndFeel.h"
#include "language/Translation.h"

using capitulo::shown;

namespace
{
    /** The reading speeds of "Lectura", words per minute, for ids 1..4. */
    constexpr double readingSpeeds[] = { 230.0, 150.0, 180.0, 300.0 };

    // Twelve names in the order of the combo: name i gets id i + 2, and the session stores i as
    // its tonica, so id 2 stores 0 and id 13 stores 11.
    const char* const tonicNames[] = { "Do", "Re bemol", "Re", "Mi bemol", "Mi", "Fa", "Fa sostenido",
                                       "Sol", "La bemol", "La", "Si bemol", "Si" };

    // The text goes through tr, so the caption shows in the interface language while the code
    // passes the Spanish key.
    void addCaption (juce::Component& parent, juce::Label& label, const char* text)
    {
        label.setText (tr (text), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        // A caption has 70 pixels; a longer English word is squeezed a little.
        label.setMinimumHorizontalScale (0.75f);
        parent.addAndMakeVisible (label);
    }

    // Plain message label: the caption overload below reuses it with a viewport as parent.
    void setUpMessageLabel (juce::Component& parent, juce::Label& label)
    {
        // 13 pixels: three lines of a message fit where the groups are short.
        label.setFont (juce::Font (13.0f));
        // Top-left so that a wrapped message starts on the first line of its area instead of being
        // centred vertically.
        label.setJustificationType (juce::Justification::topLeft);
        // A scale of 1.0 never squeezes a message sideways, unlike captions, which may go down to
        // 0.75.
        label.setMinimumHorizontalScale (1.0f);
        parent.addAndMakeVisible (label);
    }

    /** A message label inside a vertical scroller of its own. */
    void setUpMessageLabel (juce::Component& parent, juce::Viewport& scroller, juce::Label& label)
    {
        setUpMessageLabel (scroller, label);
        // The label was added as a plain child of the scroller; it is taken out so that it can
        // become the viewport's viewed component instead.
        scroller.removeChildComponent (&label);
        // False: the viewport does not delete the label when it lets it go, since the label is
        // owned elsewhere.
        scroller.setViewedComponent (&label, false);
        // A vertical bar only when needed and no horizontal one, so the label keeps the scroller's
        // width and only its height grows.
        scroller.setScrollBarsShown (true, false, false, false);
        // placeMessage subtracts this thickness from the label's width when the text overflows, so
        // the bar does not cover the text.
        scroller.setScrollBarThickness (8);
        parent.addAndMakeVisible (scroller);
    }
}

// aliveToken lives exactly as long as the view; the session hook keeps only a weak copy of it to
// learn whether the view is still there.
CapituloView::CapituloView (MelvaneProcessor& owner, corvel::SesionLibro& bookSession)
    : processor (&owner), session (&bookSession), aliveToken (std::make_shared<int32_t> (0)),
      sceneEditor (owner, bookSession)
{
    buildChapterGroup();
    buildAnalysisGroup();
    buildScenesGroup();
    buildMusicGroup();
    setTooltips();

    // Added hidden; showSceneEditor later sets it to the whole view and brings it to the front.
    addChildComponent (sceneEditor);
    sceneEditor.onDone = [this]
    {
        // Read before hiding so that, after refresh rebuilds the table, the row of the scene just
        // edited can be selected again.
        const int scene = sceneEditor.selectedScene;
        sceneEditor.setVisible (false);
        bool musicPresent, scenesPresent;
        {
            // Both flags are read under the lock and copied out, so showMessage and refresh run
            // after it is released.
            const StateLock lock (processor->stateLock);
            musicPresent = session->hayPlan;
            scenesPresent = session->analisis.ok && ! session->analisis.escenas.empty();
        }
        // Only scenes there are can have been edited.
        if (! musicPresent && scenesPresent)
            showMessage (musicLabel, tr ("Escenas editadas. Pulsa «Generar la música» para oír los cambios."));
        refresh();
        // Selected after refresh so the table already counts the edited scenes; false keeps the
        // current selection from being extended.
        scenesTable.selectRow (scene, false, true);
    };

    // Asks before a key is sent to an address stored in a project: answer gets true only for
    // «Usarla» (result 1), false for «Cancelar» or a closed box.
    confirmServerAddress = [this] (const juce::String& address, std::function<void (bool)> answer)
    {
        // If the view is destroyed while the box is open, answer is never called.
        juce::Component::SafePointer<CapituloView> self (this);
        auto* box = new juce::AlertWindow (tr ("Servidor guardado en el proyecto"),
                                           tr ("El proyecto pide enviar tu clave a esta dirección:") + "\n" + address
                                               + "\n" + tr ("¿La usas? Si no la reconoces, pulsa «Cancelar»."),
                                           juce::MessageBoxIconType::WarningIcon, this);
        box->addButton (tr ("Usarla"), 1);
        box->addButton (tr ("Cancelar"), 0);
        // The last argument has the window deleted when it is dismissed, so the raw new above is
        // not leaked.
        box->enterModalState (true, juce::ModalCallbackFunction::create ([self, answer] (int result)
        {
            if (self != nullptr)
                answer (result == 1);
        }), true);
    };

    {
        // The hook is assigned under the state lock, the same lock under which the destructor
        // clears it.
        const StateLock lock (processor->stateLock);
        std::weak_ptr<int32_t> weak = aliveToken;
        // Captures the weak token as well as this: should the hook run after the view has gone,
        // the expired token stops it from touching the view.
        session->refrescoVista = [this, weak]
        {
            if (! weak.expired())
                refresh();
        };
    }

    // Fills the controls before the running-book check, which then overrides the whole-book button
    // and the music line.
    refresh();
    // A window opened while the session runs the book picks the run up.
    if (session->libroEnMarcha)
    {
        lastCompositions = session->composiciones;
        // While a run goes, the whole-book button becomes the stop button.
        wholeBookButton.setButtonText (tr ("Parar el libro"));
        showMessage (musicLabel, session->lastBookRunText());
        updateBookRunControls();
    }
    // Four ticks a second drive the book run, the analysis progress, the playing scene and the
    // render progress.
    startTimerHz (4);
}

CapituloView::~CapituloView()
{
    // The timer stops first so that no tick runs during teardown.
    stopTimer();
    {
        const StateLock lock (processor->stateLock);
        // From here the session has no hook into this view.
        session->refrescoVista = nullptr;
    }
    // The table's model is this view; it is detached before the view's members are destroyed.
    scenesTable.setModel (nullptr);
}

void CapituloView::buildChapterGroup()
{
    chapterGroup.setText (tr ("1. El capítulo"));
    addAndMakeVisible (chapterGroup);

    openButton.setButtonText (tr ("Abrir capítulo…"));
    openButton.onClick = [this]
    {
        // The chooser returns later; the SafePointer turns to null if the view has been deleted
        // meanwhile, and a result that is not an existing file is ignored.
        juce::Component::SafePointer<CapituloView> self (this);
        launchFileChooser (tr ("Abrir un capítulo"), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                           "*.txt;*.md;*.docx;*.epub",
                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           [self] (const juce::File& file)
                           {
                               if (self != nullptr && file.existsAsFile())
                                   self->openChapterFile (file);
                           });
    };
    addAndMakeVisible (openButton);

    bookChapterLabel.setText (tr ("Capítulo"), juce::dontSendNotification);
    bookChapterLabel.setMinimumHorizontalScale (1.0f);
    // The book row starts hidden; refresh shows it when an open book has chapters.
    addChildComponent (bookChapterLabel);
    bookChapterBox.onChange = [this] { chooseBookChapter(); };
    addChildComponent (bookChapterBox);
    wholeBookButton.setButtonText (tr ("Todo el libro…"));
    wholeBookButton.setTooltip (tr ("Analiza, pone música y exporta todos los capítulos, uno tras otro, cada uno en su carpeta dentro de la del libro, y al final escribe personajes.txt. Los capítulos que ya tienen análisis lo recuperan sin volver a llamar a la IA."));
    wholeBookButton.onClick = [this] { startWholeBook(); };
    addChildComponent (wholeBookButton);

    setUpMessageLabel (*this, chapterInfoLabel);
    addCaption (*this, readingCaption, "Lectura");
    // Ids 1 to 4 follow the order of readingSpeeds, and refresh maps the session's words per
    // minute back to these ids.
    readingBox.addItem (tr ("En silencio, 230 palabras/min"), 1);
    readingBox.addItem (tr ("Audiolibro, 150 palabras/min"), 2);
    readingBox.addItem (tr ("Pausada, 180 palabras/min"), 3);
    readingBox.addItem (tr ("Rápida, 300 palabras/min"), 4);
    readingBox.onChange = [this] { chooseReadingSpeed(); };
    addAndMakeVisible (readingBox);
}

void CapituloView::buildAnalysisGroup()
{
    analysisGroup.setText (tr ("2. El análisis"));
    addAndMakeVisible (analysisGroup);

    addCaption (*this, viaCaption, "Vía");
    // The id is route + 1 because a ComboBox id of 0 means nothing selected; refresh sets
    // session->via + 1 the same way.
    for (int route = 0; route <= 5; ++route)
        viaBox.addItem (juce::String::fromUTF8 (ia::serviceName (route)), route + 1);
    viaBox.onChange = [this] { chooseRoute(); };
    addAndMakeVisible (viaBox);

    addCaption (*this, modelCaption, "Modelo");
    // Editable so that a model missing from the list can be typed; with nothing chosen the box
    // shows that the default model applies.
    modelBox.setEditableText (true);
    modelBox.setTextWhenNothingSelected (tr ("el de por defecto"));
    modelBox.onChange = [this] { commitModel(); };
    addAndMakeVisible (modelBox);
    modelsButton.setButtonText (tr ("Modelos"));
    modelsButton.onClick = [this] { requestModelList(); };
    addAndMakeVisible (modelsButton);

    addCaption (*this, serverCaption, "Servidor");
    // Committed on Return and on losing focus, so an address typed and then left by clicking
    // elsewhere is not lost.
    serverEditor.onReturnKey = [this] { commitServer(); };
    serverEditor.onFocusLost = [this] { commitServer(); };
    addAndMakeVisible (serverEditor);

    addCaption (*this, keyCaption, "Clave");
    keyEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    keyEditor.onReturnKey = [this] { commitKey(); };
    keyEditor.onFocusLost = [this] { commitKey(); };
    addAndMakeVisible (keyEditor);

    addCaption (*this, cutCaption, "Párrafos");
    cutBox.addItem (tr ("Enteros"), 1);
    cutBox.addItem (tr ("Recortados a 600 caracteres"), 2);
    cutBox.addItem (tr ("Recortados a 300 caracteres"), 3);
    cutBox.onChange = [this]
    {
        const int id = cutBox.getSelectedId();
        // Id 2 stores 600, id 3 stores 300, and id 1 or no selection stores 0, which the «Enteros»
        // item stands for.
        session->setRecortar (id == 2 ? 600 : id == 3 ? 300 : 0);
    };
    addAndMakeVisible (cutBox);

    analyseButton.setButtonText (tr ("Analizar"));
    analyseButton.onClick = [this] { analyse(); };
    addAndMakeVisible (analyseButton);
    cancelButton.setButtonText (tr ("Cancelar"));
    // Cancels through the session and says so at once instead of waiting for the thread to report.
    cancelButton.onClick = [this]
    {
        session->cancelAnalysis();
        showMessage (statusLabel, tr ("Análisis cancelado."));
        refresh(); // "Analizar" again at once, not at the timer's next tick
    };
    addAndMakeVisible (cancelButton);
    copyPromptButton.setButtonText (tr ("Copiar el prompt"));
    copyPromptButton.onClick = [this] { copyPrompt(); };
    addAndMakeVisible (copyPromptButton);
    pasteReplyButton.setButtonText (tr ("Pegar la respuesta"));
    pasteReplyButton.onClick = [this] { pasteReply(); };
    addAndMakeVisible (pasteReplyButton);
    setUpMessageLabel (*this, statusScroller, statusLabel);
}

void CapituloView::buildScenesGroup()
{
    scenesGroup.setText (tr ("3. Las escenas"));
    addAndMakeVisible (scenesGroup);

    editScenesButton.setButtonText (tr ("Editar las escenas"));
    editScenesButton.setTooltip (tr ("Retoca cada escena: dónde empieza, su receta, la tensión, el ánimo, quién sale... También con doble clic en una fila de la tabla."));
    editScenesButton.onClick = [this]
    {
        const int row = scenesTable.getSelectedRow();
        // With no row selected (-1) the editor opens on the first scene.
        showSceneEditor (row >= 0 ? row : 0);
    };
    addAndMakeVisible (editScenesButton);

    setUpMessageLabel (*this, analysisLabel);
    // The view itself is the model: row count, painting and double clicks live in
    // CapituloScenesTable.cpp.
    scenesTable.setModel (this);
    setUpScenesTable (scenesTable);
    addAndMakeVisible (scenesTable);
}

void CapituloView::buildMusicGroup()
{
    musicGroup.setText (tr ("4. La música"));
    addAndMakeVisible (musicGroup);

    addCaption (*this, recipeCaption, "Receta");
    recipeBox.addItem (tr ("La de cada escena"), 1);
    for (int i = 0; i < 12; ++i)
        recipeBox.addItem (tr ("Todo como ") + tr (corvel::moodPresetAt (i).label), i + 2);
    recipeBox.onChange = [this]
    {
        const int id = recipeBox.getSelectedId();
        // Ids outside 2..13 store an empty recipe, which refresh shows again as id 1.
        session->setReceta (id >= 2 && id <= 13 ? std::string (corvel::moodPresetAt (id - 2).key) : std::string());
    };
    addAndMakeVisible (recipeBox);

    addCaption (*this, tonicCaption, "Tónica");
    tonicBox.addItem (tr ("La de la receta"), 1);
    for (int i = 0; i < 12; ++i)
        tonicBox.addItem (tr (tonicNames[i]), i + 2);
    tonicBox.onChange = [this]
    {
        const int id = tonicBox.getSelectedId();
        // -1 stands for «La de la receta», and refresh shows it as id 1.
        session->setTonica (id >= 2 && id <= 13 ? id - 2 : -1);
    };
    addAndMakeVisible (tonicBox);

    themesToggle.setButtonText (tr ("Un tema por personaje"));
    themesToggle.setTooltip (tr ("Cada personaje y cada lugar tiene su tema, que sale de su nombre y vuelve cada vez que aparece, en este capítulo y en los demás del libro. La escena presenta el de su protagonista (o el de su lugar); sin marcar, todas el tema del capítulo."));
    themesToggle.onClick = [this] { session->setTemasPersonaje (themesToggle.getToggleState()); };
    addAndMakeVisible (themesToggle);

    generateButton.setButtonText (tr ("Generar la música"));
    markPrimaryButton (generateButton);
    generateButton.onClick = [this] { generateMusic(); };
    addAndMakeVisible (generateButton);
    exportButton.setButtonText (tr ("Exportar"));
    exportButton.onClick = [this] { exportChapter(); };
    addAndMakeVisible (exportButton);
    withAudioToggle.setButtonText (tr ("con el audio (WAV)"));
    // Exports include the audio unless the user unticks it.
    withAudioToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (withAudioToggle);
    openFolderButton.setButtonText (tr ("Abrir la carpeta"));
    openFolderButton.onClick = [this] { openChapterFolder(); };
    addAndMakeVisible (openFolderButton);
    setUpMessageLabel (*this, musicScroller, musicLabel);
}

void CapituloView::setTooltips()
{
    openButton.setTooltip (tr ("Abre un capítulo suelto (.txt, .md, .docx) o un libro entero (.epub)."));
    bookChapterBox.setTooltip (tr ("El capítulo del libro que se analiza y se pone en música."));
    readingBox.setTooltip (tr ("A qué velocidad se lee el capítulo: marca cuánto dura cada párrafo en la música."));
    viaBox.setTooltip (tr ("Quién analiza el capítulo: un servicio de IA, un chat externo con copiar y pegar, o el léxico incorporado sin IA."));
    modelBox.setTooltip (tr ("El modelo del servicio. Vacío: el de por defecto."));
    modelsButton.setTooltip (tr ("Pide al servicio la lista de sus modelos."));
    serverEditor.setTooltip (tr ("La dirección del servicio, si no es la de siempre. http solo para este equipo."));
    keyEditor.setTooltip (tr ("La clave de API del servicio. Nunca se muestra."));
    cutBox.setTooltip (tr ("Recorta los párrafos largos en el prompt para que el capítulo quepa en una petición."));
    analyseButton.setTooltip (tr ("Analiza el capítulo en escenas por la vía elegida."));
    cancelButton.setTooltip (tr ("Detiene el análisis en marcha."));
    copyPromptButton.setTooltip (tr ("Copia el prompt del capítulo para pegarlo en un chat externo."));
    pasteReplyButton.setTooltip (tr ("Lee la respuesta del chat externo desde el portapapeles."));
    recipeBox.setTooltip (tr ("Una receta para todas las escenas, o la de cada una."));
    tonicBox.setTooltip (tr ("La tónica de la música del capítulo, o la que pida la receta."));
    generateButton.setTooltip (tr ("Compone la música del capítulo, escena por escena."));
    exportButton.setTooltip (tr ("Escribe la carpeta del capítulo: MIDI, mapas de lectura, análisis, prompt y, si se marca, el audio."));
    withAudioToggle.setTooltip (tr ("Exporta también el audio renderizado (musica.wav)."));
    openFolderButton.setTooltip (tr ("Muestra la carpeta del capítulo en el explorador de archivos."));
}

void CapituloView::showSceneEditor (int sceneIndex)
{
    {
        const StateLock lock (processor->stateLock);
        // Without scenes the editor does not open; the lock is released before any component work
        // below.
        if (! session->analisis.ok || session->analisis.escenas.empty())
            return;
    }
    // The editor covers the whole view, whatever its size at this moment.
    sceneEditor.setBounds (getLocalBounds());
    // The list is refreshed before the selection, so an index beyond the old count can still be
    // chosen.
    sceneEditor.scenesList.updateContent();
    sceneEditor.selectScene (sceneIndex);
    sceneEditor.setVisible (true);
    sceneEditor.toFront (true);
}

void CapituloView::showMessage (juce::Label& label, const juce::String& text, bool failure)
{
    label.setColour (juce::Label::textColourId, failure ? juce::Colour (failureColour)
                                                        : getLookAndFeel().findColour (juce::Label::textColourId));
    // Compared before setText, since after it the old text is gone.
    const bool changed = label.getText() != text;
    if (&label == &musicLabel)
        musicLineChapter = session->generacion;
    label.setText (text, juce::dontSendNotification);
    label.setTooltip (text);
    // Only the two scrolled messages change the layout, and only when their text really changed;
    // resized then gives them the height their new text needs.
    if (changed && (&label == &statusLabel || &label == &musicLabel))
        resized(); // the message area follows the length of its text
}

void CapituloView::showSessionNotice()
{
    // What a restore, an opening or an export found out is told once.
    if (session->aviso.isNotEmpty())
    {
        // A notice is shown in the failure colour and cleared, so the next refresh does not show
        // it again.
        showMessage (statusLabel, session->aviso, true);
        session->aviso.clear();
    }
}

bool CapituloView::bookRowShown() const
{
    // The visibility of the chapter box is itself the flag; refresh sets it whenever the number of
    // book chapters goes to or from zero.
    return bookChapterBox.isVisible();
}

juce::String CapituloView::chapterInfoText() const
{
    const StateLock lock (processor->stateLock);
    const auto& chapter = session->capitulo;
    if (chapter.parrafos.empty())
        return tr ("Abre un capítulo en .txt, .md o .docx, o un libro en .epub, o suéltalo sobre la ventana.");

    auto title = shown (chapter.titulo);
    // A chapter without a title falls back to the session's name.
    if (title.isEmpty())
        title = shown (session->nombre);
    return title + "\n" + juce::String ((int) chapter.parrafos.size()) + tr (" párrafos, ") + juce::String (chapter.palabras)
         + tr (" palabras. Lectura: ") + formatMinutesSeconds (chapter.segundos);
}

void CapituloView::refresh()
{
    const StateLock lock (processor->stateLock);

    chapterInfoLabel.setText (chapterInfoText(), juce::dontSendNotification);

    showSessionNotice();
    if (sceneEditor.isVisible())
        sceneEditor.followSession();

    const auto& book = session->libroAbierto;
    const int chapters = (int) book.capitulos.size();
    // The key is the book's path followed by its chapter count, and empty without chapters; the
    // list is rebuilt only when the key changes, not on every refresh.
    const juce::String key = chapters > 0 ? session->libro.getFullPathName() + juce::String (chapters) : juce::String();
    if (key != chapterListKey)
    {
        // Another book (or none): a plan on screen was for the old one.
        chapterListKey = key;
        // A confirmation step shown for the old book is withdrawn, unless a run is going and the
        // button reads «Parar el libro».
        if (bookRunConfirm && ! session->libroEnMarcha)
            wholeBookButton.setButtonText (tr ("Todo el libro…"));
        bookRunConfirm = false;
        bookChapterBox.clear (juce::dontSendNotification);
        for (int i = 0; i < chapters; ++i)
            bookChapterBox.addItem (corvel::chapterLabel (book, i, true), i + 1);
        // Only a change in visibility relayouts, because the book row changes the chapter group's
        // height.
        if (bookRowShown() != (chapters > 0))
        {
            bookChapterLabel.setVisible (chapters > 0);
            bookChapterBox.setVisible (chapters > 0);
            wholeBookButton.setVisible (chapters > 0);
            bookRunConfirm = false;
            if (! session->libroEnMarcha)
                wholeBookButton.setButtonText (tr ("Todo el libro…"));
            resized();
        }
    }
    // With no book chapter chosen (libroCapitulo of -1) the id is 0, so nothing is selected.
    bookChapterBox.setSelectedId (session->libroCapitulo + 1, juce::dontSendNotification);

    const double ppm = session->ppm;
    // Within half a word of 300, 180 or 150 picks id 4, 3 or 2; any other speed shows id 1, so 200
    // words per minute displays as 230.
    readingBox.setSelectedId (std::abs (ppm - 300.0) < 0.5 ? 4 : std::abs (ppm - 180.0) < 0.5 ? 3
                              : std::abs (ppm - 150.0) < 0.5 ? 2 : 1, juce::dontSendNotification);
    viaBox.setSelectedId (session->via + 1, juce::dontSendNotification);
    // 600 or more shows id 2, 1 to 599 shows id 3, 0 or less shows id 1: a stored 450 displays as
    // the 300-character cut.
    cutBox.setSelectedId (session->recortar >= 600 ? 2 : session->recortar >= 1 ? 3 : 1, juce::dontSendNotification);

    int recipeId = 1;
    // No matching preset keeps id 1, the recipe of each scene.
    for (int i = 0; i < 12; ++i)
        if (shown (session->receta) == juce::String (corvel::moodPresetAt (i).key))
            recipeId = i + 2;
    recipeBox.setSelectedId (recipeId, juce::dontSendNotification);
    tonicBox.setSelectedId (session->tonica < 0 ? 1 : session->tonica + 2, juce::dontSendNotification);
    themesToggle.setToggleState (session->temasPersonaje, juce::dontSendNotification);

    refreshServiceSettings();

    const auto& analysis = session->analisis;
    const bool hasScenes = analysis.ok && ! analysis.escenas.empty();
    if (hasScenes)
    {
        // The lexicon writes fixed Spanish texts into the analysis; those have
        // their English, an AI service's own words pass as they are.
        // Joined once: appending line by line copies the text each time.
        juce::StringArray lines;
        // One slot for the overall tone plus one per warning.
        lines.ensureStorageAllocated ((int) analysis.warnings.size() + 1);
        lines.add (tr (analysis.tono_general.c_str()));
        for (const auto& warning : analysis.warnings)
            lines.add (tr (warning.c_str()));
        analysisLabel.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
    }
    else
    {
        analysisLabel.setText (session->capitulo.parrafos.empty() ? juce::String()
                                   : tr ("Aún no hay análisis: elige una vía y pulsa «Analizar», o usa un chat externo."),
                               juce::dontSendNotification);
    }
    analysisLabel.setTooltip (analysisLabel.getText());

    scenesTable.updateContent();
    scenesTable.repaint();

    const bool running = session->libroEnMarcha;
    // Generating needs scenes and no whole-book run, which owns the session while it goes.
    generateButton.setEnabled (hasScenes && ! running);
    // Undo or A/B may have put another chapter's music in place.
    const bool ownMusic = session->musicaDelCapitulo();
    // Export needs this chapter's own music, no render already pending and no book run.
    exportButton.setEnabled (ownMusic && ! renderPending && ! running);

    // While the book runs, its progress owns the music line.
    if (running)
        return;
    // A plan that is not this chapter's is reported first; with no plan the line is cleared only
    // when it belonged to another generation.
    if (session->hayPlan && ! ownMusic)
        showMessage (musicLabel, tr ("La música que suena ya no es la de este capítulo: vuelve a generarla."));
    else if (session->hayPlan)
        showMessage (musicLabel, tr ("Música de ") + formatMinutesSeconds (session->plan.musicSeconds) + tr (" para ")
                                     + formatMinutesSeconds (session->plan.readingSeconds)
                                     + tr (" de lectura. Escúchala en «Escuchar y editar»."));
    else if (musicLineChapter != session->generacion)
        showMessage (musicLabel, {}); // it was about a chapter or book no longer open
}

void CapituloView::timerCallback()
{
    // runShown still set with the session no longer running: the run stopped outside the view, so
    // the controls are restored here once.
    if (runShown && ! session->libroEnMarcha)
    {
        // The run ended without a step of this view (a project loaded over
        // it): the controls come back and the session's reason stays.
        wholeBookButton.setButtonText (tr ("Todo el libro…"));
        updateBookRunControls();
        showMessage (musicLabel, session->lastBookRunText());
        return;
    }
    if (session->libroEnMarcha)
    {
        // During a run each tick advances it, and the rest of the tick is skipped.
        bookRunStep();
        return;
    }

    const bool threadRunning = session->hiloAnalisis.isRunning();
    bool hasParagraphs;
    {
        const StateLock lock (processor->stateLock);
        hasParagraphs = ! session->capitulo.parrafos.empty();
    }
    // Analizar needs a route that analyses itself, an open chapter and no analysis thread already
    // running.
    analyseButton.setEnabled (capitulo::serviceRowsFor (session->via).analyse && hasParagraphs && ! threadRunning);
    cancelButton.setEnabled (threadRunning);

    // done is forced to 0 when no thread runs, which resets lastSegmentShown so the first segment
    // of the next analysis is announced again.
    const int32_t done = threadRunning ? session->hiloAnalisis.progressDone.load() : 0;
    const int32_t total = session->hiloAnalisis.progressTotal.load();
    // Only an analysis in several segments reports, and only when the segment changes: total 4,
    // done 2 reads analysing 2 of 4.
    if (total > 1 && done > 0 && done != lastSegmentShown)
        showMessage (statusLabel, tr ("El capítulo es largo y va por tramos: analizando el ") + juce::String (done) + tr (" de ")
                                      + juce::String (total) + tr (" con ") + juce::String::fromUTF8 (ia::serviceName (session->via)) + "…");
    lastSegmentShown = done;

    int32_t scene = -1;
    // Only while playing or paused does a scene count as playing; otherwise it is -1 and no row is
    // highlighted.
    if (processor->transport.playing.load() || processor->transport.paused.load())
    {
        // The position is floored before it is mapped to a paragraph; -1 from either lookup means
        // no scene.
        const int32_t paragraph = session->paragraphAtPlayPosition (std::floor (processor->transport.position.load()));
        scene = paragraph >= 0 ? session->sceneOfParagraph (paragraph) : -1;
    }
    // The table repaints only when the highlighted scene changes, not on every tick.
    if (scene != playingScene)
    {
        playingScene = scene;
        scenesTable.repaint();
    }

    if (renderPending)
    {
        juce::String message;
        bool written = false;
        // False while the render still runs; the message and written flag are filled only once it
        // has finished.
        if (processor->takeRenderResult (message, written))
        {
            renderPending = false;
            // The export button comes back unless a book run has started meanwhile.
            exportButton.setEnabled (! session->libroEnMarcha);
            // The render's own message names what failed; only a written file
            // is announced as exported.
            if (written)
                showMessage (musicLabel, tr ("Exportado en ") + session->chapterFolder().getFullPathName()
                                             + tr (": musica.wav, musica.mid, mapa.csv, mapa.json, analisis.json y prompt.txt."));
            else
                showMessage (musicLabel, message, true);
        }
        else
        {
            // The progress times 100, truncated by the int cast: 0.427 shows as 42 %.
            showMessage (musicLabel, tr ("Renderizando el audio: ") + juce::String ((int) (processor->getRenderProgress() * 100.0)) + " %");
        }
    }
}
