/*
 * Carries out the chapter tab's actions: opening a book file, choosing a chapter or reading speed,
 * starting an analysis, the copy-and-paste exchange with an outside chat, generating the music,
 * exporting and showing the chapter folder. Counts are read from the session under the processor's
 * state lock, and most actions end with refresh() so the controls follow the session's new state.
 * Results go to statusLabel, while music and export results go to musicLabel.
 */
#include "editor/CapituloView.h"

#include "book/AiService.h"
#include "book/Libro.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/CapituloTexts.h"
#include "language/Translation.h"
#include "platform/FolderBrowser.h"

// The chapter tab's actions: each is one session operation and a message.

namespace
{
    /** Whether the processor's WAV render is running right now. */
    bool audioRenderRunning (MelvaneProcessor& processor)
    {
        // The render job pointer is read under renderLock, and a non-null job counts as running.
        processor.renderLock.enter();
        const bool running = processor.renderJob != nullptr;
        processor.renderLock.exit();
        return running;
    }
}

void CapituloView::openChapterFile (const juce::File& file)
{
    juce::String error;
    if (session->openBookFile (file, error))
    {
        int chapters;
        {
            const StateLock lock (processor->stateLock);
            chapters = (int) session->libroAbierto.capitulos.size();
        }
        // Zero chapters gets the single-chapter message; otherwise the count is shown.
        showMessage (statusLabel, chapters == 0 ? tr ("Capítulo abierto. Elige una vía y pulsa «Analizar».")
                                                : tr ("Libro abierto: ") + juce::String (chapters)
                                                      + tr (" capítulos. Elige uno, una vía y pulsa «Analizar»."));
    }
    else
    {
        showMessage (statusLabel, error, true);
    }
    refresh();
}

void CapituloView::chooseBookChapter()
{
    const int id = bookChapterBox.getSelectedId();
    // Combo IDs are chapter index plus one. An ID of 0 means no selection, and re-picking the
    // current chapter does nothing.
    if (id < 1 || id == session->libroCapitulo + 1)
        return;
    session->selectBookChapter (id - 1);
    showMessage (statusLabel, tr ("Capítulo cambiado. Analízalo para ponerle música."));
    refresh();
}

void CapituloView::chooseReadingSpeed()
{
    // IDs are clamped to 1..4 before indexing speeds, so an ID of 0 uses 230 and ID 2 uses 150
    // words per minute.
    const int id = juce::jlimit (1, 4, readingBox.getSelectedId());
    constexpr double speeds[] = { 230.0, 150.0, 180.0, 300.0 };
    session->setWordsPerMinute (speeds[id - 1]);
    refresh();
}

void CapituloView::analyse()
{
    const int route = session->via;
    // The typed key and model are stored before the server check, so the analysis uses what is on
    // screen.
    storeTypedKey();
    session->setModelo (modelBox.getText().trim().toStdString());
    // An address typed without leaving the field counts as committed; a
    // refused one blocks the analysis, so nothing goes to an older address.
    if (ia::usesNetwork (route) && serverFieldEdited() && ! commitServer())
        return;
    withConfirmedServer ([this] { startAnalysis(); });
}

void CapituloView::startAnalysis()
{
    const int route = session->via;
    if (ia::usesNetwork (route))
        showMessage (statusLabel, tr ("Analizando con ") + juce::String::fromUTF8 (ia::serviceName (route))
                                      + tr ("… Un capítulo largo puede tardar un par de minutos."));

    std::weak_ptr<int32_t> weak = aliveToken;
    session->analyseChapter ([this, weak] (const juce::String& error)
    {
        // The callback can arrive after this view is gone; once the aliveToken it watched has been
        // released, it returns without touching the view.
        if (weak.expired())
            return;
        if (error.isEmpty())
        {
            int scenes;
            {
                const StateLock lock (processor->stateLock);
                scenes = (int) session->analisis.escenas.size();
            }
            showMessage (statusLabel, juce::String (scenes) + tr (" escenas. Revísalas y pulsa «Generar la música»."));
        }
        else
        {
            showMessage (statusLabel, error, true);
        }
        refresh();
    });
    // Refreshes now as the analysis starts, and again when the callback reports.
    refresh();
}

void CapituloView::copyPrompt()
{
    bool empty;
    {
        const StateLock lock (processor->stateLock);
        empty = session->capitulo.parrafos.empty();
    }
    if (empty)
    {
        showMessage (statusLabel, tr ("Primero abre un capítulo."), true);
        return;
    }
    juce::SystemClipboard::copyTextToClipboard (capitulo::shown (session->buildPrompt()));
    showMessage (statusLabel, tr ("Prompt copiado. Pégalo en el chat que prefieras, copia su respuesta entera y pulsa «Pegar la respuesta»."));
}

void CapituloView::pasteReply()
{
    const auto reply = juce::SystemClipboard::getTextFromClipboard();
    // Whitespace alone counts as an empty clipboard.
    if (reply.trim().isEmpty())
    {
        showMessage (statusLabel, tr ("El portapapeles está vacío."), true);
        return;
    }

    std::string error;
    const bool ok = session->applyPastedReply (reply.toStdString(), error);
    if (ok)
    {
        int scenes;
        {
            const StateLock lock (processor->stateLock);
            scenes = (int) session->analisis.escenas.size();
        }
        showMessage (statusLabel, juce::String (scenes) + tr (" escenas leídas de la respuesta. Pulsa «Generar la música»."));
    }
    else
    {
        showMessage (statusLabel, capitulo::shown (error), true);
    }
    refresh();
}

void CapituloView::generateMusic()
{
    showMessage (musicLabel, tr ("Generando…"));
    std::string error;
    // On failure only the error is shown, with no refresh and no onMusicGenerated call.
    if (session->generateChapterMusic (error))
    {
        refresh();
        if (onMusicGenerated)
            onMusicGenerated();
    }
    else
    {
        showMessage (musicLabel, capitulo::shown (error), true);
    }
}

void CapituloView::exportChapter()
{
    const bool withAudio = withAudioToggle.getToggleState();
    juce::String message;
    const bool ok = session->exportChapter (withAudio, message);
    // The export button stays disabled only while an audio export's render is still running.
    renderPending = ok && withAudio && audioRenderRunning (*processor);
    if (ok)
        showMessage (musicLabel, tr ("Exportado en ") + session->chapterFolder().getFullPathName() + ": " + message);
    else
        showMessage (musicLabel, message, true);
    // Shown whether or not the export succeeded.
    showSessionNotice(); // a saved analysis kept aside before it was written over
    exportButton.setEnabled (! renderPending);
}

void CapituloView::openChapterFolder()
{
    const auto folder = session->chapterFolder();
    // The folder exists only after an export has created it, so opening it before then is refused.
    if (! folder.isDirectory())
    {
        showMessage (musicLabel, tr ("La carpeta aún no existe: exporta primero."), true);
        return;
    }
    const auto shownFolder = platform::showFolderInFileBrowser (folder);
    // A non-null message means the folder could not be shown; the folder's path is appended to it.
    if (shownFolder.message != nullptr)
        showMessage (musicLabel, tr (shownFolder.message) + folder.getFullPathName(), true);
}
