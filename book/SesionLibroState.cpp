#include "book/SesionLibro.h"

#include "book/SessionRules.h"
#include "book/SessionStateGuard.h"
#include "book/TextHelpers.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

#include <cmath>

namespace corvel
{

juce::ValueTree SesionLibro::writeState() const
{
    juce::ValueTree capituloTree ("Capitulo");
    if (texto.empty())
        return capituloTree;

    const auto set = [&capituloTree] (const char* name, const juce::var& value)
    { capituloTree.setProperty (name, value, nullptr); };
    set ("texto", juce::String::fromUTF8 (texto.c_str()));
    set ("nombre", nombre);
    set ("ppm", ppm);
    set ("via", via);
    set ("modelo", juce::String::fromUTF8 (modelo.c_str()));
    set ("url", juce::String::fromUTF8 (url.c_str()));
    for (const auto& [route, address] : urlsOtrasVias)
        if (! address.first.empty())
            capituloTree.setProperty (juce::Identifier ("url_" + juce::String (route)), juce::String::fromUTF8 (address.first.c_str()), nullptr);
    set ("recortar", recortar);
    set ("receta", juce::String::fromUTF8 (receta.c_str()));
    set ("tonica", tonica);
    set ("hayPlan", hayPlan);
    set ("temasPersonaje", temasPersonaje);
    if (! nombresLibro.empty())
    {
        juce::StringArray names;
        for (const auto& name : nombresLibro)
            names.add (juce::String::fromUTF8 (name.c_str()));
        set ("nombresLibro", names.joinIntoString ("\n"));
    }
    if (libro != juce::File())
    {
        set ("libro", libro.getFullPathName());
        set ("libroCapitulo", libroCapitulo);
    }
    if (analisis.ok)
        set ("analisis", juce::String::fromUTF8 (writeAnalysisJson (analisis).c_str()));
    if (hayPlan && ! musicaInstalada.empty())
        set ("musica", juce::String (musicaInstalada));
    return capituloTree;
}

namespace
{
    std::string utf8Of (const juce::var& value)
    {
        return value.toString().toStdString();
    }
}

void SesionLibro::readState (const juce::ValueTree& state)
{
    // A run would go on with its own book over the project just loaded, or
    // wait for ever on an analysis this load abandons: any load stops it,
    // with or without a chapter, and the user is told so.
    juce::String runNotice;
    if (libroEnMarcha)
    {
        stopBookRun();
        runNotice = tr ("Al cargar el proyecto se ha parado el libro en marcha. Lo ya exportado se queda en su carpeta.");
        ultimoTextoLibro = runNotice;
    }

    if (! state.isValid() || ! state.hasProperty ("texto"))
    {
        if (runNotice.isNotEmpty())
        {
            // The run's analysis and music belong to the book's chapter:
            // none of them lands on the project just loaded.
            hiloAnalisis.stop();
            const SessionStateGuard lock (procesador.projectStateLock());
            ++generacion;
            aviso = runNotice;
        }
        return;
    }

    // An analysis started for the chapter being replaced must not land on the restored one.
    hiloAnalisis.stop();

    // Only a regular file is opened: a pipe or device named by a project would block the load.
    Libro book;
    juce::File bookFile;
    int32_t bookChapter = -1;
    juce::String notice, movedName;
    auto savedText = utf8Of (state.getProperty ("texto"));
    replaceNulBytes (savedText);
    const auto bookPath = state.getProperty ("libro", juce::String()).toString();
    if (bookPath.isNotEmpty() && juce::File::isAbsolutePath (bookPath))
    {
        const juce::File candidate (bookPath);
        juce::String error;
        if (platform::fileKind (candidate) == platform::FileKind::regularFile && readEpub (candidate, book, error))
        {
            bookFile = candidate;
            bookChapter = restoredChapterIndex (static_cast<int32_t> (state.getProperty ("libroCapitulo", -1)),
                                                static_cast<int32_t> (book.capitulos.size()));
            // The chapter is the one whose text was saved, wherever the book
            // now has it: an index alone would file this chapter's work in
            // another chapter's folder once the book has changed.
            if (bookChapter >= 0 && book.capitulos[static_cast<size_t> (bookChapter)].texto != savedText)
            {
                bookChapter = -1;
                for (size_t i = 0; i < book.capitulos.size() && bookChapter < 0; ++i)
                    if (book.capitulos[i].texto == savedText)
                        bookChapter = static_cast<int32_t> (i);
                if (bookChapter >= 0)
                {
                    notice = tr ("El libro ha cambiado desde que se guardó el proyecto: este capítulo es ahora el ")
                           + chapterLabel (book, bookChapter, true) + ".";
                    if (book.titulo.isNotEmpty())
                        movedName << book.titulo << " - ";
                    movedName << chapterLabel (book, bookChapter, true);
                }
                else
                {
                    notice = tr ("El libro ha cambiado desde que se guardó el proyecto y ya no tiene este capítulo: queda como capítulo suelto.");
                }
            }
        }
        else
        {
            book = {};
            notice = tr ("No se encuentra el libro del proyecto (") + bookPath
                   + tr ("): el capítulo queda como capítulo suelto.");
        }
    }

    const SessionStateGuard lock (procesador.projectStateLock());
    ++generacion;

    texto = savedText;
    nombre = movedName.isNotEmpty() ? movedName : state.getProperty ("nombre", juce::String()).toString();
    aviso = runNotice;
    if (notice.isNotEmpty())
        aviso << (aviso.isEmpty() ? "" : "\n") << notice;
    analisisDeCapitulos.clear();
    analisisEnCarpeta.clear();
    const double savedPpm = state.getProperty ("ppm", 230.0);
    ppm = std::isfinite (savedPpm) ? juce::jlimit (60.0, 600.0, savedPpm) : 230.0;
    via = juce::jlimit (0, 5, static_cast<int> (state.getProperty ("via", 5)));
    modelo = utf8Of (state.getProperty ("modelo", juce::String()));
    // "url" is the address of the saved route (older projects have no other).
    url = utf8Of (state.getProperty ("url", juce::String()));
    urlConfirmada = false;
    urlsOtrasVias.clear();
    for (int32_t route = 0; route < 4; ++route)
    {
        const auto other = utf8Of (state.getProperty (juce::Identifier ("url_" + juce::String (route)), juce::String()));
        if (route != via && ! other.empty())
            urlsOtrasVias[route] = { other, false };
    }
    recortar = snappedParagraphCut (static_cast<int> (state.getProperty ("recortar", 0)));
    receta = utf8Of (state.getProperty ("receta", juce::String()));
    tonica = juce::jlimit (-1, 11, static_cast<int> (state.getProperty ("tonica", -1)));
    temasPersonaje = static_cast<bool> (state.getProperty ("temasPersonaje", true));

    nombresLibro.clear();
    juce::StringArray lines;
    lines.addLines (state.getProperty ("nombresLibro", juce::String()).toString());
    for (const auto& line : lines)
    {
        const auto name = trimText (line.toStdString());
        if (! name.empty())
            nombresLibro.push_back (name);
    }

    libroAbierto = std::move (book);
    libro = bookFile;
    libroCapitulo = bookChapter;

    splitParagraphs();

    analisis = Analisis();
    if (state.hasProperty ("analisis"))
        analisis = parseAnalysisReply (utf8Of (state.getProperty ("analisis")),
                                       static_cast<int32_t> (capitulo.parrafos.size()));

    hayPlan = false;
    plan = ChapterPlan();
    motivosEscena.clear();
    acordesEscena.clear();
    if (static_cast<bool> (state.getProperty ("hayPlan", false)) && analisis.ok)
    {
        plan = structureFromAnalysis (capitulo, analisis, planOptions());
        hayPlan = ! plan.form.sections.empty();
    }
    // A state saved before the token names no music: its chapter's word is
    // taken, as it always was.
    musicaInstalada.clear();
    if (hayPlan)
        musicaInstalada = state.hasProperty ("musica") ? utf8Of (state.getProperty ("musica")) : musicToken();
}

} // namespace corvel
