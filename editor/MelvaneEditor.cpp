#include "editor/MelvaneEditor.h"

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/EquilibrioView.h"
#include "editor/BounceView.h"
#include "editor/CapituloView.h"
#include "editor/OrchestrateView.h"
#include "editor/RecipesView.h"
#include "editor/BaseGenView.h"
#include "editor/OutgoingDrag.h"
#include "editor/StructureView.h"
#include "language/Translation.h"

namespace
{
    const juce::Colour mainTabColour (0xa8101219);
    const juce::Colour innerTabColour (0x00000000);

    enum LanguageItem { languageAuto = 1, languageSpanish, languageEnglish };

    bool endsWithAny (const juce::String& name, std::initializer_list<const char*> endings)
    {
        for (const char* e : endings)
            if (name.endsWithIgnoreCase (e))
                return true;
        return false;
    }

    /** Whether a button's text fits on one line at the button's font, squeezed to 70 % at most. */
    bool fitsOnOneLine (juce::TextButton& button, const juce::String& text)
    {
        const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
        const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + juce::jmin (button.getWidth(), button.getHeight()) / 4);
        return font.getStringWidthFloat (text) * 0.7f <= (float) (button.getWidth() - 2 * indent);
    }

    /** What the host's copy of the project left out, as the window tells it. */
    juce::String leftOutText (MelvaneProcessor::HostStateChapter chapter, int32_t variationsLeftOut)
    {
        juce::StringArray told;
        if (chapter == MelvaneProcessor::HostStateChapter::analysisLeftOut)
            told.add (tr ("El anfitrión guarda el proyecto sin el análisis del capítulo: no cabría en lo que el programa puede volver a abrir."));
        else if (chapter == MelvaneProcessor::HostStateChapter::chapterLeftOut)
            told.add (tr ("El anfitrión guarda el proyecto sin el capítulo ni su análisis: no cabrían en lo que el programa puede volver a abrir."));
        if (variationsLeftOut > 0)
            told.add (tr ("El anfitrión guarda el proyecto sin sus variaciones más antiguas, que no cabrían en lo que el programa puede volver a abrir. Variaciones que quedan fuera: ")
                      + juce::String (variationsLeftOut));
        return told.joinIntoString (" ");
    }

    /** A refused state as the window tells it: why, where its bytes are
        kept as they were, and whether the host still gets them or the
        open work stays. */
    juce::String refusalText (const MelvaneProcessor::LoadNotice& notice)
    {
        auto text = tr (notice.refusal.c_str());
        // The file's name and its folder apart: the status line breaks lines at blanks.
        juce::StringArray places;
        for (const auto& path : notice.keptAt)
        {
            const juce::File kept (path);
            places.add (kept.getFileName() + tr (" en la carpeta ") + kept.getParentDirectory().getFullPathName());
        }
        if (! places.isEmpty())
            text << tr (" Lo que no se ha podido leer se conserva tal cual como ") << places.joinIntoString (tr (" y como ")) << ".";
        if (notice.keptFailure.isNotEmpty())
            text << tr (" No se ha podido guardar una copia de lo que no se ha podido leer: ") << notice.keptFailure << ".";
        if (notice.handedBack)
            text << tr (" El anfitrión lo sigue guardando tal cual hasta que cambies el proyecto.");
        if (notice.openWorkKept)
            text << tr (" El proyecto abierto sigue como estaba y es lo que se guarda.");
        return text;
    }

    bool isBookFile (const juce::String& path) { return endsWithAny (path, { ".txt", ".md", ".docx", ".epub" }); }
    bool isMidiFile (const juce::String& path) { return endsWithAny (path, { ".mid", ".midi" }); }
}

juce::AudioProcessorEditor* MelvaneEditor::create (MelvaneProcessor& owner)
{
    return new MelvaneEditor (owner);
}

MelvaneEditor::MelvaneEditor (MelvaneProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // Every text below is built in the saved language; the lock flag that
    // setLanguage answers with does not matter here.
    setLanguage (languageIndexFromSetting (readLanguageSetting (MelvaneProcessor::productName)));
    addChildComponent (mainTabs);
    orchestrateView = std::make_unique<OrchestrateView> (processor);
    equilibrioView = std::make_unique<EquilibrioView> (processor);
    recipesView = std::make_unique<RecipesView> (processor);
    recipesView->onRecipeApplied = [this] { refreshAllViews(); };
    baseGenView = std::make_unique<BaseGenView> (processor);
    structureView = std::make_unique<StructureView> (processor);
    bounceView = std::make_unique<BounceView> (processor);
    capituloView = std::make_unique<CapituloView> (processor, *processor.getBookSession());

    setLookAndFeel (&lookAndFeel);

    languageBox.addItem (tr ("Idioma: automático"), languageAuto);
    languageBox.addItem (juce::String::fromUTF8 ("Idioma: Español"), languageSpanish);
    languageBox.addItem ("Language: English", languageEnglish);
    const auto choice = readLanguageSetting (MelvaneProcessor::productName);
    languageBox.setSelectedId (choice == "es" ? languageSpanish : choice == "en" ? languageEnglish : languageAuto,
                               juce::dontSendNotification);
    languageBox.setTooltip (tr ("El idioma del plugin. Se aplica al volver a abrir la ventana."));
    languageBox.onChange = [this] { applyLanguageChoice(); };
    addAndMakeVisible (languageBox);

    addAndMakeVisible (orchestrateView->undoButton);
    addAndMakeVisible (orchestrateView->abButton);

    projectButton.setButtonText (tr ("Proyecto…"));
    projectButton.setTooltip (tr ("Guardar o cargar el proyecto: la obra, la base, la estructura y los ajustes."));
    projectButton.onClick = [this] { showProjectMenu(); };
    addAndMakeVisible (projectButton);

    orchestrateView->onProjectChanged = [this] { refreshAllViews(); };
    capituloView->onMusicGenerated = [this]
    {
        refreshAllViews();
        orchestrateView->refreshPianoRoll();
    };
    orchestrateView->readingTextProvider = [session = processor.getBookSession()] (int tick)
    {
        return session->readingTextAt ((double) tick);
    };

    mainTabs.addTab (tr ("Capítulo"), mainTabColour, capituloView.get(), false);
    mainTabs.addTab (tr ("Escuchar y editar"), mainTabColour, orchestrateView.get(), false);
    mainTabs.addTab (tr ("Exportación"), mainTabColour, bounceView.get(), false);
    mainTabs.addTab (tr ("Equilibrio"), mainTabColour, equilibrioView.get(), false);

    advancedTabs.setOutline (0);
    advancedTabs.setTabBarDepth (28);
    advancedTabs.addTab (tr ("Melodía base"), innerTabColour, baseGenView.get(), false);
    advancedTabs.addTab (tr ("Estructura"), innerTabColour, structureView.get(), false);
    advancedTabs.addTab (tr ("Recetas"), innerTabColour, recipesView.get(), false);
    advancedTabs.setName ("corvel.avanzado");
    mainTabs.addTab (tr ("Avanzado"), mainTabColour, &advancedTabs, false);
    mainTabs.setVisible (true);

    baseGenView->onMelodyChanged = [this] { orchestrateView->refreshPianoRoll(); };
    orchestrateView->onBaseMelodyChanged = [this] { baseGenView->refresh(); };
    structureView->onStructureChanged = [this] { orchestrateView->refreshPianoRoll(); };
    structureView->onGenerateRequest = [this] { return orchestrateView->generate(); };

    int width, height, tab;
    {
        const StateLock lock (processor.stateLock);
        processor.stateRestoredHook = [this] { refreshAllViews(); };
        processor.contentChangedHook = [this] (int changes) { followContentChange (changes); };
        processor.hooksOwner = this;
        width = processor.windowWidth;
        height = processor.windowHeight;
        tab = processor.windowTab;
    }

    tabWatcher.owner = this;
    tabWatcher.startTimer (400);

    setResizable (true, true);
    setResizeLimits (560, 620, 4096, 4096);
    setSize (juce::jlimit (560, 4096, width), juce::jlimit (620, 4096, height));
    showCombinedTab (tab);
    refreshAllViews();
    // What a host state read while no window was open refused or left out
    // is told now, on the tab whose status line tells it.
    if (tellLoadNotice())
        showCombinedTab (listenTabIndex);
    // From here on a tab is brought up to date as it is shown; the watcher's
    // ticks only catch what changes the shown tab without a click.
    tabUpToDate = getCombinedTabIndex();
    mainTabs.onTabShown = advancedTabs.onTabShown = [this] { followShownTab(); };
}

MelvaneEditor::~MelvaneEditor()
{
    tabWatcher.stopTimer();
    {
        const StateLock lock (processor.stateLock);
        if (processor.hooksOwner == this)
        {
            processor.stateRestoredHook = nullptr;
            processor.contentChangedHook = nullptr;
            processor.learnedStyleChangedHook = nullptr;
            processor.recipesChangedHook = nullptr;
            processor.hooksOwner = nullptr;
        }
    }
    setLookAndFeel (nullptr);
    orchestrateView->readingTextProvider = nullptr;
    mainTabs.onTabShown = advancedTabs.onTabShown = nullptr;
    mainTabs.clearTabs();
    advancedTabs.clearTabs();
    recipesView.reset();
    equilibrioView.reset();
    structureView.reset();
    baseGenView.reset();
    bounceView.reset();
    capituloView.reset();
    orchestrateView.reset();
}

void MelvaneEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.setColour (juce::Colours::white);
    if (scaledBackground.isValid() && scaledBackground.getBounds() == getLocalBounds())
        g.drawImageAt (scaledBackground, 0, 0);
    else if (const auto& background = lookAndFeel.getImage (0); background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (0xff0a0c11));

    g.setColour (juce::Colour (0xb00b0d12));
    g.fillRect (headerArea);

    g.setColour (juce::Colours::white);
    if (const auto& logo = lookAndFeel.getImage (1); logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> ((float) headerArea.getX() + 12.0f, (float) headerArea.getY() + 5.0f, 34.0f, 34.0f),
                     juce::RectanglePlacement::centred);

    const int textWidth = juce::jmax (0, titleRight - headerArea.getX() - 56);
    g.setColour (juce::Colour (0xfff0d67a));
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (MelvaneProcessor::productName, headerArea.getX() + 56, headerArea.getY() + 4, textWidth, 22,
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffb9ae95));
    g.setFont (juce::Font (10.5f));
    g.drawText (tr ("Música para tu novela · motor del Melvane · ") + "36" + tr (" instrumentos"),
                headerArea.getX() + 56, headerArea.getY() + 25, textWidth, 14, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0x90c9a227));
    g.fillRect (headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);
}

void MelvaneEditor::resized()
{
    {
        const StateLock lock (processor.stateLock);
        processor.windowWidth = getWidth();
        processor.windowHeight = getHeight();
    }

    // The stretched backdrop is made once per size, so that a repaint only copies it.
    if (const auto& background = lookAndFeel.getImage (0); background.isValid() && getWidth() > 0 && getHeight() > 0
                                                            && scaledBackground.getBounds() != getLocalBounds())
        scaledBackground = background.rescaled (getWidth(), getHeight(), juce::Graphics::mediumResamplingQuality);

    auto area = getLocalBounds();
    headerArea = area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));
    mainTabs.setBounds (area);

    const int w = juce::jlimit (110, 158, getWidth() / 5);
    const int right = headerArea.getRight();
    const int y = headerArea.getY() + 10;
    languageBox.setBounds (right - w - 10, y, w, 24);
    projectButton.setBounds (right - w - 104, y, 86, 24);
    auto& ab = orchestrateView->abButton;
    ab.setBounds (right - w - 160, y, 52, 24);
    const int undoWidth = juce::jlimit (84, 210, right - w - 160 - headerArea.getX() - 210);
    orchestrateView->undoButton.setBounds (ab.getX() - 4 - undoWidth, y, undoWidth, 24);
    titleRight = orchestrateView->undoButton.getX() - 8;
    updateUndoButton();
}

void MelvaneEditor::refreshAllViews()
{
    orchestrateView->refresh();
    equilibrioView->refresh();
    recipesView->refreshList();
    baseGenView->refresh();
    structureView->refresh();
    bounceView->refresh();
    capituloView->refresh();
    updateUndoButton();
    repaint();
}

void MelvaneEditor::followContentChange (int changes)
{
    // What the host's copy of the project lacks, or a host state refused,
    // is said where the project's saves and loads are told.
    // A refusal turns the window to the tab whose status line tells it, as
    // a window opened after it does.
    if ((changes & MelvaneProcessor::projectRefused) != 0 && tellLoadNotice())
        showCombinedTab (listenTabIndex);
    if ((changes & MelvaneProcessor::hostStateTrimmed) != 0)
    {
        int32_t leftOut = 0;
        auto chapter = MelvaneProcessor::HostStateChapter::kept;
        {
            const StateLock lock (processor.stateLock);
            leftOut = processor.hostStateVariationsLeftOut;
            chapter = processor.hostStateChapterLeftOut;
        }
        if (const auto told = leftOutText (chapter, leftOut); told.isNotEmpty())
            orchestrateView->setStatus (told);
    }
    if ((changes & MelvaneProcessor::projectReplaced) != 0)
    {
        // The project brought its own tab and size; the open window keeps
        // what it shows, and that is what the next window opens with.
        rememberWindow();
        // What the status lines said was about the project that is gone; they
        // are cleared before the refresh, which tells what the load found out
        // (the book changed or moved) on the chapter tab's status line.
        orchestrateView->setStatus ({});
        capituloView->showMessage (capituloView->statusLabel, {});
        bounceView->statusLabel.setText ({}, juce::dontSendNotification);
        orchestrateView->refreshInstrumentList();
        refreshAllViews();
        // Except that the project's own bank was refused and the one before
        // plays on, or the host's state had lost variations when written.
        const auto bankFailure = processor.getSavedBankFailure();
        if (! tellLoadNotice (bankFailure) && bankFailure.isNotEmpty())
            orchestrateView->setStatus (bankFailure);
        return;
    }
    if ((changes & MelvaneProcessor::bankChanged) != 0)
        orchestrateView->refreshInstrumentList();
    if ((changes & MelvaneProcessor::melodyChanged) != 0)
    {
        // A new melody starts a new run of roll edits, with its own undo step.
        orchestrateView->baseEditUndoPushed = false;
        orchestrateView->refreshPianoRoll();
        baseGenView->refresh();
        structureView->refresh();
        updateUndoButton();
    }
}

bool MelvaneEditor::tellLoadNotice (const juce::String& before)
{
    const auto notice = processor.takeLoadNotice();
    if (notice.isEmpty())
        return false;
    const auto text = notice.refusal.empty() ? leftOutText (notice.chapterLeftOut, notice.variationsLeftOut) : refusalText (notice);
    orchestrateView->setStatus (before.isEmpty() ? text : before + tr (" · ") + text);
    return true;
}

void MelvaneEditor::rememberWindow()
{
    const int tab = getCombinedTabIndex();
    const StateLock lock (processor.stateLock);
    if (tab >= 0)
        processor.windowTab = tab;
    processor.windowWidth = getWidth();
    processor.windowHeight = getHeight();
}

void MelvaneEditor::updateUndoButton()
{
    const auto label = processor.getUndoLabel();
    size_t steps;
    {
        const StateLock lock (processor.stateLock);
        steps = processor.undoHistory.size();
    }
    orchestrateView->enableUndo (steps);
    auto& undo = orchestrateView->undoButton;
    auto text = steps > 0 && label.isNotEmpty() ? tr ("Deshacer: ") + label : tr ("Deshacer");
    undo.setTooltip (text);
    // A narrow header keeps the step's name in the tooltip rather than
    // printing it too small to read.
    if (! fitsOnOneLine (undo, text))
        text = tr ("Deshacer");
    if (undo.getButtonText() != text)
        undo.setButtonText (text);
}

void MelvaneEditor::showProjectMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, tr ("Guardar proyecto…"));
    menu.addItem (2, tr ("Cargar proyecto…"));
    juce::Component::SafePointer<MelvaneEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&projectButton), [self] (int result)
    {
        if (self == nullptr)
            return;
        if (result == 1) self->orchestrateView->saveProjectButton.triggerClick();
        else if (result == 2) self->orchestrateView->loadProjectButton.triggerClick();
    });
}

void MelvaneEditor::applyLanguageChoice()
{
    const int id = languageBox.getSelectedId();
    const juce::String choice = id == languageSpanish ? "es" : id == languageEnglish ? "en" : "auto";
    if (const auto written = writeLanguageSettingChecked (MelvaneProcessor::productName, choice); written.failed())
    {
        // The choice would not outlive the window: say so rather than ask for a restart.
        const auto failure = tr ("No se ha podido guardar el idioma en ") + written.getErrorMessage();
        languageBox.setTooltip (failure);
        orchestrateView->setStatus (failure);
        return;
    }

    const juce::String notice = languageIndexFromSetting (choice) == 1
        ? juce::String ("Close and reopen the window (or restart the app) to apply the language.")
        : juce::String::fromUTF8 ("Cierra y vuelve a abrir la ventana (o reinicia la aplicación) para aplicar el idioma.");
    languageBox.setTooltip (notice);
    orchestrateView->setStatus (notice);
}

bool MelvaneEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag this window started, released over it, is not a drop.
    if (outgoing_drag::isOwn (files))
        return false;
    for (const auto& f : files)
        if (isMidiFile (f))
            return true;
    for (const auto& f : files)
        if (isBookFile (f))
            return true;
    return false;
}

void MelvaneEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty() || outgoing_drag::isOwn (files))
        return;

    const juce::File first (files[0]);
    if (isBookFile (files[0]))
    {
        mainTabs.setCurrentTabIndex (0, true);
        capituloView->openChapterFile (first);
        return;
    }

    // Every view follows the new melody through the processor's notification.
    // The listen tab comes to the front, so that the outcome (the melody, or
    // why it was refused) is seen wherever the file was dropped.
    mainTabs.setCurrentTabIndex (1, true);
    if (! processor.importMidiFile (first))
    {
        orchestrateView->setStatus (orchestrateView->importFailureText());
        return;
    }

    int notes;
    {
        const StateLock lock (processor.stateLock);
        notes = (int) processor.baseMelody.notes.size();
    }
    orchestrateView->setStatus (tr ("MIDI soltado: ") + juce::String (notes) + tr (" notas"));
    updateUndoButton();
}

int MelvaneEditor::getCombinedTabIndex() const
{
    const int main = mainTabs.getCurrentTabIndex();
    if (main >= 0 && mainTabs.getTabContentComponent (main) == &advancedTabs)
        return main + juce::jmax (0, advancedTabs.getCurrentTabIndex());
    return main;
}

void MelvaneEditor::showCombinedTab (int index)
{
    const int a = mainTabs.getNumTabs() - 1;
    if (index < a)
    {
        mainTabs.setCurrentTabIndex (juce::jmax (index, 0));
        return;
    }
    advancedTabs.setCurrentTabIndex (juce::jlimit (0, advancedTabs.getNumTabs() - 1, index - a));
    mainTabs.setCurrentTabIndex (a);
}

void MelvaneEditor::TabWatcher::timerCallback()
{
    if (owner == nullptr)
        return;

    const int index = owner->getCombinedTabIndex();
    {
        // Whatever replaced the stored choice (a project read while the
        // window is open), the window stores what it shows.
        const StateLock lock (owner->processor.stateLock);
        if (index >= 0 && owner->processor.windowTab != index)
            owner->processor.windowTab = index;
        if (owner->processor.windowWidth != owner->getWidth() || owner->processor.windowHeight != owner->getHeight())
        {
            owner->processor.windowWidth = owner->getWidth();
            owner->processor.windowHeight = owner->getHeight();
        }
    }
    owner->followShownTab();
    owner->updateUndoButton();
}

void MelvaneEditor::followShownTab()
{
    const int index = getCombinedTabIndex();
    if (index == tabUpToDate)
        return;
    tabUpToDate = index;
    if (index == advancedTabIndex + 1)
        structureView->refresh();
    if (mainTabs.getCurrentContentComponent() == bounceView.get())
        bounceView->refresh();
    if (mainTabs.getCurrentContentComponent() == capituloView.get())
        capituloView->refresh();
}
