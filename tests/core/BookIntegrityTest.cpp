// The book session never loses, overwrites or misfiles a writer's work:
// chapters too long for a project are refused before anything changes,
// restored chapters are found by their text, folders hold one text each,
// exports use only the current chapter's music, edits survive a chapter
// change, a failed open or a running book leaves the session alone, long
// titles in any script export, and no older audio stays beside new music.

#include "book/LexiconAnalysis.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "tests/book/BookZipWriter.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/core/LongChapterText.h"

#include <gtest/gtest.h>

#include <chrono>

using generation_kit::ClockAt;
using generation_kit::DocumentsAt;
using chapter_text::longChapter;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    /** Paragraphs enough for a chapter of an EPUB (600 letter bytes and more). */
    std::vector<std::string> pageParagraphs (const std::string& who)
    {
        return { who + " subió al faro con miedo mientras la tormenta golpeaba los cristales y el mar rugía abajo entre las rocas negras.",
                 "Martín llegó en su barca verde con pan y noticias del pueblo, y se quedó a mirar el mar con " + who + " hasta la noche.",
                 "* * *",
                 "Por la mañana la luz volvió a girar sobre el agua tranquila y desde el puerto llegaron gritos de alegría y de fiesta.",
                 who + " bajó por el camino del bosque, riendo al sol, y en la casa del pueblo la esperaban todos con flores.",
                 "Al caer la tarde el viento volvió frío y oscuro, y " + who + " cerró las ventanas con llanto y silencio mientras la sombra subía.",
                 "Nadie durmió aquella noche: en el puerto ardían las hogueras y las campanas sonaban sin descanso hasta el alba.",
                 "Cuando por fin amaneció, " + who + " miró el horizonte limpio y supo que el invierno había terminado para siempre.",
                 "Los pescadores cantaban al remendar las redes, y los niños corrían descalzos por la arena húmeda detrás de las gaviotas." };
    }

    struct BookChapter
    {
        std::string heading;
        std::string who;
    };

    /** An EPUB with one page per chapter. */
    juce::File writeBook (const juce::File& file, const std::string& title, const std::vector<BookChapter>& chapters,
                          const std::string& author = "Autora")
    {
        std::vector<book_fixtures::ZipEntrySpec> entries { book_fixtures::containerEntry() };
        std::vector<std::string> ids;
        for (size_t i = 0; i < chapters.size(); ++i)
        {
            const auto id = "c" + std::to_string (i + 1);
            ids.push_back (id);
            entries.push_back ({ "OEBPS/" + id + ".xhtml", book_fixtures::pageXhtml (chapters[i].heading, pageParagraphs (chapters[i].who)) });
        }
        entries.insert (entries.begin() + 1, { "OEBPS/content.opf", book_fixtures::packageXml (ids, ids, title, author) });
        return book_fixtures::writeZip (file, entries);
    }

    /** A processor without a bank whose documents are a folder of its own. */
    struct BookIntegrity : ::testing::Test
    {
        juce::File documents = testing_support::freshFolder ("documentos");
        DocumentsAt documentsAt { documents };
        ClockAt clock { 1700000000000 };
        std::unique_ptr<MelvaneProcessor> p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
        corvel::SesionLibro* s = p->getBookSession();

        juce::File output() const { return documents.getChildFile ("Quillmere"); }

        /** Analyses the current chapter without AI and composes its music. */
        void compose()
        {
            s->setVia (5);
            s->analyseChapter ({});
            ASSERT_TRUE (s->analisis.ok);
            std::string error;
            ASSERT_TRUE (s->generateChapterMusic (error)) << error;
        }

        void open (const juce::File& file)
        {
            juce::String error;
            ASSERT_TRUE (s->openBookFile (file, error)) << error;
        }

        /** The project saved to a file and read into a new processor. */
        void saveAndReload()
        {
            const auto file = documents.getChildFile ("proyecto.melvaneproj");
            ASSERT_TRUE (p->saveProjectFile (file));
            p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
            s = p->getBookSession();
            ASSERT_TRUE (p->loadProjectFile (file)) << p->projectReadFailure;
        }

        int64_t noteCount()
        {
            const StateLock lock (p->stateLock);
            int64_t n = 0;
            for (const auto& part : p->parts)
                n += (int64_t) part.size();
            return n;
        }
    };
}

TEST_F (BookIntegrity, AChapterNearTheLimitComposesSavesReloadsAndExportsAndALongerOneIsRefusedFirst)
{
    // 30,000 words at the default reading speed, in the metre that takes the most bars.
    const auto near = documents.getChildFile ("largo.txt");
    ASSERT_TRUE (near.replaceWithText (utf8 (longChapter (30000))));
    open (near);
    compose();
    const auto structure = p->structure;
    int64_t bars = 0;
    for (const auto& section : structure.sections)
        bars += section.bars;
    EXPECT_GT (bars, 5000);
    const auto notes = noteCount();
    const auto timeline = p->timeline;

    saveAndReload();
    EXPECT_TRUE (s->hayPlan);
    EXPECT_TRUE (s->musicaDelCapitulo());
    EXPECT_EQ (noteCount(), notes);
    EXPECT_EQ (p->structure.sections, structure.sections);   // every scene's bars, however many
    EXPECT_EQ (p->timeline.totalBars, timeline.totalBars);
    juce::String message;
    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    EXPECT_GT (output().getChildFile (utf8 ("Capítulo largo")).getChildFile ("musica.mid").getSize(), 100000);

    // Longer chapters are refused before anything of the project changes,
    // with what to do; the longest at once, from its reading time alone.
    struct Case
    {
        int64_t words;
        const char* what;
    };
    for (const auto& c : { Case { 36000, "more bars than a project holds" }, Case { 1000000, "a whole book as one chapter" } })
    {
        SCOPED_TRACE (c.what);
        s->setChapter (longChapter (c.words), "Demasiado");
        corvel::Analisis one;
        one.ok = true;
        one.escenas.push_back ({});
        one.escenas.back().desde = 0;
        one.escenas.back().hasta = (int32_t) s->capitulo.parrafos.size() - 1;
        std::string error;
        ASSERT_TRUE (s->applyPastedReply (corvel::writeAnalysisJson (c.words > 100000 ? one : corvel::analyseWithoutAi (s->capitulo)), error)) << error;

        const auto undoLabel = p->getUndoLabel();
        const auto before = generation_kit::dump (*p);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (s->generateChapterMusic (error));
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30)); // finishes, never composes for minutes
        EXPECT_EQ (error, utf8 ("El capítulo es demasiado largo para ponerle música de una vez: pártelo en capítulos más cortos."));
        EXPECT_EQ (generation_kit::dump (*p), before);
        EXPECT_EQ (p->getUndoLabel(), undoLabel);
        EXPECT_FALSE (s->hayPlan);
    }
}

TEST_F (BookIntegrity, AStructureEditIsRefusedWhenTheProjectCouldNotHoldIt)
{
    struct Case
    {
        size_t sections;
        int32_t barsEach;
        bool accepted;
    };
    for (const auto& c : { Case { 512, 12, true }, Case { 513, 1, false }, Case { 1, 6145, false }, Case { 2, 3072, true } })
    {
        SCOPED_TRACE (std::to_string (c.sections) + " x " + std::to_string (c.barsEach));
        const auto before = p->getEditableStructure();
        const bool edited = p->editStructure ("estructura", [&c] (Form& form)
        {
            form.sections.assign (c.sections, Section {});
            for (auto& section : form.sections)
                section.bars = c.barsEach;
            return true;
        });
        EXPECT_EQ (edited, c.accepted);
        const auto after = p->getEditableStructure();
        if (! c.accepted)
            EXPECT_EQ (after, before);
        else
        {
            EXPECT_EQ (after.sections.size(), c.sections);
            // What the edit made reads back whole.
            saveAndReload();
            EXPECT_EQ (p->getEditableStructure().sections.size(), c.sections);
            EXPECT_EQ (p->getEditableStructure().sections.back().bars, c.barsEach);
        }
    }
}

TEST_F (BookIntegrity, UndoAndComparisonNeverExportAnotherChaptersMusic)
{
    const auto book = writeBook (documents.getChildFile ("faro.epub"), "El faro", { { "Uno", "Julia" }, { "Dos", "Ana" } });
    open (book);
    compose();
    s->selectBookChapter (1);
    compose();
    const auto second = s->chapterFolder();

    struct Case
    {
        const char* what;
        std::function<bool (MelvaneProcessor&)> back, forth;
    };
    const Case cases[] = {
        { "undo", [] (MelvaneProcessor& m) { return m.undo(); }, nullptr },
        { "A/B", [] (MelvaneProcessor& m) { return m.toggleAB(); }, [] (MelvaneProcessor& m) { return m.toggleAB(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The processor holds the first chapter's music again: the second
        // chapter's folder gets none of it, and the reading marker is off.
        ASSERT_TRUE (c.back (*p));
        EXPECT_FALSE (s->musicaDelCapitulo());
        second.deleteRecursively();
        juce::String message;
        EXPECT_FALSE (s->exportChapter (false, message));
        EXPECT_EQ (message, utf8 ("La música que suena ya no es la de este capítulo: vuelve a generarla."));
        EXPECT_FALSE (second.getChildFile ("musica.mid").exists());
        EXPECT_EQ (s->paragraphAtPlayPosition (0.0), -1);

        if (c.forth != nullptr)
        {
            // Back to the second chapter's own music: it exports again.
            ASSERT_TRUE (c.forth (*p));
            EXPECT_TRUE (s->musicaDelCapitulo());
            EXPECT_TRUE (s->exportChapter (false, message)) << message;
            EXPECT_TRUE (second.getChildFile ("musica.mid").existsAsFile());
        }
        else
        {
            std::string error;
            ASSERT_TRUE (s->generateChapterMusic (error)) << error;
        }
    }

    // The token travels with the project: reloaded, the music is still the chapter's.
    saveAndReload();
    EXPECT_TRUE (s->musicaDelCapitulo());
}

TEST_F (BookIntegrity, OlderProjectsKeepTheirChapterMusicAndAProjectWithoutAChapterBringsNone)
{
    const auto chapter = documents.getChildFile ("faro.txt");
    ASSERT_TRUE (chapter.replaceWithText (utf8 ("Julia subió al faro con miedo.\n\nLa tormenta golpeaba los cristales.\n")));
    open (chapter);
    compose();
    auto project = p->createProjectXml();
    EXPECT_TRUE (project.hasProperty ("musicaCapitulo"));

    // Saved before the token existed: the chapter's own word is taken.
    project.removeProperty ("musicaCapitulo", nullptr);
    project.getChildWithName ("Capitulo").removeProperty ("musica", nullptr);
    MelvaneProcessor older (MultiSampler::StartupBank::none);
    ASSERT_TRUE (older.restoreFromProjectXml (project));
    EXPECT_TRUE (older.getBookSession()->musicaDelCapitulo());

    // A project without a chapter keeps the session's chapter but not as
    // the music in place: its notes are the project's.
    project.removeChild (project.getChildWithName ("Capitulo"), nullptr);
    ASSERT_TRUE (p->restoreFromProjectXml (project));
    EXPECT_TRUE (s->hayPlan);
    EXPECT_FALSE (s->musicaDelCapitulo());
}

TEST_F (BookIntegrity, ARestoredChapterIsFoundByItsTextAfterTheBookChangedOrMoved)
{
    const auto book = documents.getChildFile ("isla.epub");
    writeBook (book, "La isla", { { "Uno", "Julia" }, { "Dos", "Ana" } });
    open (book);
    s->selectBookChapter (1);
    compose();
    const auto text = s->texto;

    // The book gains a prologue: the saved chapter is now the third.
    writeBook (book, "La isla", { { "Prólogo", "Marta" }, { "Uno", "Julia" }, { "Dos", "Ana" } });
    saveAndReload();
    EXPECT_EQ (s->texto, text);
    EXPECT_EQ (s->libroCapitulo, 2);
    EXPECT_TRUE (s->aviso.startsWith (utf8 ("El libro ha cambiado desde que se guardó el proyecto"))) << s->aviso;
    EXPECT_EQ (s->chapterFolder(), output().getChildFile ("La isla").getChildFile ("3. Dos"));
    juce::String message;
    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    EXPECT_TRUE (output().getChildFile ("La isla").getChildFile ("3. Dos").getChildFile ("prompt.txt").loadFileAsString().contains ("Ana"));
    EXPECT_FALSE (output().getChildFile ("La isla").getChildFile ("2. Uno").exists());

    // The chapter left the book: it stays, loose, and the user is told.
    writeBook (book, "La isla", { { "Prólogo", "Marta" }, { "Uno", "Julia" } });
    saveAndReload();
    EXPECT_EQ (s->texto, text);
    EXPECT_EQ (s->libroCapitulo, -1);
    EXPECT_TRUE (s->aviso.contains (utf8 ("capítulo suelto"))) << s->aviso;

    // The book moved away: the same, and the message names where it was.
    open (book);
    s->selectBookChapter (1);
    compose();
    const auto moved = documents.getChildFile ("otra").getChildFile ("isla.epub");
    saveAndReload();
    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (book.moveFileTo (moved));
    saveAndReload();
    EXPECT_EQ (s->libroCapitulo, -1);
    EXPECT_FALSE (s->capitulo.parrafos.empty());
    EXPECT_TRUE (s->aviso.contains (book.getFullPathName())) << s->aviso;
}

TEST_F (BookIntegrity, TwoTextsOfOneTitleKeepTheirOwnFolders)
{
    // Two loose chapters with the same heading.
    const auto first = documents.getChildFile ("a").getChildFile ("uno.md");
    const auto second = documents.getChildFile ("b").getChildFile ("uno.md");
    ASSERT_TRUE (first.getParentDirectory().createDirectory().wasOk() && second.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (first.replaceWithText (utf8 ("# Capítulo 1\n\nJulia subió al faro con miedo.\n\nLa tormenta golpeaba los cristales.\n")));
    ASSERT_TRUE (second.replaceWithText (utf8 ("# Capítulo 1\n\nAna bajó al puerto riendo.\n\nEl sol brillaba sobre las barcas.\n")));
    juce::String message;
    for (const auto& file : { first, second })
    {
        open (file);
        compose();
        ASSERT_TRUE (s->exportChapter (false, message)) << message;
    }
    const auto one = output().getChildFile (utf8 ("Capítulo 1")), two = output().getChildFile (utf8 ("Capítulo 1 (2)"));
    EXPECT_TRUE (one.getChildFile ("prompt.txt").loadFileAsString().contains ("Julia"));
    EXPECT_TRUE (two.getChildFile ("prompt.txt").loadFileAsString().contains ("Ana"));
    // Each text finds its own folder again.
    open (first);
    EXPECT_EQ (s->chapterFolder(), one);

    // Two books of one title by two authors: each its own book folder and character list.
    const auto bookA = writeBook (documents.getChildFile ("diario.epub"), "Diario", { { "Uno", "Julia" } });
    const auto bookB = writeBook (documents.getChildFile ("diario-de-ana.epub"), "Diario", { { "Uno", "Ana" } }, "Otra autora");
    for (const auto& book : { bookA, bookB })
    {
        open (book);
        compose();
        ASSERT_TRUE (s->exportChapter (false, message)) << message;
        s->writeCharacterFile();
    }
    EXPECT_TRUE (output().getChildFile ("Diario").getChildFile ("1. Uno").getChildFile ("prompt.txt").loadFileAsString().contains ("Julia"));
    EXPECT_TRUE (output().getChildFile ("Diario (2)").getChildFile ("1. Uno").getChildFile ("prompt.txt").loadFileAsString().contains ("Ana"));
}

TEST_F (BookIntegrity, SceneEditsSurviveAChapterChangeAFailedOpenAndAReload)
{
    const auto book = writeBook (documents.getChildFile ("faro.epub"), "El faro", { { "Uno", "Julia" }, { "Dos", "Ana" } });
    open (book);
    s->setVia (5);
    s->analyseChapter ({});
    ASSERT_TRUE (s->analisis.ok);
    {
        const StateLock lock (p->stateLock);
        s->analisis.escenas[0].resumen = "Lo que escribió la autora";
    }
    s->scenesEdited();

    // Another chapter, then back: the edit is there.
    s->selectBookChapter (1);
    EXPECT_NE (s->analisis.escenas.empty() ? std::string() : s->analisis.escenas[0].resumen, "Lo que escribió la autora");
    s->selectBookChapter (0);
    ASSERT_FALSE (s->analisis.escenas.empty());
    EXPECT_EQ (s->analisis.escenas[0].resumen, "Lo que escribió la autora");

    // A file that cannot be a chapter changes nothing.
    const auto empty = documents.getChildFile ("vacio.txt");
    ASSERT_TRUE (empty.replaceWithText ("\n\n  \n"));
    juce::String error;
    EXPECT_FALSE (s->openBookFile (empty, error));
    EXPECT_EQ (error, utf8 ("El fichero no tiene párrafos de texto."));
    EXPECT_EQ (s->libroAbierto.capitulos.size(), 2u);
    EXPECT_EQ (s->libroCapitulo, 0);
    EXPECT_EQ (s->analisis.escenas[0].resumen, "Lo que escribió la autora");

    // Reopening the same book keeps what the user left in each chapter.
    s->selectBookChapter (1);
    open (book);
    EXPECT_EQ (s->analisis.escenas[0].resumen, "Lo que escribió la autora");

    // And the current chapter's edit is in the project.
    saveAndReload();
    ASSERT_FALSE (s->analisis.escenas.empty());
    EXPECT_EQ (s->analisis.escenas[0].resumen, "Lo que escribió la autora");

    // A whole-book run takes the analysis the user left in the chapter.
    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    for (int i = 0; i < 200 && s->libroEnMarcha; ++i)
        s->advanceBookRun();
    EXPECT_TRUE (s->bookFolder().getChildFile ("1. Uno").getChildFile ("analisis.json").loadFileAsString()
                     .contains (utf8 ("Lo que escribió la autora")));
}

TEST_F (BookIntegrity, OpeningDuringAWholeBookRunIsRefusedAndTheRunKeepsItsBook)
{
    const auto book = writeBook (documents.getChildFile ("faro.epub"), "El faro", { { "Uno", "Julia" }, { "Dos", "Ana" } });
    const auto other = writeBook (documents.getChildFile ("otro.epub"), "Otro", { { "Uno", "Marta" } });
    open (book);
    s->setVia (5);
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    s->advanceBookRun();

    EXPECT_FALSE (s->openBookFile (other, error));
    EXPECT_EQ (error, utf8 ("Hay un libro en marcha: páralo antes de abrir otro fichero."));
    EXPECT_EQ (s->libro, book);
    for (int i = 0; i < 200 && s->libroEnMarcha; ++i)
        s->advanceBookRun();
    EXPECT_FALSE (s->libroEnMarcha);
    EXPECT_TRUE (s->lastBookRunText().contains ("2 de 2")) << s->lastBookRunText();
    EXPECT_FALSE (output().getChildFile ("Otro").exists());

    s->stopBookRun();
    EXPECT_TRUE (s->openBookFile (other, error)) << error;
}

TEST_F (BookIntegrity, TitlesInThreeAndFourByteScriptsExportWholeBooks)
{
    const auto cjk = [] (int n) { std::string t; for (int i = 0; i < n; ++i) t += "\xe6\xb5\xb7"; return t; };
    const auto emoji = [] (int n) { std::string t; for (int i = 0; i < n; ++i) t += "\xf0\x9f\x8c\x8a"; return t; };
    const auto book = writeBook (documents.getChildFile ("mar.epub"), cjk (90), { { emoji (100), "Julia" }, { cjk (128), "Ana" } });
    open (book);
    s->setVia (5);
    juce::String error;
    ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
    for (int i = 0; i < 200 && s->libroEnMarcha; ++i)
        s->advanceBookRun();
    EXPECT_TRUE (s->lastBookRunText().startsWith (utf8 ("Libro terminado: 2 de 2 capítulos"))) << s->lastBookRunText();
    EXPECT_TRUE (s->fallos.isEmpty()) << s->fallos.joinIntoString ("\n");

    const auto folder = s->bookFolder();
    EXPECT_EQ (folder.getFileName(), utf8 (cjk (85)));
    for (const auto& chapter : folder.findChildFiles (juce::File::findDirectories, false))
    {
        EXPECT_LE (chapter.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE (chapter.getChildFile ("musica.mid").existsAsFile()) << chapter.getFileName();
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findDirectories, false).size(), 2);
}

TEST_F (BookIntegrity, ExportingWithoutAudioRemovesTheOlderRender)
{
    const auto chapter = documents.getChildFile ("faro.txt");
    ASSERT_TRUE (chapter.replaceWithText (utf8 ("Julia subió al faro con miedo.\n\nLa tormenta golpeaba los cristales.\n")));
    open (chapter);
    compose();
    // The chapter's folder as an earlier export with audio left it.
    juce::String message;
    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    const auto folder = s->chapterFolder();
    ASSERT_TRUE (folder.getChildFile ("musica.wav").replaceWithText ("RIFF de una música anterior"));

    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    EXPECT_TRUE (folder.getChildFile ("musica.mid").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("musica.wav").exists());
}

TEST (MusicLimits, ACaptureLongerThanAProjectKeepsItsFirstBarsAndReloads)
{
    // 48 kHz and 480 ticks a quarter at the capture's 120 bpm: 960 ticks, a
    // half bar, a second.
    const auto documents = testing_support::freshFolder ("captura-larga");
    DocumentsAt documentsAt { documents };
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    constexpr int blockSize = 48000;
    p.prepareToPlay (48000.0, blockSize);
    p.startMidiCapture (480, 4);
    const auto block = [&p] (std::initializer_list<juce::MidiMessage> events)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, 0);
        juce::AudioBuffer<float> audio (2, blockSize);
        p.processBlock (audio, midi);
    };
    block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    block ({ juce::MidiMessage::noteOff (1, 60) });
    // Two seconds a bar: past the last bar a project holds, one more note.
    const int lastSecond = 2 * maxProjectBars + 10;
    for (int second = 2; second < lastSecond; ++second)
        block ({});
    block ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    block ({ juce::MidiMessage::noteOff (1, 64) });
    p.finishMidiCapture();

    EXPECT_EQ (p.baseMelody.bars, maxProjectBars);
    ASSERT_EQ (p.baseMelody.notes.size(), 1u);
    EXPECT_EQ (p.baseMelody.notes[0].pitch, 60);

    const auto file = documents.getChildFile ("captura.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    MelvaneProcessor reloaded (MultiSampler::StartupBank::none);
    ASSERT_TRUE (reloaded.loadProjectFile (file)) << reloaded.projectReadFailure;
    EXPECT_EQ (reloaded.baseMelody.bars, maxProjectBars);
}
