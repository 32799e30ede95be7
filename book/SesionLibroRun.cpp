// The whole-book run: a state machine of the session that takes every
// chapter of the open book through analysis, composition, export and, when
// asked, the audio render, one step per call.

#include "book/SesionLibro.h"

#include "book/AiService.h"
#include "book/ChapterSegments.h"
#include "book/SavedAnalysis.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"

namespace corvel
{

void SesionLibro::planBookRun (bool reuseSaved, int32_t& chaptersToAnalyse, int32_t& requests)
{
    chaptersToAnalyse = 0;
    requests = 0;
    const ReadingPace pace { ppm, 0.4, 2.0 };
    for (int32_t i = 0; i < (int32_t) libroAbierto.capitulos.size(); ++i)
    {
        const auto text = splitIntoParagraphs (libroAbierto.capitulos[(size_t) i].texto, pace);
        // Only an analysis the run will really take counts as reused: one
        // held in memory (edits not yet exported) or a file that fits; a
        // stale file is analysed again, and paid for again.
        if (reuseSaved && (hasKeptAnalysis (i)
                           || fittingSavedAnalysis (bookChapterFolder (i).getChildFile ("analisis.json"),
                                                    (int32_t) text.parrafos.size())))
            continue;
        ++chaptersToAnalyse;
        if (ia::usesNetwork (via))
            requests += std::max<int32_t> (1, (int32_t) splitIntoSegments (text, ia::segmentCharLimit (via)).size());
    }
}

bool SesionLibro::startBookRun (bool withAudio, bool reuseSaved, juce::String& error)
{
    if (libroAbierto.capitulos.empty())
    {
        error = tr ("Primero abre un libro (.epub).");
        return false;
    }
    if (via == 4)
    {
        error = tr ("Con el chat externo hay que copiar y pegar cada capítulo: elige otra vía.");
        return false;
    }
    if (libroEnMarcha || procesador.isAudioRenderRunning())
    {
        error = tr ("Ya hay algo en marcha.");
        return false;
    }
    // A project's address the user has not confirmed is never where the
    // chapters go, and never silently swapped for the route's own address.
    if (ia::usesNetwork (via) && ! url.empty() && ! urlConfirmada && addressNeedsConfirmation())
    {
        error = tr ("La dirección del proyecto no está confirmada: escríbela de nuevo en «Servidor».");
        return false;
    }

    libroEnMarcha = esperandoAnalisis = capituloFallido = false;
    capituloActual = paso = capitulosHechos = analisisRecuperados = composiciones = 0;
    fallos.clear();
    sinAudio.clear();
    apartados.clear();
    libroEnMarcha = true;
    conAudio = withAudio;
    reutilizarAnalisis = reuseSaved;

    // The run works through the book it started with, whatever is opened meanwhile.
    libroDeLaRun = libroAbierto;
    archivoDeLaRun = libro;
    generacionDeLaRun = -1;
    ultimoTextoLibro.clear();

    bookFolder().createDirectory();
    runDriver.start();
    return true;
}

juce::String SesionLibro::bookRunProgressLabel (int32_t index, int32_t count) const
{
    return tr ("Libro, capítulo ") + juce::String (index + 1) + tr (" de ") + juce::String (count) + ": ";
}

juce::String SesionLibro::advanceBookRun()
{
    runDriver.noteOutsideStep();
    return stepBookRun();
}

juce::String SesionLibro::stepBookRun()
{
    if (! libroEnMarcha)
        return {};
    ultimoTextoLibro = takeOneBookRunStep();
    if (! libroEnMarcha)
        runDriver.stop();
    return ultimoTextoLibro;
}

void SesionLibro::recordChapterFailure (const juce::String& message)
{
    fallos.add (chapterLabel (libroDeLaRun, capituloActual, true) + ": " + message);
    capituloFallido = true;
    paso = 4;
}

juce::String SesionLibro::takeOneBookRunStep()
{
    const auto n = (int32_t) libroDeLaRun.capitulos.size();
    const auto prefix = bookRunProgressLabel (capituloActual, n);

    if (esperandoAnalisis)
        return prefix + tr ("analizando…");

    // Someone opened another file or chapter between two steps: the run's
    // chapter is selected again, and its step starts over.
    if (paso >= 1 && paso <= 2 && generacion != generacionDeLaRun)
        paso = 0;

    switch (paso)
    {
        case 0:
        {
            capituloFallido = false;
            if (libro != archivoDeLaRun || libroAbierto.capitulos.size() != libroDeLaRun.capitulos.size())
            {
                libroAbierto = libroDeLaRun;
                libro = archivoDeLaRun;
            }
            selectBookChapter (capituloActual);
            generacionDeLaRun = generacion;

            if (reutilizarAnalisis && analisis.ok && ! analisis.escenas.empty())
            {
                ++analisisRecuperados;
                paso = 1;
                return prefix + tr ("análisis recuperado de su carpeta");
            }

            esperandoAnalisis = true;
            const std::weak_ptr<int32_t> token = vivo;
            const auto chapter = capituloActual;
            analyseChapter ([this, token, chapter] (const juce::String& message) {
                if (token.expired() || ! libroEnMarcha || chapter != capituloActual)
                    return;
                esperandoAnalisis = false;
                if (message.isEmpty())
                    paso = 1;
                else
                    recordChapterFailure (message);
            });
            return prefix + tr ("analizando…");
        }

        case 1:
        {
            juce::String message;
            if (analisis.ok && ! analisis.escenas.empty())
            {
                procesador.recordUndoStep (tr ("música del capítulo"));
                procesador.stashForComparison();
                const auto seed = static_cast<int32_t> (static_cast<uint32_t> (platform::currentTimeMillis()));
                std::string error;
                if (composeChapterMusic (seed, error))
                {
                    ++composiciones;
                    paso = 2;
                    return prefix + tr ("música compuesta");
                }
                message = juce::String::fromUTF8 (error.c_str());
            }
            else
            {
                message = tr ("Primero analiza el capítulo.");
            }
            recordChapterFailure (message);
            return prefix + message;
        }

        case 2:
        {
            juce::String message;
            // Whatever the export does next, a saved analysis it kept aside is told at the end.
            const auto noteKeptAnalysis = [this]
            {
                if (analisisApartado != juce::File())
                    apartados.add (chapterLabel (libroDeLaRun, capituloActual, true) + " (" + analisisApartado.getFullPathName() + ")");
            };
            // Without a sound bank the chapter's audio would be silence: its
            // other files are written and the end message lists it.
            if (conAudio && procesador.silentRenderReason().isNotEmpty())
            {
                const bool exported = exportChapter (false, message);
                noteKeptAnalysis();
                if (! exported)
                {
                    recordChapterFailure (message);
                    return prefix + message;
                }
                sinAudio.add (chapterLabel (libroDeLaRun, capituloActual, true));
                paso = 4;
                return prefix + tr ("exportado sin audio");
            }
            const bool exported = exportChapter (conAudio, message);
            noteKeptAnalysis();
            if (! exported)
            {
                recordChapterFailure (message);
                return prefix + message;
            }
            paso = conAudio && procesador.isAudioRenderRunning() ? 3 : 4;
            if (paso == 3)
                renderDeLaRun = chapterFolder().getChildFile ("musica.wav");
            return prefix + tr ("exportado");
        }

        case 3:
        {
            juce::String renderMessage;
            bool written = false;
            if (procesador.takeAudioRenderResult (renderMessage, written))
            {
                if (! written || ! renderDeLaRun.existsAsFile())
                {
                    recordChapterFailure (renderMessage.isNotEmpty() ? renderMessage : renderDeLaRun.getFullPathName());
                    return prefix + renderMessage;
                }
                paso = 4;
                return prefix + tr ("audio listo");
            }
            return prefix + tr ("renderizando el audio, ") + juce::String ((int) (procesador.audioRenderProgress() * 100.0)) + " %";
        }

        default:
            break;
    }

    if (! capituloFallido)
        ++capitulosHechos;
    ++capituloActual;
    paso = 0;
    if (capituloActual < n)
        return bookRunProgressLabel (capituloActual, n) + tr ("siguiente");

    libroEnMarcha = false;
    juce::String characterFailure;
    const auto characters = writeCharacterFileChecked (characterFailure);
    if (characterFailure.isNotEmpty())
        fallos.add ("personajes.txt" + tr (" (no se pudo escribir ") + characterFailure + ")");

    juce::String text = tr ("Libro terminado: ") + juce::String (capitulosHechos) + tr (" de ") + juce::String (n)
                      + tr (" capítulos en ") + bookFolder().getFullPathName();
    if (analisisRecuperados > 0)
        text << " (" << analisisRecuperados << tr (" con el análisis que ya tenían)");
    text << ".";
    if (characters.existsAsFile())
        text << tr (" Los personajes, en personajes.txt.");
    if (! apartados.isEmpty())
        text << tr ("\nAnálisis guardados que no se podían usar, guardados aparte tal cual: ") << apartados.joinIntoString ("; ");
    if (! sinAudio.isEmpty())
        text << tr ("\nSin audio, porque no había banco de sonido cargado: ") << sinAudio.joinIntoString ("; ");
    if (! fallos.isEmpty())
        text << tr ("\nNo se pudo: ") << fallos.joinIntoString ("; ");
    return text;
}

void SesionLibro::stopBookRun()
{
    if (! libroEnMarcha)
        return;
    cancelAnalysis();
    // The run's own render ends with it: no chapter file is written after a
    // stop. A "musica.wav" of earlier music must not stay beside the
    // chapter's new "musica.mid" either.
    if (paso == 3 && procesador.stopChapterRender (renderDeLaRun))
        renderDeLaRun.deleteFile();
    libroEnMarcha = false;
    esperandoAnalisis = false;
    runDriver.stop();
}

} // namespace corvel
