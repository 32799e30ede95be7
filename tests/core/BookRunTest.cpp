/*
 * Runs the book session's chapter-by-chapter run over a three-chapter EPUB and checks the step
 * texts it reports, the files it leaves in each chapter folder and its counters. The BookRun
 * fixture points the documents folder at a fresh folder, builds a processor with no bank and opens
 * the EPUB in its session. Tests start a run with startBookRun and step it with advanceBookRun,
 * either directly, through runToEnd, or by letting the session's own timer do it. Between runs,
 * saved analyses are rewritten to exercise reuse and the character file, and a loopback server
 * receives any analysis requests. Stops are checked while an analysis is pending and while a
 * chapter's audio is rendering.
 */
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "platform/ShellFolders.h"
#include "core/AudioRender.h"
#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"
#include "tests/net/LoopbackServer.h"
#include "tests/platform/NodesNotFiles.h"
#include "tests/sampler/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace
{
    using testing_support::freshFolder;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The 3-chapter pandoc EPUB "Diario" of the import tests. */
    juce::File threeChapterEpub() { return testing_support::pandocBooks().getChildFile ("tres.epub"); }

    // Chapter folder names in reading order. Index c is chapter c + 1, the same index used into
    // libroAbierto.capitulos.
    const char* const chapterFolders[] = { "1. El faro", "2. El pescador", "3. La luz" };

    /** A processor without a bank whose session has the EPUB open, its
        output folder in a fresh documents folder. */
    struct BookRun : ::testing::Test
    {
        // Installed as the documents folder in SetUp, so getOutputFolder and the book folder land
        // inside it.
        juce::File documents = freshFolder ("documentos-libro");
        std::unique_ptr<MelvaneProcessor> p;
        // Borrowed from p and valid only while p lives; TearDown ends that.
        corvel::SesionLibro* s = nullptr;

        void SetUp() override
        {
            // Set before the processor is built, so everything the processor creates goes under
            // the test folder.
            platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
            p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
            s = p->getBookSession();
            juce::String error;
            // An ASSERT here aborts the test when the EPUB can't be read or doesn't give three
            // chapters, which every test relies on.
            ASSERT_TRUE (corvel::readEpub (threeChapterEpub(), s->libroAbierto, error)) << error;
            ASSERT_EQ (s->libroAbierto.capitulos.size(), 3u);
            s->libro = threeChapterEpub();
        }

        void TearDown() override
        {
            // The processor is destroyed first, while the documents override still points at the
            // test folder, and only then is the override lifted.
            p.reset();
            platform::setShellFolderOverride (platform::ShellFolder::documents, {});
        }

        juce::File bookFolder() const { return getOutputFolder().getChildFile ("Diario"); }

        /** Steps the run to its end; the texts of every step. */
        juce::StringArray runToEnd (int maxSteps = 40)
        {
            juce::StringArray texts;
            // maxSteps bounds a run that never ends. At 40 the loop stops and the test sees the
            // texts gathered so far.
            while (s->libroEnMarcha && texts.size() < maxSteps)
            {
                texts.add (s->advanceBookRun());
                // While an analysis is pending, pumping the message loop for 20 ms lets the posted
                // answer arrive before the next step.
                if (s->esperandoAnalisis)
                    testing_support::pumpMessagesFor (20); // the service's answer is posted
            }
            return texts;
        }

        /** The saved analyses of a run, now naming who is in each chapter and where. */
        void nameWhoIsInEachChapter()
        {
            const char* people[] = { "Julia", "Martín", "JULIA" };
            for (int c = 0; c < 3; ++c)
            {
                const auto file = bookFolder().getChildFile (chapterFolders[c]).getChildFile ("analisis.json");
                // parseAnalysisReply gets the chapter's paragraph count, and the saved reply must
                // parse against it with no warnings.
                const auto paragraphs = (int32_t) corvel::splitIntoParagraphs (s->libroAbierto.capitulos[(size_t) c].texto, {}).parrafos.size();
                auto analysis = corvel::parseAnalysisReply (file.loadFileAsString().toStdString(), paragraphs);
                ASSERT_TRUE (analysis.ok && analysis.warnings.empty());
                for (auto& scene : analysis.escenas)
                {
                    // Chapters 1 and 3 name Julia and JULIA, chapter 2 names Martín, and every
                    // scene is at Faro. The expected personajes.txt lists "Julia: capítulos 1, 3",
                    // so the two spellings count as one character.
                    scene.personajes = { people[c] };
                    scene.lugar = "Faro";
                }
                ASSERT_TRUE (file.replaceWithText (utf8 (corvel::writeAnalysisJson (analysis).c_str())));
            }
        }

        /** The lexicon names nobody, so its runs write no "personajes.txt". */
        juce::String finalText (int done, int reused = 0, bool characters = false) const
        {
            // Example: finalText (3, 3, true) gives "Libro terminado: 3 de 3 capítulos en <book
            // folder> (3 con el análisis que ya tenían). Los personajes, en personajes.txt."
            juce::String text = "Libro terminado: " + juce::String (done) + utf8 (" de 3 capítulos en ") + bookFolder().getFullPathName();
            if (reused > 0)
                text << " (" << reused << utf8 (" con el análisis que ya tenían)");
            text << ".";
            if (characters)
                text << " Los personajes, en personajes.txt.";
            return text;
        }
    };
}

TEST_F (BookRun, TheLexiconRouteTakesEveryChapterThroughItsFourSteps)
{
    int32_t toAnalyse = -1, requests = -1;
    // With true, the plan counts every chapter for analysis but no service request.
    s->planBookRun (true, toAnalyse, requests);
    EXPECT_EQ (toAnalyse, 3);
    EXPECT_EQ (requests, 0); // the lexicon asks no service

    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    // A second start while the first run is going is refused with an error.
    EXPECT_FALSE (s->startBookRun (false, true, error));
    EXPECT_EQ (error, "Ya hay algo en marcha.");

    const auto texts = runToEnd();
    // Twelve texts in all: three per chapter (analysing, composed, exported), a "siguiente"
    // between chapters 1–2 and 2–3, and the final summary.
    juce::StringArray expected;
    for (int c = 1; c <= 3; ++c)
    {
        const juce::String prefix = utf8 ("Libro, capítulo ") + juce::String (c) + " de 3: ";
        expected.add (prefix + utf8 ("analizando…"));
        expected.add (prefix + utf8 ("música compuesta"));
        expected.add (prefix + "exportado");
        if (c < 3)
            expected.add (utf8 ("Libro, capítulo ") + juce::String (c + 1) + " de 3: siguiente");
    }
    expected.add (finalText (3));
    EXPECT_EQ (texts.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    EXPECT_FALSE (s->libroEnMarcha);
    EXPECT_EQ (s->capitulosHechos, 3);
    EXPECT_EQ (s->composiciones, 3);
    EXPECT_EQ (s->analisisRecuperados, 0);
    EXPECT_TRUE (s->fallos.isEmpty());
    // Once the run is finished, further steps return an empty text.
    EXPECT_EQ (s->advanceBookRun(), "");
    for (const char* chapter : chapterFolders)
        for (const char* file : { "prompt.txt", "analisis.json", "mapa.csv", "mapa.json", "musica.mid" })
            EXPECT_TRUE (bookFolder().getChildFile (chapter).getChildFile (file).existsAsFile()) << chapter << "/" << file;
    EXPECT_FALSE (bookFolder().getChildFile ("personajes.txt").exists());
}

TEST_F (BookRun, AllAnalysesReusedMakeNoRequestAndAStaleOneIsCountedAsPaid)
{
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    // This first run saves an analysis in each chapter folder, which later plans can reuse.
    runToEnd();

    nameWhoIsInEachChapter();

    // The server has no routes configured; the test only counts the requests it receives.
    testing_support::LoopbackServer server (juce::JSON::parse ("{}"));
    // With via 3 and the server's URL, any analysis request would reach the loopback server.
    s->setVia (3);
    s->setUrl (server.address ("/v1").toStdString());

    int32_t toAnalyse = -1, requests = -1;
    s->planBookRun (true, toAnalyse, requests);
    // With true, every saved analysis is reused, so nothing is analysed. With false, all three
    // chapters count, one request each.
    EXPECT_EQ (toAnalyse, 0);
    EXPECT_EQ (requests, 0);
    s->planBookRun (false, toAnalyse, requests);
    EXPECT_EQ (toAnalyse, 3);
    EXPECT_EQ (requests, 3);

    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    const auto texts = runToEnd();
    EXPECT_EQ (texts[0], utf8 ("Libro, capítulo 1 de 3: análisis recuperado de su carpeta"));
    // All three chapters are reused, and now that the scenes name people, personajes.txt is
    // written.
    EXPECT_EQ (texts[texts.size() - 1], finalText (3, 3, true));
    EXPECT_EQ (server.requests().size(), 0);
    EXPECT_EQ (bookFolder().getChildFile ("personajes.txt").loadFileAsString(),
               utf8 ("Diario\n\nCada personaje y cada lugar tiene su tema, que vuelve en cada capítulo en que sale.\n\n"
                     "Julia: capítulos 1, 3\nFaro (lugar): capítulos 1, 2, 3\nMartín: capítulos 2\n"));

    // A saved analysis that no longer covers its chapter is analysed again: it counts.
    ASSERT_TRUE (bookFolder().getChildFile ("2. El pescador/analisis.json")
                     .replaceWithText ("{\"escenas\": [{\"desde\": 1, \"hasta\": 1}]}"));
    // The rewritten file's single scene covers paragraph 1 only, so chapter 2 needs a fresh
    // analysis and one request, even with true.
    s->planBookRun (true, toAnalyse, requests);
    EXPECT_EQ (toAnalyse, 1);
    EXPECT_EQ (requests, 1);
}

TEST_F (BookRun, AFailingChapterIsListedAndTheRunGoesOn)
{
    // A file where the second chapter's folder should be.
    ASSERT_TRUE (bookFolder().createDirectory().wasOk());
    const auto blocked = bookFolder().getChildFile ("2. El pescador");
    ASSERT_TRUE (blocked.replaceWithText ("x"));

    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    const auto texts = runToEnd();
    const auto failure = "2. El pescador: No se puede crear la carpeta " + blocked.getFullPathName();
    EXPECT_TRUE (texts.contains (utf8 ("Libro, capítulo 2 de 3: No se puede crear la carpeta ") + blocked.getFullPathName()));
    // The run still finishes, with 2 of 3 chapters, and lists each failure after "No se pudo: ".
    EXPECT_EQ (texts[texts.size() - 1], finalText (2) + utf8 ("\nNo se pudo: ") + failure);
    EXPECT_EQ (s->capitulosHechos, 2);
    EXPECT_TRUE (bookFolder().getChildFile ("3. La luz/musica.mid").existsAsFile());
}

TEST_F (BookRun, ACharacterFileThatCannotBeWrittenIsListedWithItsReason)
{
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    runToEnd();
    nameWhoIsInEachChapter();

    // A folder, then a FIFO, where the character file goes.
    const auto characters = bookFolder().getChildFile ("personajes.txt");
    // Each case pairs a way to occupy the personajes.txt path with the reason expected in the
    // final text: the system message for EISDIR for a folder, and the session's own sentence for a
    // FIFO.
    const struct { const char* name; std::function<void()> make; juce::String reason; } cases[] = {
        { "a folder", [&] { ASSERT_TRUE (characters.createDirectory().wasOk()); }, std::strerror (EISDIR) },
        { "a FIFO", [&] { ASSERT_EQ (testing_support::makeNode (characters, testing_support::NodeKind::fifo), ""); },
          utf8 ("es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears whatever the previous case left at the path.
        ASSERT_TRUE (characters.deleteRecursively());
        c.make();
        // After the run, watch.stuck() tells whether the run hung on the node within the 20 s.
        testing_support::FifoWatch watch (characters, std::chrono::seconds (20)); // ten times what a busy machine needs
        ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
        const auto texts = runToEnd();
        watch.done();
        EXPECT_FALSE (watch.stuck());
        // Chapters still come out as 3 of 3 reused; only the character file's failure is listed,
        // with its path and reason.
        EXPECT_EQ (texts[texts.size() - 1], finalText (3, 3) + utf8 ("\nNo se pudo: personajes.txt (no se pudo escribir ")
                                                 + characters.getFullPathName() + ": " + c.reason + ")");
    }
}

TEST_F (BookRun, ARunIsRefusedWithoutABookOrWithTheExternalChat)
{
    juce::String error;
    s->setVia (4);
    EXPECT_FALSE (s->startBookRun (false, true, error));
    EXPECT_EQ (error, utf8 ("Con el chat externo hay que copiar y pegar cada capítulo: elige otra vía."));
    // Via is still 4 but there is no book: the book error is reported, so the missing-book check
    // is made first.
    s->libroAbierto = {};
    EXPECT_FALSE (s->startBookRun (false, true, error));
    EXPECT_EQ (error, "Primero abre un libro (.epub).");
    EXPECT_FALSE (s->libroEnMarcha);
}

TEST_F (BookRun, StoppedWhileWaitingForAnAnalysisThenStartedAgainFromTheFirstChapter)
{
    // Only chat completions answers, and only after a delay, so the first analysis stays pending.
    testing_support::LoopbackServer server (juce::JSON::parse (R"({"/v1/chat/completions": {"status": 200, "delay": 20, "body": "{}"}})"));
    s->setVia (3);
    s->setUrl (server.address ("/v1").toStdString());

    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    EXPECT_EQ (s->advanceBookRun(), utf8 ("Libro, capítulo 1 de 3: analizando…"));
    EXPECT_TRUE (s->esperandoAnalisis);
    // Stepping while the analysis is pending repeats the same text without moving on.
    EXPECT_EQ (s->advanceBookRun(), utf8 ("Libro, capítulo 1 de 3: analizando…"));

    const auto before = juce::Time::getMillisecondCounter();
    s->stopBookRun();
    // The stop has to return well under 10 s, so it cuts the pending request rather than waiting
    // for it.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 10000u); // the request was cut, not waited out
    EXPECT_FALSE (s->libroEnMarcha);
    EXPECT_FALSE (s->esperandoAnalisis);
    EXPECT_EQ (s->advanceBookRun(), "");
    // Pumping lets any late reply be delivered; the run must stay stopped.
    testing_support::pumpMessagesFor (100); // a late result changes nothing
    EXPECT_FALSE (s->libroEnMarcha);

    // The restart uses a different via and begins again at chapter 0, step 0 rather than resuming.
    s->setVia (5);
    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    EXPECT_EQ (s->capituloActual, 0);
    EXPECT_EQ (s->paso, 0);
    const auto texts = runToEnd();
    EXPECT_EQ (texts[0], utf8 ("Libro, capítulo 1 de 3: analizando…"));
    EXPECT_EQ (texts[texts.size() - 1], finalText (3));
}

TEST_F (BookRun, AdvancesWithNoEditorOpenAndAnOpenViewDoesNotDoubleItsPace)
{
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    // Nobody calls advanceBookRun: the session's own timer finishes the book
    // (twelve steps of 400 ms; a minute only catches a run that never ends).
    for (int i = 0; i < 600 && s->libroEnMarcha; ++i)
        testing_support::pumpMessagesFor (100);
    EXPECT_FALSE (s->libroEnMarcha);
    EXPECT_EQ (s->lastBookRunText(), finalText (3, 0));
    EXPECT_EQ (s->capitulosHechos, 3);

    // A view stepping faster than the session's timer takes every step
    // itself: the run needs exactly its twelve steps of view ticks.
    ASSERT_TRUE (s->startBookRun (false, false, error));
    int viewTicks = 0;
    juce::String last;
    while (s->libroEnMarcha && viewTicks < 40)
    {
        last = s->advanceBookRun();
        ++viewTicks;
        // 150 ms between ticks is shorter than the session timer's 400 ms period.
        testing_support::pumpMessagesFor (150);
    }
    // Twelve ticks equal the twelve step texts of a three-chapter run. Fewer would mean the timer
    // had taken steps as well.
    EXPECT_EQ (viewTicks, 12);
    EXPECT_EQ (last, finalText (3));
}

TEST_F (BookRun, TheBookStaysTheSameForTheWholeRun)
{
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error));
    s->advanceBookRun();
    s->advanceBookRun(); // chapter 1 composed

    // The user opens a loose text meanwhile.
    s->libroAbierto = {};
    s->libro = juce::File();
    s->libroCapitulo = -1;
    s->setChapter ("Otro texto que no es del libro.\n\n", "suelto");

    const auto texts = runToEnd();
    EXPECT_EQ (texts[texts.size() - 1], finalText (3));
    EXPECT_TRUE (bookFolder().getChildFile ("1. El faro/musica.mid").existsAsFile());
    // No output folder appears for the loose text's name.
    EXPECT_FALSE (getOutputFolder().getChildFile ("suelto").exists());
}

namespace
{
    /** A host's saved state of a processor holding a loose chapter of its own. */
    juce::MemoryBlock anotherProject()
    {
        // A separate processor, so its saved state carries a different session. Loading that state
        // into p is one of the stops tested below.
        MelvaneProcessor other { MultiSampler::StartupBank::none };
        other.getBookSession()->setChapter ("# Otro\n\nOtro texto, de otro proyecto.\n", "Otro");
        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    }
}

TEST_F (BookRun, AStopEndsTheRenderOfTheRunAndNoChapterFileIsWrittenAfterIt)
{
    // A bank of 40 sine presets and a prepared processor let the run render audio.
    ASSERT_TRUE (p->sampler.loadBank (testing_support::sinePresets (40).writeTo (documents.getChildFile ("senos.sf2"))));
    p->prepareToPlay (48000.0, 512);
    const auto project = anotherProject();
    const auto chapter = bookFolder().getChildFile (chapterFolders[0]);
    const juce::String withoutAudio = ".quillmere-texto, analisis.json, mapa.csv, mapa.json, musica.mid, prompt.txt";
    // True while a render job exists and isn't done. It is read under renderLock.
    const auto rendering = [this]
    {
        p->renderLock.enter();
        const bool running = p->renderJob != nullptr && ! p->renderJob->isDone();
        p->renderLock.exit();
        return running;
    };

    /** Starts a run with audio and steps it until its first chapter renders. */
    const auto runIntoTheRender = [this, rendering]
    {
        juce::String error;
        if (! s->startBookRun (true, true, error))
            return false;
        // Up to ten steps to reach step 3, where the chapter's render is underway.
        for (int i = 0; i < 10 && s->paso != 3; ++i)
            s->advanceBookRun();
        return s->paso == 3 && rendering();
    };

    // Without a stop the run's render puts "musica.wav" in place: how long
    // it takes sets how long the stopped ones are watched below.
    ASSERT_TRUE (runIntoTheRender());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Steps until chapter 1 is left or 120 s pass. The elapsed time is taken as the render's
    // length.
    while (s->libroEnMarcha && s->capituloActual == 0 && juce::Time::getMillisecondCounterHiRes() - started < 120000.0)
    {
        s->advanceBookRun();
        juce::Thread::sleep (5);
    }
    const auto renderMs = juce::Time::getMillisecondCounterHiRes() - started;
    ASSERT_TRUE (chapter.getChildFile ("musica.wav").existsAsFile()) << s->lastBookRunText();
    s->stopBookRun();
    EXPECT_TRUE (chapter.getChildFile ("musica.wav").existsAsFile()) << "a file written before the stop stays";
    // Cleared so each stopped run starts with no chapter files.
    ASSERT_TRUE (bookFolder().deleteRecursively());

    struct Stop { const char* name; std::function<void()> stop; };
    const Stop stops[] = {
        { "Parar el libro", [this] { s->stopBookRun(); } },
        { "a project loaded", [&] { p->setStateInformation (project.getData(), (int) project.getSize()); } },
    };
    for (const auto& stop : stops)
    {
        SCOPED_TRACE (stop.name);
        juce::String error;
        // The EPUB is reopened on each pass so both stops start from the same open book.
        ASSERT_TRUE (corvel::readEpub (threeChapterEpub(), s->libroAbierto, error)) << error;
        s->libro = threeChapterEpub();
        ASSERT_TRUE (runIntoTheRender()) << s->lastBookRunText();

        stop.stop();
        EXPECT_FALSE (s->libroEnMarcha);
        // Each stop must end the render job at once, not only the run.
        EXPECT_FALSE (rendering()) << "the render goes on";

        // Watched for three times as long as the whole render took.
        const auto stoppedAt = juce::Time::getMillisecondCounterHiRes();
        // Waits 3 × renderMs + 1 s, for example 4 s after a 1 s render, or until a musica.wav
        // appears.
        while (juce::Time::getMillisecondCounterHiRes() - stoppedAt < 3.0 * renderMs + 1000.0
               && ! chapter.getChildFile ("musica.wav").exists())
            testing_support::pumpMessagesFor (20);
        // Only the non-audio files remain: the stopped render wrote nothing.
        EXPECT_EQ (testing_support::fileNamesIn (chapter), withoutAudio);
        juce::String message;
        // No render message may be left queued after a stop.
        EXPECT_FALSE (p->takeRenderMessage (message)) << message;
        EXPECT_TRUE (bookFolder().deleteRecursively());
    }
}
