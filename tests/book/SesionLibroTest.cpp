/*
 * Exercises SesionLibro against a host that records what it is asked to do, checking both the
 * session's public fields and the host's counters after each call. The areas covered are
 * reading-speed clamping, the restore rules for chapter index and paragraph cut, when a saved
 * analysis fits, the analysis routes, and saving and restoring state through a "Capitulo"
 * ValueTree. Further tests cover reading text that follows the player, music generation, and
 * choosing a chapter from an open book. The counter `generacion` ties asynchronous results to a
 * chapter. Loading a chapter, pasting a reply or cancelling all move it on, and onAnalysisFinished
 * drops a result whose starting generation no longer matches.
 */
#include "SessionTestHost.h"

#include "book/SessionRules.h"
#include "../TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvel;
using testing_support::SessionTestHost;
using testing_support::twoSceneChapter;

namespace
{
    // Expected strings with accented characters go through fromUTF8, because a juce::String built
    // from a plain char pointer does not read the bytes as UTF-8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A session holding the two-scene chapter analysed without AI. */
    struct AnalysedChapter : ::testing::Test
    {
        // Each fixture test starts from the no-AI analysis of twoSceneChapter. The ASSERTs stop
        // the test if the "* * *" break did not yield exactly two scenes.
        void SetUp() override
        {
            session.setChapter (twoSceneChapter(), "Capitulo");
            session.analyseChapter ({});
            ASSERT_TRUE (session.analisis.ok);
            ASSERT_EQ (session.analisis.escenas.size(), 2u);
        }

        SessionTestHost host;
        // Members are built in declaration order and destroyed in reverse, so the host exists
        // before the session that takes it by reference and outlives it.
        SesionLibro session { host };
    };
}

TEST (BookSession, ReadingSpeedIsClampedAndMakesTheMusicStale)
{
    SessionTestHost host;
    SesionLibro session (host);
    session.setChapter (twoSceneChapter(), "c");
    // The speed is kept within 60 to 600 words per minute: asking for 1000 keeps 600, asking for
    // 10 keeps 60, and 180 is kept unchanged.
    const struct { double asked, kept; } cases[] = { { 1000.0, 600.0 }, { 10.0, 60.0 }, { 180.0, 180.0 } };
    for (const auto& c : cases)
    {
        // hayPlan is reset before every call, so each case proves that this particular call, even
        // a clamped one, marks the music stale.
        session.hayPlan = true;
        const double before = session.capitulo.segundos;
        session.setWordsPerMinute (c.asked);
        EXPECT_EQ (session.ppm, c.kept);
        EXPECT_FALSE (session.hayPlan) << c.asked;
        EXPECT_NE (session.capitulo.segundos, before) << c.asked; // paragraphs re-timed
    }
}

TEST (BookSession, RestoreRulesForChapterIndexCutAndSavedAnalysis)
{
    // A saved index beyond the book is clamped to the last chapter (99 of 12 gives 11), and any
    // negative index means no chapter (-1).
    const struct { int32_t saved, count, index; } chapters[] = { { 99, 12, 11 }, { -5, 12, -1 }, { -1, 12, -1 }, { 3, 12, 3 }, { 0, 12, 0 } };
    for (const auto& c : chapters)
        EXPECT_EQ (restoredChapterIndex (c.saved, c.count), c.index) << c.saved;

    // Cuts snap to 0, 300 or 600: 1 gives 0, 200 gives 300 and 450 gives 600. Values below 0 give
    // 0, and values above 600 give 600.
    const struct { int32_t saved, cut; } cuts[] = { { 0, 0 }, { -7, 0 }, { 1, 0 }, { 300, 300 }, { 600, 600 }, { 450, 600 }, { 5000, 600 }, { 200, 300 } };
    for (const auto& c : cuts)
        EXPECT_EQ (snappedParagraphCut (c.saved), c.cut) << c.saved;
}

TEST (BookSession, SavedAnalysisIsTakenOnlyWhenItFitsTheChapter)
{
    // Builds one scene object of the reply format, with the given bounds and a fixed emotion.
    const auto scene = [] (int from, int to)
    { return "{\"desde\":" + std::to_string (from) + ",\"hasta\":" + std::to_string (to) + ",\"emocion\":\"calma\"}"; };
    // For a five-paragraph chapter, a reply fits only when its scenes run on without gaps and
    // reach the last paragraph. An empty scene list and text that is not JSON never fit.
    const struct { std::string json; bool fits; } cases[] = {
        { "{\"escenas\":[" + scene (1, 2) + "," + scene (3, 5) + "]}", true },
        { "{\"escenas\":[" + scene (1, 2) + "," + scene (3, 4) + "]}", false },   // ends before the last paragraph
        { "{\"escenas\":[" + scene (1, 2) + "," + scene (4, 5) + "]}", false },   // a gap, repaired with a warning
        { "{\"escenas\":[]}", false },
        { "no es json", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (savedAnalysisFits (parseAnalysisReply (c.json, 5), 5), c.fits) << c.json;
}

TEST_F (AnalysedChapter, LexiconRouteStoresAtOnceAndLeavesTheKnownNames)
{
    // The book already knows "Marta". After the lexicon route, the list still holds only her: Ana
    // and Luis from the chapter are not added by this route.
    session.nombresLibro = { "Marta" };
    // A sentinel value, so the empty string seen afterwards proves that the callback ran and
    // cleared it.
    juce::String message = "sin llamar";
    session.hayPlan = true;
    session.analyseChapter ([&] (const juce::String& m) { message = m; });
    EXPECT_EQ (message, "");
    EXPECT_TRUE (session.analisis.ok);
    EXPECT_FALSE (session.hayPlan);
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Marta" });
}

TEST_F (AnalysedChapter, ExternalChatRouteOnlyGivesTheInstruction)
{
    // Route 4 is the external chat. The call only reports the instruction and leaves both the
    // analysis and the plan flag as they were.
    session.setVia (4);
    const auto before = writeAnalysisJson (session.analisis);
    session.hayPlan = true;
    juce::String message;
    session.analyseChapter ([&] (const juce::String& m) { message = m; });
    EXPECT_EQ (message, utf8 ("Con el chat externo: copia el prompt, pégalo en el chat y pega aquí la respuesta."));
    EXPECT_EQ (writeAnalysisJson (session.analisis), before);
    EXPECT_TRUE (session.hayPlan);
}

TEST (BookSession, AnalysingOrPastingWithoutAChapterAsksForOne)
{
    SessionTestHost host;
    SesionLibro session (host);
    juce::String message;
    session.analyseChapter ([&] (const juce::String& m) { message = m; });
    EXPECT_EQ (message, utf8 ("Primero abre un capítulo."));
    std::string error;
    // Pasting without a chapter fails with the same text as analysing, reported through the error
    // string rather than a callback.
    EXPECT_FALSE (session.applyPastedReply ("{\"escenas\":[]}", error));
    EXPECT_EQ (error, "Primero abre un capítulo.");
}

TEST_F (AnalysedChapter, AResultForAnEarlierChapterIsDroppedWithItsMessage)
{
    // Captured before loading another chapter, so this result is tagged with an out-of-date
    // generation.
    const int32_t startedAt = session.generacion;
    Analisis late = session.analisis;
    late.escenas.resize (1);
    // A single scene reaching paragraph 4 makes `late` distinguishable from the fixture's
    // two-scene analysis.
    late.escenas[0].hasta = 4;

    session.setChapter (twoSceneChapter(), "otro");
    int refreshes = 0;
    session.refrescoVista = [&] { ++refreshes; };
    juce::String message;
    session.onAnalysisFinished (late, "", startedAt, [&] (const juce::String& m) { message = m; });
    EXPECT_EQ (message, utf8 ("El capítulo ha cambiado durante el análisis: vuelve a analizarlo."));
    EXPECT_FALSE (session.analisis.ok);
    // The view is refreshed exactly once, even though the result is dropped.
    EXPECT_EQ (refreshes, 1);

    // Pasting an answer and cancelling also turn a result in flight stale.
    std::string error;
    const int32_t beforePaste = session.generacion;
    // Applying a pasted reply advances the generation. The empty result tagged `beforePaste` is
    // therefore ignored, and the pasted single scene survives.
    ASSERT_TRUE (session.applyPastedReply (writeAnalysisJson (late), error)) << error;
    session.onAnalysisFinished (Analisis(), "", beforePaste, {});
    EXPECT_EQ (session.analisis.escenas.size(), 1u);
    const int32_t beforeCancel = session.generacion;
    session.cancelAnalysis();
    EXPECT_NE (session.generacion, beforeCancel);

    // A result for the current chapter is stored and its names learned.
    Analisis fresh = late;
    fresh.escenas[0].personajes = { "Ana" };
    // Tagged with the current generation, so the result is stored and its characters are learned
    // into the book's names.
    session.onAnalysisFinished (fresh, "", session.generacion, {});
    EXPECT_EQ (session.analisis.escenas[0].personajes, std::vector<std::string> { "Ana" });
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" });
}

TEST_F (AnalysedChapter, APastedReplyTheParserRefusesLeavesTheAnalysis)
{
    const auto before = writeAnalysisJson (session.analisis);
    std::string error;
    EXPECT_FALSE (session.applyPastedReply ("sin ninguna respuesta", error));
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (writeAnalysisJson (session.analisis), before);
}

TEST_F (AnalysedChapter, StateRoundTripsThroughTheCapituloElement)
{
    session.setWordsPerMinute (180.0);
    session.setVia (3);
    session.setModelo ("modelo-x");
    session.setUrl ("http://127.0.0.1:1234/v1");
    session.setRecortar (300);
    session.setReceta ("tormenta");
    session.setTonica (7);
    session.setTemasPersonaje (false);
    session.nombresLibro = { "Ana", "@Puerto" };
    std::string error;
    ASSERT_TRUE (session.composeChapterMusic (11, error)) << error;

    // The plan flag set by composing with seed 11 is what makes "hayPlan" true in the saved tree.
    const auto saved = session.writeState();
    // A separate host, so any music installed while restoring would show up in otherHost.installs.
    SessionTestHost otherHost;
    SesionLibro restored (otherHost);
    restored.readState (saved);

    const struct { const char* property; juce::var value; } expected[] = {
        { "ppm", 180.0 }, { "via", 3 }, { "modelo", "modelo-x" }, { "url", "http://127.0.0.1:1234/v1" },
        { "recortar", 300 }, { "receta", "tormenta" }, { "tonica", 7 }, { "hayPlan", true },
        { "temasPersonaje", false }, { "nombresLibro", "Ana\n@Puerto" }, { "nombre", "Capitulo" },
    };
    for (const auto& e : expected)
        EXPECT_EQ (saved[e.property], e.value) << e.property;
    EXPECT_TRUE (restored.writeState().isEquivalentTo (saved));
    EXPECT_TRUE (restored.hayPlan);                       // the plan is rebuilt, the notes are the processor's
    EXPECT_EQ (restored.plan.form.sections.size(), 2u);
    // Restoring rebuilds the plan but installs nothing, and it leaves the URL unconfirmed even
    // though a URL was saved.
    EXPECT_EQ (otherHost.installs, 0);
    EXPECT_FALSE (restored.urlConfirmada);
    EXPECT_FALSE (saved.hasProperty ("libro"));
}

TEST (BookSession, RestoreClampsAndIgnoresAStateWithoutText)
{
    SessionTestHost host;
    SesionLibro session (host);
    session.setChapter ("Un párrafo.\n\n", "antes");
    const auto before = session.writeState();

    // A tree without "texto", and an invalid default tree, are ignored completely: even their
    // "ppm" and "nombre" values leave no trace.
    juce::ValueTree noText ("Capitulo");
    noText.setProperty ("nombre", "otro", nullptr);
    noText.setProperty ("ppm", 100, nullptr);
    session.readState (noText);
    session.readState ({});
    EXPECT_TRUE (session.writeState().isEquivalentTo (before));

    juce::ValueTree wild ("Capitulo");
    wild.setProperty ("texto", "Uno.\n\nDos.\n\n", nullptr);
    wild.setProperty ("ppm", 5000, nullptr);
    wild.setProperty ("via", 9, nullptr);
    wild.setProperty ("recortar", 250, nullptr);
    wild.setProperty ("tonica", -4, nullptr);
    // Names are trimmed and split on CR, LF or CRLF, and empty lines are dropped, which leaves
    // Ana, @Puerto and Luis.
    wild.setProperty ("nombresLibro", "  Ana \r\n\r\n@Puerto\rLuis\n", nullptr);
    wild.setProperty ("hayPlan", true, nullptr);                   // without an analysis: no plan
    wild.setProperty ("analisis", "roto", nullptr);
    session.readState (wild);
    // Out-of-range values are brought into range: ppm 5000 becomes 600, via 9 becomes 5, recortar
    // 250 snaps to 300 and tonica -4 becomes -1. "hayPlan" is refused because "roto" is not an
    // analysis.
    EXPECT_EQ (session.ppm, 600.0);
    EXPECT_EQ (session.via, 5);
    EXPECT_EQ (session.recortar, 300);
    EXPECT_EQ (session.tonica, -1);
    EXPECT_EQ (session.nombresLibro, (std::vector<std::string> { "Ana", "@Puerto", "Luis" }));
    EXPECT_FALSE (session.hayPlan);
    EXPECT_FALSE (session.analisis.ok);
    EXPECT_EQ (session.capitulo.parrafos.size(), 2u);
    EXPECT_EQ (session.nombre, "");
}

TEST (BookSession, ARestoredBookPathMustBeARegularFile)
{
    const auto folder = testing_support::freshFolder ("session-fifo");
    const auto fifo = folder.getChildFile ("libro.epub");
    // The .epub path is a named pipe. Opening a pipe for reading blocks until a writer appears, so
    // the test hangs if readState tries to read it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    SessionTestHost host;
    SesionLibro session (host);
    juce::ValueTree state ("Capitulo");
    state.setProperty ("texto", "Uno.\n\n", nullptr);
    state.setProperty ("libro", fifo.getFullPathName(), nullptr);
    state.setProperty ("libroCapitulo", 2, nullptr);
    session.readState (state); // must not block on the pipe
    // The book path and chapter are dropped, while the chapter text from the same tree is still
    // restored.
    EXPECT_EQ (session.libro, juce::File());
    EXPECT_EQ (session.libroCapitulo, -1);
    EXPECT_EQ (session.texto, "Uno.\n\n");
}

TEST_F (AnalysedChapter, ReadingTextFollowsThePlayerThroughTheComposedChapter)
{
    EXPECT_EQ (session.readingTextAt (0.0), "");            // no music yet
    std::string error;
    ASSERT_TRUE (session.composeChapterMusic (5, error)) << error;

    // The text shows the 1-based paragraph number out of five, the 1-based scene number and the
    // paragraph's text. The "# La tormenta" heading is not counted as a paragraph.
    const auto first = session.readingTextAt (0.0);
    EXPECT_EQ (first, utf8 ("¶ 1/5 · escena 1 — Ana llegó al puerto al amanecer y miró el mar tranquilo."));
    EXPECT_EQ (session.readingTextAt (-1.0), "");

    // The last paragraph's scene is the second one, whatever its exact tick.
    const auto end = static_cast<double> (host.installed.timeline.endTick()) - 1.0;
    EXPECT_TRUE (session.readingTextAt (end).startsWith (utf8 ("¶ 5/5 · escena 2 — "))) << session.readingTextAt (end);
    // The arguments are 0-based: paragraph 2 ("De pronto…") lies in scene 1, and paragraph 9 does
    // not exist, giving -1.
    EXPECT_EQ (session.sceneOfParagraph (2), 1);
    EXPECT_EQ (session.sceneOfParagraph (9), -1);

    {
        // English labels apply only inside this block.
        testing_support::ScopedLanguage english (1);
        EXPECT_TRUE (session.readingTextAt (0.0).startsWith (utf8 ("¶ 1/5 · scene 1 — ")));
    }

    session.setWordsPerMinute (300.0);
    // Changing the speed makes the music stale, and stale music gives no reading text.
    EXPECT_EQ (session.readingTextAt (0.0), "");
}

TEST_F (AnalysedChapter, GeneratingRecordsItsStepsOnlyForMusicThatIsInstalled)
{
    std::string error;
    // Only the ok flag is cleared and the scenes stay in place, so this shows that the flag alone
    // blocks generation.
    session.analisis.ok = false;
    EXPECT_FALSE (session.generateChapterMusic (error));
    EXPECT_EQ (error, "Primero analiza el capítulo.");
    EXPECT_TRUE (host.undoLabels.isEmpty());
    EXPECT_EQ (host.stashes, 0);
    EXPECT_EQ (host.installs, 0);
    EXPECT_FALSE (session.hayPlan);

    session.analisis.ok = true;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;
    // A successful generation records one undo step, one stash for comparison and one install, in
    // addition to per-scene chords and motifs for both scenes.
    EXPECT_EQ (host.undoLabels, juce::StringArray { utf8 ("música del capítulo") });
    EXPECT_EQ (host.stashes, 1);
    EXPECT_EQ (host.installs, 1);
    EXPECT_TRUE (session.hayPlan);
    EXPECT_EQ (session.acordesEscena.size(), 2u);
    EXPECT_EQ (session.motivosEscena.size(), 2u);
    EXPECT_EQ (host.installed.report, describeChapterMusic (session));

    // The same seed composes the same chapter.
    ASSERT_TRUE (session.composeChapterMusic (42, error));
    // With the same seed of 42, composing twice must install identical parts.
    const auto again = host.installed.parts;
    ASSERT_TRUE (session.composeChapterMusic (42, error));
    EXPECT_EQ (host.installed.parts, again);
}

TEST (BookSession, SelectingABookChapterMakesItCurrent)
{
    SessionTestHost host;
    SesionLibro session (host);
    session.libroAbierto.titulo = "Diario";
    session.libroAbierto.capitulos = { { "El viaje", "Uno.\n\nDos.\n\n" }, { "", "Tres.\n\n" } };
    session.nombresLibro = { "Ana" };

    // An untitled chapter is named "Capítulo" followed by its 1-based number. Indexes outside the
    // book change nothing, so the previous chapter stays current.
    const struct { int32_t index; int32_t current; const char* name; size_t paragraphs; } cases[] = {
        { 1, 1, "Diario - 2. Capítulo 2", 1 },
        { 0, 0, "Diario - 1. El viaje", 2 },
        { 2, 0, "Diario - 1. El viaje", 2 },    // outside the book: nothing happens
        { -1, 0, "Diario - 1. El viaje", 2 },
    };
    for (const auto& c : cases)
    {
        const int32_t generation = session.generacion;
        session.selectBookChapter (c.index);
        EXPECT_EQ (session.libroCapitulo, c.current) << c.index;
        EXPECT_EQ (session.nombre, utf8 (c.name)) << c.index;
        EXPECT_EQ (session.capitulo.parrafos.size(), c.paragraphs) << c.index;
        // The generation moves on only when a valid chapter is loaded.
        EXPECT_EQ (session.generacion > generation, c.index == 0 || c.index == 1) << c.index;
    }
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" }); // the book's names stay
    EXPECT_FALSE (session.analisis.ok);
}
