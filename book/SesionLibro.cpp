#include "book/SesionLibro.h"

#include "book/AiService.h"
#include "book/ChapterSegments.h"
#include "book/CharacterRanking.h"
#include "book/LexiconAnalysis.h"
#include "book/SavedAnalysis.h"
#include "book/TextDigest.h"
#include "book/SessionRules.h"
#include "book/TextHelpers.h"
#include "book/SessionStateGuard.h"

#include <cmath>

namespace corvel
{
namespace
{
    juce::String decimal (int64_t value)
    {
        return juce::String (value);
    }
}

SesionLibro::SesionLibro (SessionHost& owner) : procesador (owner)
{
    procesador.setGenerationHook ([this] (int32_t seed) { return chapterRegenerationHook (seed); });
}

SesionLibro::~SesionLibro()
{
    procesador.setGenerationHook (nullptr);
    hiloAnalisis.stop();
    joinModelListThread();
    vivo.reset();
}

//==============================================================================
// Chapter and reading.

void SesionLibro::setChapter (const std::string& text, const juce::String& name)
{
    hiloAnalisis.stop();
    const SessionStateGuard lock (procesador.projectStateLock());
    ++generacion;
    texto = text;
    replaceNulBytes (texto);
    nombre = name;
    analisisEnCarpeta.clear();
    splitParagraphs();
    analisis = Analisis();
    hayPlan = false;
}

void SesionLibro::setWordsPerMinute (double wordsPerMinute)
{
    if (std::isnan (wordsPerMinute))
        return;
    const SessionStateGuard lock (procesador.projectStateLock());
    ppm = juce::jlimit (60.0, 600.0, wordsPerMinute);
    splitParagraphs();
    hayPlan = false;
}

void SesionLibro::splitParagraphs()
{
    ReadingPace pace;
    pace.ppm = ppm;
    pace.pausa_parrafo = 0.4;
    pace.pausa_separador = 2.0;
    capitulo = splitIntoParagraphs (texto, pace);
}

void SesionLibro::selectBookChapter (int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t> (libroAbierto.capitulos.size()))
        return;

    juce::String name;
    if (libroAbierto.titulo.isNotEmpty())
        name << libroAbierto.titulo << " - ";
    name << chapterLabel (libroAbierto, index, true);

    keepChapterAnalysis();
    {
        const SessionStateGuard lock (procesador.projectStateLock());
        libroCapitulo = index;
    }
    setChapter (libroAbierto.capitulos[static_cast<size_t> (index)].texto, name);

    // The analysis the user left this chapter with (edits not yet exported
    // included) wins over the one saved in its folder.
    if (const auto kept = analisisDeCapitulos.find (chapterDigest (texto)); kept != analisisDeCapitulos.end())
    {
        const SessionStateGuard lock (procesador.projectStateLock());
        analisis = kept->second;
        hayPlan = false;
        return;
    }
    loadSavedAnalysis();
}

void SesionLibro::keepChapterAnalysis()
{
    // Only a chapter of the open book: a book just replaced takes nothing of the last one.
    if (libroCapitulo < 0 || libroCapitulo >= static_cast<int32_t> (libroAbierto.capitulos.size())
        || libroAbierto.capitulos[static_cast<size_t> (libroCapitulo)].texto != texto
        || ! analisis.ok || analisis.escenas.empty())
        return;
    // An analysis just read from or written to its folder needs no keeping:
    // the folder's file (which may have been changed since) is read on the
    // way back.
    const auto digest = chapterDigest (texto);
    if (textDigest (writeAnalysisJson (analisis)) == analisisEnCarpeta)
    {
        analisisDeCapitulos.erase (digest);
        return;
    }
    analisisDeCapitulos[digest] = analisis;
}

bool SesionLibro::hasKeptAnalysis (int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t> (libroAbierto.capitulos.size()))
        return false;
    auto chapterText = libroAbierto.capitulos[static_cast<size_t> (index)].texto;
    replaceNulBytes (chapterText); // as setChapter keeps it
    // The current chapter's analysis is kept on the way out unless it is the
    // one in its folder, which the file check already counts.
    if (index == libroCapitulo && chapterText == texto && analisis.ok && ! analisis.escenas.empty()
        && textDigest (writeAnalysisJson (analisis)) != analisisEnCarpeta)
        return true;
    const auto kept = analisisDeCapitulos.find (chapterDigest (chapterText));
    return kept != analisisDeCapitulos.end() && kept->second.ok && ! kept->second.escenas.empty();
}

//==============================================================================
// Analysis.

void SesionLibro::analyseChapter (AnalysisDone done)
{
    if (capitulo.parrafos.empty())
    {
        if (done)
            done (tr ("Primero abre un capítulo."));
        return;
    }

    if (via == 5)
    {
        // The user's newer choice wins: a service analysis still running
        // would replace this one when its answer arrived.
        if (! libroEnMarcha)
        {
            hiloAnalisis.stop();
            analisisEnCurso = nullptr; // this analysis answers instead
        }
        const auto result = analyseWithoutAi (capitulo);
        const SessionStateGuard lock (procesador.projectStateLock());
        analisis = result;
        hayPlan = false;
        if (done)
            done (result.ok ? juce::String() : juce::String::fromUTF8 (result.error.c_str()));
        return;
    }

    if (via == 4)
    {
        if (done)
            done (tr ("Con el chat externo: copia el prompt, pégalo en el chat y pega aquí la respuesta."));
        return;
    }

    const int32_t startedAt = generacion;
    const std::weak_ptr<int32_t> token = vivo;
    ia::AnalisisCallback callback = [this, token, done, startedAt] (const Analisis& result, const std::string& error)
    {
        if (token.expired())
            return;
        onAnalysisFinished (result, error, startedAt, done);
    };
    analisisEnCurso = done;
    generacionEnCurso = startedAt;
    hiloAnalisis.start (aiSettings(), capitulo, promptOptions(), std::move (callback));
}

void SesionLibro::onAnalysisFinished (const Analisis& result, const std::string& error, int32_t startedAt,
                                      const AnalysisDone& done)
{
    if (vivo == nullptr)
        return;
    analisisEnCurso = nullptr;

    auto message = juce::String::fromUTF8 (error.c_str());
    if (generacion != startedAt)
    {
        message = tr ("El capítulo ha cambiado durante el análisis: vuelve a analizarlo.");
    }
    else if (error.empty() && result.ok)
    {
        const SessionStateGuard lock (procesador.projectStateLock());
        analisis = result;
        hayPlan = false;
        refreshKnownNames();
    }

    if (done)
        done (message);
    if (refrescoVista)
        refrescoVista();
}

void SesionLibro::cancelAnalysis()
{
    hiloAnalisis.stop();
    // A result posted before the stop belongs to an analysis the user gave up.
    const SessionStateGuard lock (procesador.projectStateLock());
    ++generacion;
}

bool SesionLibro::applyPastedReply (const std::string& reply, std::string& error)
{
    if (capitulo.parrafos.empty())
    {
        error = translate ("Primero abre un capítulo.");
        return false;
    }

    // What a route would refuse from a service is refused from the clipboard
    // too: the project could not keep it.
    static_assert (ia::maxReplyBytes == juce::int64 { 8 } << 20, "the message names 8 MB");
    if (static_cast<juce::int64> (reply.size()) > ia::maxReplyBytes)
    {
        error = translate ("La respuesta pegada es demasiado grande: el programa lee respuestas de hasta 8 MB, como las de los servicios. Copia solo la respuesta del chat.");
        return false;
    }

    auto parsed = parseAnalysisReply (reply, static_cast<int32_t> (capitulo.parrafos.size()));
    if (! parsed.ok)
    {
        error = parsed.error;
        return false;
    }
    storeAnswer (std::move (parsed));
    return true;
}

void SesionLibro::storeAnswer (Analisis parsed)
{
    // The user's answer wins over one a service may still deliver.
    hiloAnalisis.stop();
    const SessionStateGuard lock (procesador.projectStateLock());
    ++generacion;
    analisis = std::move (parsed);
    hayPlan = false;
    refreshKnownNames();
}

bool SesionLibro::loadSavedAnalysis()
{
    if (capitulo.parrafos.empty())
        return false;

    const auto folder = chapterFolder();
    if (folder == juce::File())
        return false;
    const auto file = folder.getChildFile ("analisis.json");
    auto read = readSavedAnalysis (file, static_cast<int32_t> (capitulo.parrafos.size()));
    if (read.fit == SavedAnalysisFit::unreadable || read.fit == SavedAnalysisFit::unfitting)
    {
        // The user learns why the chapter opens without its analysis, and
        // that the file stays; a run tells it in its summary instead.
        if (! libroEnMarcha)
            aviso << (aviso.isEmpty() ? "" : "\n")
                  << tr (read.fit == SavedAnalysisFit::unreadable ? "El análisis guardado de este capítulo no se puede leer: "
                                                                  : "El análisis guardado de este capítulo no encaja con su texto: ")
                  << file.getFullPathName() << tr (". Antes de escribir uno nuevo se guardará aparte, tal cual.");
        return false;
    }
    if (read.fit != SavedAnalysisFit::fits)
        return false;

    // Stored as a pasted answer is, without reading the file a second time.
    storeAnswer (std::move (read.analysis));
    analisisEnCarpeta = textDigest (writeAnalysisJson (analisis));
    return true;
}

void SesionLibro::scenesEdited()
{
    // The user's edit wins over an answer still on its way.
    AnalysisDone stopped;
    if (! libroEnMarcha)
    {
        hiloAnalisis.stop();
        // Whoever started it (the chapter view's "Analizando con…") learns it
        // ended; an analysis of an earlier chapter or project is long gone.
        if (generacionEnCurso == generacion)
            stopped = std::move (analisisEnCurso);
        analisisEnCurso = nullptr;
    }
    {
        const SessionStateGuard lock (procesador.projectStateLock());
        hayPlan = false;
        refreshKnownNames();
    }
    if (stopped)
        stopped (tr ("Análisis detenido: has editado las escenas y tus cambios se quedan."));
}

void SesionLibro::refreshKnownNames()
{
    const SessionStateGuard lock (procesador.projectStateLock());
    nombresLibro = mergeKnownNames (nombresLibro, rankCharacters (analisis.escenas));
}

std::string SesionLibro::buildPrompt() const
{
    return buildAnalysisPrompt (capitulo, promptOptions());
}

PromptOptions SesionLibro::promptOptions() const
{
    PromptOptions options;
    options.recorte = recortar;
    options.tramo = 0;
    options.tramos = 0;
    options.resumen_previo.clear();
    options.nombres = nombresLibro;
    return options;
}

PlanOptions SesionLibro::planOptions() const
{
    PlanOptions options;
    options.tonic = tonica;
    options.recipe = receta;
    options.themes = temasPersonaje;
    options.maxCharacterThemes = 4;
    options.maxPlaceThemes = 2;
    return options;
}

//==============================================================================
// Play position.

int32_t SesionLibro::paragraphAtPlayPosition (double position)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    // Only music of this chapter and analysis maps onto its paragraphs.
    if (! hayPlan || ! (position >= 0.0) || ! musicaDelCapitulo())
        return -1;

    const auto clock = procesador.readingClock();
    const double melodyTicks = clock.melodyTicksPerQuarter < 2 ? 1.0 : static_cast<double> (clock.melodyTicksPerQuarter);
    const double tick = position * static_cast<double> (clock.timeline.ppq) / melodyTicks;
    return capitulo.paragraphAtMusicTime (analisis.escenas, clock.timeline, tick);
}

int32_t SesionLibro::sceneOfParagraph (int32_t paragraph)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    for (size_t i = 0; i < analisis.escenas.size(); ++i)
        if (analisis.escenas[i].desde <= paragraph && paragraph <= analisis.escenas[i].hasta)
            return static_cast<int32_t> (i);
    return -1;
}

juce::String SesionLibro::readingTextAt (double position)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    const int32_t paragraph = paragraphAtPlayPosition (position);
    if (paragraph < 0 || paragraph >= static_cast<int32_t> (capitulo.parrafos.size()))
        return {};

    const int32_t scene = sceneOfParagraph (paragraph);
    return juce::String::fromUTF8 ("¶ ") + decimal (paragraph + 1) + "/" + decimal (static_cast<int64_t> (capitulo.parrafos.size()))
         + tr (" · escena ") + decimal (scene + 1) + juce::String::fromUTF8 (" — ")
         + juce::String::fromUTF8 (capitulo.parrafos[static_cast<size_t> (paragraph)].texto.c_str());
}

} // namespace corvel
