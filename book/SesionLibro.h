#pragma once

#include "book/AnalysisPrompt.h"
#include "book/Analisis.h"
#include "book/ApiKeyStore.h"
#include "book/BackgroundAnalysis.h"
#include "book/BookRunDriver.h"
#include "book/ChapterPlan.h"
#include "book/ChapterText.h"
#include "book/Libro.h"
#include "book/SessionHost.h"
#include "engine/GenerationReport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvel
{

/** The book workflow's one stateful object, owned by the processor, which
    creates it last and destroys it first: the open book, the current chapter
    with its paragraphs and analysis, the AI service settings, the plan of the
    composed chapter music, the whole-book run, the analysis thread and the
    model-list worker. Every operation runs on the message thread.

    Fields that the project writer reads (which the host may call from
    another thread) are written under the processor's state lock: the
    chapter, the analysis, the plan, the book and the settings. The settings
    are public for reading; views change them through the setters below,
    which take that lock. Not copyable. */
class SesionLibro
{
public:
    /** The analysis is done: empty on success, else the message to show. */
    using AnalysisDone = std::function<void (const juce::String& message)>;
    /** The route's model identifiers and an error text (empty on success). */
    using ModelListCallback = std::function<void (const juce::StringArray& models, const juce::String& error)>;

    /** Installs the generation hook in the owner, replacing any it held. */
    explicit SesionLibro (SessionHost& owner);
    /** Clears the hook, stops the analysis thread, joins the model-list worker
        and releases the liveness token, so late deliveries do nothing. */
    ~SesionLibro();

    //==========================================================================
    // Chapter and reading.

    /** Replaces the current chapter (UTF-8 text, name shown to the user): the
        running analysis is abandoned, the analysis emptied, the music marked
        stale. The book fields stay as they are. */
    void setChapter (const std::string& text, const juce::String& name);
    /** Reading speed in words per minute, clamped to 60..600; re-splits the
        paragraphs and marks the music stale. */
    void setWordsPerMinute (double wordsPerMinute);
    /** capitulo := texto split at ppm. Callers hold the state lock. */
    void splitParagraphs();
    /** Opens an EPUB book, a .docx or a text file; false with a message for
        the user when it cannot. */
    bool openBookFile (const juce::File& file, juce::String& error);
    /** Makes a chapter of the open book current and loads its saved analysis
        when it fits; an index outside the book does nothing. */
    void selectBookChapter (int32_t index);

    //==========================================================================
    // Analysis.

    /** Analyses the chapter by the route in via: at once without AI (done is
        called before this returns), an instruction for the external chat, or
        a service request on the analysis thread. done may be empty. */
    void analyseChapter (AnalysisDone done);
    /** Stops the analysis thread; a result still in flight is dropped. */
    void cancelAnalysis();
    /** Stores the answer of an external chat; false with the parser's message
        (or "Primero abre un capítulo.") and the analysis unchanged otherwise. */
    bool applyPastedReply (const std::string& reply, std::string& error);
    /** Loads the chapter folder's "analisis.json" when it fits the chapter
        exactly (every paragraph covered, no repair needed). */
    bool loadSavedAnalysis();
    /** The scene editor changed analisis: the music is stale, names
        refreshed. A service analysis still on its way is stopped (the edit
        wins), and its done callback told so. */
    void scenesEdited();
    /** nombresLibro := the known names, then the analysis's ranked names not yet known. */
    void refreshKnownNames();
    /** The whole-chapter analysis prompt (external chat, "prompt.txt"). */
    std::string buildPrompt() const;
    /** recorte = recortar, one segment, no summary, the known names. */
    PromptOptions promptOptions() const;

    /** [analysis thread result, posted to the message thread] Stores a
        result that belongs to the chapter of generation startedAt. */
    void onAnalysisFinished (const Analisis& result, const std::string& error, int32_t startedAt,
                             const AnalysisDone& done);

    //==========================================================================
    // Chapter music.

    /** Builds the plan and the score from the analysis and installs them in
        the processor as the current generation; a failure leaves the project
        as it was. */
    bool composeChapterMusic (int32_t seed, std::string& error);
    /** The chapter view's generate action: undo step "música del capítulo",
        the A/B stash, then a composition with a time seed. Without an analysis
        to compose from, or when the composition would give no notes, nothing
        of the project changes. */
    bool generateChapterMusic (std::string& error);
    /** The processor's generation hook: -1 without chapter music to
        recompose, else 1 when the recomposition with seed succeeded, 0 when
        it failed. */
    int32_t chapterRegenerationHook (int32_t seed);
    /** True when the hook would take a generation now (a chapter with scenes
        and its music plan, and the processor's generations still held by
        that music: no melody or structure of the user's since), false when
        it would answer -1. */
    bool recomposesGenerations() const;
    /** True when the music the processor holds now is the one composed from
        this chapter and its analysis: hayPlan, and the processor's token of
        its installed chapter music is the one this session installed (undo
        and A/B may have brought back another chapter's, or none). */
    bool musicaDelCapitulo();
    /** The token of the chapter music a restored state says is installed:
        the processor takes it for a document that did not save its own. */
    std::string restoredMusicToken() const { return musicaInstalada; }

    //==========================================================================
    // Play position (player ticks).

    /** The paragraph being read at the built-in player's position, or -1. */
    int32_t paragraphAtPlayPosition (double position);
    /** The first scene holding the paragraph, or -1. */
    int32_t sceneOfParagraph (int32_t paragraph);
    /** "¶ 3/12 · escena 2 — text…" for the paragraph at position, or empty. */
    juce::String readingTextAt (double position);

    //==========================================================================
    // AI service.

    /** The settings of one request of the route in via. A restored address
        is used for a route that sends a key only once the user confirmed it
        (urlConfirmada); otherwise the route's default address is used. */
    ia::ServiceSettings aiSettings() const;
    /** Fetches the route's model list on a worker thread; the callback runs on
        the message thread while the session lives. A worker that cannot be
        started reports it through the callback. */
    void requestModelList (ModelListCallback callback);
    /** Cancels and joins a running model-list worker. */
    void joinModelListThread();

    //==========================================================================
    // Settings, written under the state lock.

    void setVia (int32_t route);                  ///< clamped to 0..5
    void setModelo (const std::string& model);
    /** The user's own address for the route: confirmed as the user's choice. */
    void setUrl (const std::string& address);
    /** The user accepts the address restored from a project for keyed routes. */
    void confirmUrl();
    /** Whether url may be used only once the user confirms it: a route that
        sends a key, or plain http to the local network. */
    bool addressNeedsConfirmation() const;
    void setRecortar (int32_t cut);               ///< 600 and 300 stay, anything else is 0
    void setReceta (const std::string& recipe);
    void setTonica (int32_t tonic);               ///< clamped to -1..11
    void setTemasPersonaje (bool themes);

    //==========================================================================
    // Persistence.

    /** The session as a "Capitulo" element; no properties without a chapter text. */
    juce::ValueTree writeState() const;
    /** Replaces the session from a "Capitulo" element; an invalid tree, or one
        without "texto", leaves the session as it is. An analysis in flight is
        abandoned. */
    void readState (const juce::ValueTree& capitulo);

    //==========================================================================
    // Whole-book run.

    /** Chapters that a run would analyse and the paid requests it would make. */
    void planBookRun (bool reuseSaved, int32_t& chaptersToAnalyse, int32_t& requests);
    bool startBookRun (bool withAudio, bool reuseSaved, juce::String& error);
    /** At most one step; the progress or final text, empty without a run. */
    juce::String advanceBookRun();
    void stopBookRun();
    /** "Libro, capítulo 2 de 12: " */
    juce::String bookRunProgressLabel (int32_t chapterIndex, int32_t chapterCount) const;
    /** The text of the run's latest step, whoever took it: the session keeps
        the run moving while no chapter view is open to step it. */
    juce::String lastBookRunText() const { return ultimoTextoLibro; }

    //==========================================================================
    // Folders and export.

    /** The open book's folder in the output folder (not created). */
    juce::File bookFolder() const;
    /** The current chapter's folder (not created). */
    juce::File chapterFolder() const;
    bool exportChapter (bool withAudio, juce::String& message);
    /** The book's "personajes.txt", or no file when there was nothing to write. */
    juce::File writeCharacterFile();

    /** Shared with callbacks posted to the message thread: expired once the session is gone. */
    std::weak_ptr<int32_t> livenessToken() const { return vivo; }

    //==========================================================================
    // Fields, in the order of the session's record.

    std::string texto;                 ///< the chapter text as read or pasted
    juce::String nombre;               ///< the chapter name shown to the user
    double ppm = 230.0;                ///< reading speed, words per minute, 60..600
    TextoCapitulo capitulo;            ///< texto split into paragraphs at ppm
    Analisis analisis;                 ///< the chapter's analysis into scenes
    int32_t via = 5;                   ///< analysis route (ia::Via): 0..3 services, 4 external chat, 5 no AI
    std::string modelo;                ///< model for the route; empty: its default
    std::string url;                   ///< base address for the route; empty: its default
    int32_t recortar = 0;              ///< paragraph cut in prompts: 0 whole, 600 or 300 characters
    std::string receta;                ///< recipe for every scene; empty: each scene's own
    int32_t tonica = -1;               ///< tonic pitch class 0..11; -1: the composer's choice
    ChapterPlan plan;                  ///< structure of the composed chapter music
    std::vector<std::vector<int32_t>> motivosEscena;  ///< per scene, the motif kinds of the last composition
    std::vector<SectionHarmony> acordesEscena;        ///< per section, the chords of the last composition
    bool hayPlan = false;              ///< chapter music composed from the current analysis is in place
    Libro libroAbierto;                ///< the open book; empty for a loose chapter
    std::vector<std::string> nombresLibro; ///< known characters and places ("@" + place) of the book
    bool temasPersonaje = true;        ///< one theme per character
    juce::File libro;                  ///< the open book's file; none for a loose chapter
    int32_t libroCapitulo = -1;        ///< current chapter in libroAbierto; -1: loose chapter
    std::function<void()> refrescoVista; ///< the chapter view's refresh after an analysis result
    SessionHost& procesador;           ///< the owner, not owned
    ia::AnalisisEnSegundoPlano hiloAnalisis;
    std::thread hiloModelos;           ///< the model-list worker; joinable until joined
    ia::CancelToken cancelModelos;
    ia::ApiKeyStore claves;
    std::shared_ptr<int32_t> vivo = std::make_shared<int32_t> (0); ///< liveness token; only weak references leave
    int32_t generacion = 0;            ///< grows whenever the chapter changes

    // Whole-book run.
    bool libroEnMarcha = false;
    bool esperandoAnalisis = false;
    bool conAudio = true;
    bool reutilizarAnalisis = true;
    bool capituloFallido = false;
    int32_t capituloActual = 0;
    int32_t paso = 0;
    int32_t capitulosHechos = 0;
    int32_t analisisRecuperados = 0;
    int32_t composiciones = 0;
    juce::StringArray fallos;
    juce::StringArray sinAudio;        ///< chapters of the run exported without audio (no sound bank)
    juce::StringArray apartados;       ///< chapters of the run whose saved analysis was kept aside, each with its copy

    /** The user accepted url for routes that send a key; false after a restore. */
    bool urlConfirmada = false;
    /** The addresses of the other network routes, each with whether the user
        confirmed it: a key goes only to the address given for its own route.
        setVia swaps the route's entry with url and urlConfirmada. */
    std::map<int32_t, std::pair<std::string, bool>> urlsOtrasVias;

    /** The token of the chapter music this session installed last (or that
        a restored state names); empty for none. */
    std::string musicaInstalada;
    /** What the user must know about the last restore or open (the book
        changed, moved); empty for nothing. The chapter view shows it once. */
    juce::String aviso;
    /** Per chapter of the open book (by the fingerprint of its text), the
        analysis the user had when leaving it, edited scenes included:
        choosing the chapter again brings it back. Emptied when another book
        or file opens. */
    std::map<std::string, Analisis> analisisDeCapitulos;
    /** The fingerprint of the analysis as last read from or written to the
        chapter's folder; empty when the folder does not hold this one. */
    std::string analisisEnCarpeta;
    /** The copy the last export made of a saved analysis the chapter did
        not take (unreadable, or read only in part) before writing over it;
        none when it made none. */
    juce::File analisisApartado;

    /** The fingerprint of the chapter text (the current one unless given). */
    static std::string chapterDigest (const std::string& text);

private:
    /** The plan builder's options: tonica, receta, temasPersonaje, at most 4
        character themes and 2 place themes. */
    PlanOptions planOptions() const;
    /** The token of music composed now from this chapter, its reading speed,
        its analysis and the settings the plan reads. */
    std::string musicToken() const;
    /** The done callback of the service analysis on its way, and the
        generation it started in: an edit that stops it tells it so. */
    AnalysisDone analisisEnCurso;
    int32_t generacionEnCurso = -1;
    /** Keeps the current book chapter's analysis for a later return to it. */
    void keepChapterAnalysis();
    /** True when choosing that chapter of the open book brings back an
        analysis held in memory (the current one, or one kept on leaving the
        chapter, edits not yet exported included) that a run would reuse. */
    bool hasKeptAnalysis (int32_t index) const;
    /** Makes an answer read for this chapter its analysis: the analysis
        thread stops, the generation advances, the music is stale. */
    void storeAnswer (Analisis parsed);
    /** The first folder named name, "name (2)", "name (3)"... inside parent
        that is free or that isOurs (the folder, the fingerprint its marker
        holds, empty without one) takes. */
    static juce::File firstFolderFor (const juce::File& parent, const juce::String& name,
                                      const std::function<bool (const juce::File&, const std::string&)>& isOurs);
    /** The folder of a chapter text: see firstFolderFor; a folder is this
        text's when its marker names the text, or when its files were made
        for this text or an earlier version of it (same name in the same
        parent: the same chapter of the same book, revised). */
    static juce::File folderForText (const juce::File& parent, const juce::String& name, const std::string& text);
    /** The name the current chapter's folder is made from: the untranslated
        chapter label, or a loose chapter's title or name. */
    juce::String chapterFolderName() const;

    // Whole-book run and folders (one step; the failure of the current
    // chapter; a chapter's folder by index; the character file, or why it
    // could not be written: "<path>: <reason>").
    juce::String stepBookRun();
    juce::String takeOneBookRunStep();
    void recordChapterFailure (const juce::String& message);
    juce::File bookChapterFolder (int32_t index) const;
    /** Before an export writes the chapter's "analisis.json": a file there
        that the chapter does not take is copied aside (analisisApartado,
        and the notice for the window outside a run). False, with the
        reason in message, when no copy can be made: nothing may be
        written over it then. */
    bool keepUnreadSavedAnalysis (const juce::File& saved, juce::String& message);
    juce::File writeCharacterFileChecked (juce::String& failure);

    /** A composition computed outside the state lock, ready to install. */
    struct PreparedMusic;
    /** Plans and composes the chapter with seed; false with the message when
        there is nothing to install. Changes nothing. */
    bool prepareChapterMusic (int32_t seed, PreparedMusic& prepared, std::string& error);
    /** Installs a prepared composition, under the state lock, as one step. */
    void installChapterMusic (PreparedMusic& prepared);

    static void modelListWorker (ia::ServiceSettings settings, std::weak_ptr<int32_t> token,
                                 ModelListCallback callback, ia::CancelToken& cancel);

    // The run works through the book it started with: opening another file
    // meanwhile changes nothing of the run.
    Libro libroDeLaRun;
    juce::File archivoDeLaRun;
    int32_t generacionDeLaRun = -1;   ///< generacion right after the run selected its chapter
    juce::File renderDeLaRun;         ///< the "musica.wav" being rendered
    juce::String ultimoTextoLibro;
    BookRunDriver runDriver { [this] { stepBookRun(); } }; ///< last: stopped before anything it steps goes

    JUCE_DECLARE_NON_COPYABLE (SesionLibro)
};

/** The plain-text description of the session's composed chapter music: the
    report of a chapter composition. Reads the session only. */
juce::String describeChapterMusic (const SesionLibro& session);

} // namespace corvel
