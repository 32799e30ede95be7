#include "editor/CapituloView.h"

#include "book/AiService.h"
#include "book/Libro.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/CapituloTexts.h"
#include "language/Translation.h"

// "Todo el libro…": a first press shows the plan, a second starts the run,
// a press while it runs stops it. The session drives the run, so it goes on
// with the window closed; this view only follows it.

void CapituloView::startWholeBook()
{
    if (session->libroEnMarcha)
    {
        session->stopBookRun();
        wholeBookButton.setButtonText (tr ("Todo el libro…"));
        // The stop message replaces "Libro en marcha" on the status line, where
        // no refresh of the chapter's music line can write over it.
        updateBookRunControls();
        showMessage (statusLabel, tr ("Libro parado. Lo ya exportado se queda en su carpeta."));
        return;
    }

    const int route = session->via;
    if (route == 4)
    {
        showMessage (statusLabel, tr ("Con el chat externo hay que copiar y pegar cada capítulo: elige otra vía para el libro entero."), true);
        return;
    }

    // The run sends chapters and the key where "Analizar" would: an address
    // typed in "Servidor" is committed first, and a refused one stops here,
    // so nothing goes to an older address or to the route's own.
    if (ia::usesNetwork (route))
    {
        storeTypedKey();
        session->setModelo (modelBox.getText().trim().toStdString());
        if (serverFieldEdited() && ! commitServer())
        {
            bookRunConfirm = false;
            wholeBookButton.setButtonText (tr ("Todo el libro…"));
            return;
        }
    }

    // The run does what the plan on screen said: a choice changed since the
    // plan was shown brings the plan back instead of starting something else.
    if (bookRunConfirm && withAudioToggle.getToggleState() == bookRunPlanAudio && route == bookRunPlanRoute
        && bookRunAddress() == bookRunPlanAddress)
    {
        bookRunConfirm = false;
        juce::String error;
        if (session->startBookRun (bookRunPlanAudio, true, error))
        {
            lastCompositions = 0;
            wholeBookButton.setButtonText (tr ("Parar el libro"));
            showMessage (statusLabel, tr ("Libro en marcha. Puedes dejarlo trabajando; «Parar el libro» lo detiene."));
            updateBookRunControls();
        }
        else
        {
            showMessage (statusLabel, error, true);
            wholeBookButton.setButtonText (tr ("Todo el libro…"));
        }
        return;
    }

    // An address that came with a project is asked about before the plan
    // names it; a no leaves no plan to start.
    bookRunConfirm = false;
    wholeBookButton.setButtonText (tr ("Todo el libro…"));
    if (ia::usesNetwork (route))
        withConfirmedServer ([this] { showBookRunPlan(); });
    else
        showBookRunPlan();
}

juce::String CapituloView::bookRunAddress() const
{
    return ia::usesNetwork (session->via) ? ia::baseUrl (session->aiSettings()) : juce::String();
}

void CapituloView::showBookRunPlan()
{
    if (session->libroEnMarcha)
        return;
    const int route = session->via;
    int32_t toAnalyse = 0, calls = 0;
    session->planBookRun (true, toAnalyse, calls);
    int chapters;
    {
        const StateLock lock (processor->stateLock);
        chapters = (int) session->libroAbierto.capitulos.size();
    }
    if (chapters == 0)
        return;
    bookRunPlanAudio = withAudioToggle.getToggleState();
    bookRunPlanRoute = route;
    bookRunPlanAddress = bookRunAddress();
    showMessage (statusLabel, capitulo::bookRunPlanText (toAnalyse, chapters, calls, route, bookRunPlanAddress,
                                                         session->bookFolder(), bookRunPlanAudio));
    bookRunConfirm = true;
    wholeBookButton.setButtonText (tr ("Empezar (") + juce::String (chapters) + tr (" capítulos)"));
}

void CapituloView::updateBookRunControls()
{
    const bool running = session->libroEnMarcha;
    runShown = running;
    for (juce::Component* c : { (juce::Component*) &openButton, (juce::Component*) &bookChapterBox, (juce::Component*) &generateButton,
                                (juce::Component*) &exportButton, (juce::Component*) &pasteReplyButton, (juce::Component*) &copyPromptButton,
                                (juce::Component*) &editScenesButton, (juce::Component*) &viaBox, (juce::Component*) &readingBox,
                                // what the run composes and exports with: fixed while it runs
                                (juce::Component*) &recipeBox, (juce::Component*) &tonicBox, (juce::Component*) &themesToggle,
                                (juce::Component*) &withAudioToggle, (juce::Component*) &modelBox, (juce::Component*) &cutBox,
                                // and where it sends the chapters: the address its plan named
                                (juce::Component*) &serverEditor })
        c->setEnabled (! running);
    if (running)
    {
        analyseButton.setEnabled (false);
        cancelButton.setEnabled (false);
    }
    else
    {
        refresh();
    }
}

void CapituloView::bookRunStep()
{
    const int32_t chapterBefore = session->libroCapitulo;
    const auto text = session->advanceBookRun();
    showMessage (musicLabel, text);

    if (session->composiciones != lastCompositions)
    {
        lastCompositions = session->composiciones;
        if (onMusicGenerated)
            onMusicGenerated();
    }
    if (session->libroCapitulo != chapterBefore)
        refresh();
    if (! session->libroEnMarcha)
    {
        wholeBookButton.setButtonText (tr ("Todo el libro…"));
        updateBookRunControls();
        showMessage (musicLabel, text);
        showMessage (statusLabel, {}); // the run is over: "Libro en marcha" no longer holds
    }
    analyseButton.setEnabled (false);
    cancelButton.setEnabled (false);
}
