/*
 * Tests the export of one chapter of an opened book into its own folder under the output folder,
 * plus the naming of chapter folders and the book-wide character file. The fixture sets a fresh
 * documents folder, builds a processor with a sine bank, and fills the book session with three
 * chapters; the first has a split text, an analysis, a plan and two notes. Each test then calls
 * exportChapter or writeCharacterFile and checks the files on disk and the exact message. Failure
 * tests put a folder, a FIFO or a full disk where a file goes. The documents override must be set
 * before the processor is built and cleared only after it is destroyed.
 */
#include "book/LexiconAnalysis.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/SmallDisk.h"
#include "tests/platform/NodesNotFiles.h"
#include "tests/export/DawKitSupport.h"
#include "tests/sampler/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cstring>
#include <thread>

namespace
{
    using testing_support::freshFolder;

    /** A checker's answer, trimmed. */
    std::string run (const juce::String& command)
    {
        // runCommand gives a pair whose first member is the command's output; trimming drops the
        // trailing newline, so answers compare directly with strings such as "2" or "list".
        return juce::String (testing_support::runCommand (command).first).trim().toStdString();
    }

    // Three paragraphs with a scene-break line between the second and third; the same text serves
    // as all three chapters of the book.
    const char* chapterText =
        "Julia subió al faro con miedo. La tormenta golpeaba los cristales y el mar rugía abajo.\n\n"
        "Martín llegó en su barca verde con pan y noticias del pueblo, y se quedó a mirar el mar.\n\n"
        "* * *\n\n"
        "Por la noche la luz volvió a girar y desde el puerto llegaron gritos de alegría.\n\n";

    /** A processor with the sine bank, its output folder in a fresh documents
        folder, and a book "Diario.epub" without a title whose first chapter
        has an analysis, a plan and notes. */
    struct ChapterExport : ::testing::Test
    {
        // Each test gets its own fresh documents folder, made before SetUp runs.
        juce::File documents = freshFolder ("documentos");
        std::unique_ptr<MelvaneProcessor> p;
        corvel::SesionLibro* s = nullptr;

        // The override is installed before the processor exists, so anything the processor
        // resolves against the documents folder, including getOutputFolder, points into the fresh
        // folder.
        void SetUp() override
        {
            platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
            p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
            ASSERT_TRUE (p->sampler.loadBank (testing_support::sinePresets (40).writeTo (documents.getChildFile ("b.sf2"))));
            // The 48000 Hz rate set here is the rate the exported WAV is expected to carry.
            p->prepareToPlay (48000.0, 512);
            s = p->getBookSession();

            // The second chapter has an empty title, which the folder-name test uses to get the
            // generic "Capítulo 2" name.
            s->libroAbierto.capitulos = { { "La tormenta", chapterText }, { {}, chapterText }, { "El puerto", chapterText } };
            // Only the file's name is used, so it need not exist; "Diario", its name without
            // extension, names the book folder.
            s->libro = documents.getChildFile ("Diario.epub");
            s->libroCapitulo = 0;
            s->texto = chapterText;
            // The text is set and split before s->capitulo is handed to the analysis and the plan,
            // in that order.
            s->splitParagraphs();
            s->analisis = corvel::analyseWithoutAi (s->capitulo);
            ASSERT_TRUE (s->analisis.ok);
            s->plan = corvel::structureFromAnalysis (s->capitulo, s->analisis, {});
            // hayPlan is the flag exportChapter checks first; clearing it yields "Primero genera
            // la música." and no folder at all.
            s->hayPlan = true;
            // Two notes of 1920 ticks each, the second starting where the first ends; as whole
            // notes at 112 bpm that is 8 beats, 8 × 60 / 112 ≈ 4.29 s of music before the tail.
            p->parts[0] = { { 69, 0, 1920, 100, 0 }, { 72, 1920, 1920, 90, 0 } };
            // The notes above stand for this chapter's music.
            s->musicaInstalada = p->chapterMusicToken = "capitulo-1";
        }

        // Teardown runs in the reverse order of SetUp: the processor goes first, then the override
        // is cleared.
        void TearDown() override
        {
            p.reset();
            platform::setShellFolderOverride (platform::ShellFolder::documents, {});
        }

        // Chapter index 0 becomes "1." before its title, inside the book folder named after the
        // EPUB file.
        juce::File chapterFolder() const { return getOutputFolder().getChildFile ("Diario").getChildFile ("1. La tormenta"); }

        /** Waits for the render the export started and takes its result. */
        bool renderWritten()
        {
            // Polls every 5 ms for up to 60 s; on timeout message stays empty, so the comparison
            // fails and the test sees false rather than hanging.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            juce::String message;
            while (! p->takeRenderMessage (message) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            return message == "Audio exportado: " + chapterFolder().getChildFile ("musica.wav").getFullPathName();
        }
    };
}

TEST_F (ChapterExport, WritesEveryFileIntoTheChapterFolderOfTheBookNamedAfterItsFile)
{
    EXPECT_EQ (s->bookFolder(), getOutputFolder().getChildFile ("Diario"));
    EXPECT_EQ (s->chapterFolder(), chapterFolder());

    juce::String message;
    // Passing true also starts the WAV render in the background, which is why the message lists
    // musica.wav as still rendering.
    ASSERT_TRUE (s->exportChapter (true, message)) << message;
    EXPECT_EQ (message, "prompt.txt, analisis.json, mapa.csv, mapa.json, musica.mid, musica.wav (renderizando)");
    ASSERT_TRUE (renderWritten());

    const auto folder = chapterFolder();
    for (const char* name : { "prompt.txt", "analisis.json", "mapa.csv", "mapa.json" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (bytes));
        EXPECT_FALSE (bytes.toString().startsWith (juce::String::fromUTF8 ("\xef\xbb\xbf")));
        // Every text file must be free of a leading byte-order prefix and of carriage returns, so
        // lines end in a bare newline.
        EXPECT_FALSE (bytes.toString().containsChar ('\r'));
    }
    // Python's json module must parse both files; mapa.json holds a list at the top and
    // analisis.json an object.
    for (const char* name : { "analisis.json", "mapa.json" })
        EXPECT_EQ (run ("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); print(type(d).__name__)\" "
                        + folder.getChildFile (name).getFullPathName().quoted()),
                   juce::String (name) == "mapa.json" ? "list" : "dict") << name;
    // The exported analysis keeps exactly the scenes the session's analysis holds.
    EXPECT_EQ (run ("/usr/bin/python3 -c \"import json,sys; print(len(json.load(open(sys.argv[1]))['escenas']))\" "
                    + folder.getChildFile ("analisis.json").getFullPathName().quoted()),
               std::to_string (s->analisis.escenas.size()));

    juce::MemoryBlock orchestra, music;
    ASSERT_TRUE (getOutputFolder().getChildFile (orchestraMidiFileName).loadFileAsData (orchestra));
    ASSERT_TRUE (folder.getChildFile ("musica.mid").loadFileAsData (music));
    // A MIDI file's header chunk alone is 14 bytes, so anything larger carries at least part of a
    // track.
    EXPECT_GT (music.getSize(), 14u);
    // The chapter's MIDI is byte for byte the orchestra file written to the output folder.
    EXPECT_TRUE (music == orchestra);

    const auto wav = folder.getChildFile ("musica.wav").getFullPathName().quoted();
    EXPECT_EQ (run ("soxi -c " + wav), "2");
    EXPECT_EQ (run ("soxi -r " + wav), "48000");
    // Two whole notes at the default 112 bpm (4.29 s) and the 4 s tail.
    EXPECT_NEAR (std::stod (run ("soxi -D " + wav)), 8.29, 0.05);
}

TEST_F (ChapterExport, ARepeatReplacesTheFilesAndLeavesNothingElseBehind)
{
    juce::String message;
    // With false, no WAV is rendered and musica.wav is absent from the list.
    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    EXPECT_EQ (message, "prompt.txt, analisis.json, mapa.csv, mapa.json, musica.mid");

    const auto folder = chapterFolder();
    ASSERT_TRUE (folder.getChildFile ("mapa.csv").replaceWithText ("viejo"));
    ASSERT_TRUE (folder.getChildFile ("musica.mid").replaceWithText ("viejo"));
    // The analysis and the notes are changed before the repeat so the replaced files are expected
    // to differ from the first export.
    s->analisis.tono_general = "sombrío";
    p->parts[0].push_back ({ 76, 3840, 480, 80, 0 });

    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    EXPECT_NE (folder.getChildFile ("mapa.csv").loadFileAsString(), "viejo");
    EXPECT_TRUE (folder.getChildFile ("analisis.json").loadFileAsString().contains (juce::String::fromUTF8 ("sombrío")));
    juce::MemoryBlock orchestra, music;
    ASSERT_TRUE (getOutputFolder().getChildFile (orchestraMidiFileName).loadFileAsData (orchestra));
    ASSERT_TRUE (folder.getChildFile ("musica.mid").loadFileAsData (music));
    EXPECT_TRUE (music == orchestra);
    // The five files and the marker saying which text the folder holds.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 6);
    // The marker holds the digest of the chapter's text, tying the folder to the text it was
    // exported from.
    EXPECT_EQ (folder.getChildFile (".quillmere-texto").loadFileAsString().trim().toStdString(),
               corvel::SesionLibro::chapterDigest (s->texto));
}

TEST_F (ChapterExport, FailuresNameWhatCouldNotBeWritten)
{
    juce::String message;
    // Without a plan the export refuses before creating anything, not even the book folder.
    s->hayPlan = false;
    EXPECT_FALSE (s->exportChapter (false, message));
    EXPECT_EQ (message, "Primero genera la música.");
    EXPECT_FALSE (getOutputFolder().getChildFile ("Diario").exists());
    s->hayPlan = true;

    // A file where the book's folder should be: not even root can make a folder below it.
    ASSERT_TRUE (getOutputFolder().getChildFile ("Diario").replaceWithText ("no soy una carpeta"));
    EXPECT_FALSE (s->exportChapter (false, message));
    // The error names the chapter folder, the one exportChapter was trying to create.
    EXPECT_EQ (message, "No se puede crear la carpeta " + chapterFolder().getFullPathName());
    ASSERT_TRUE (getOutputFolder().getChildFile ("Diario").deleteFile());

    // A folder where "mapa.csv" should be: the files before it are written, the rest are not.
    ASSERT_TRUE (chapterFolder().getChildFile ("mapa.csv").createDirectory().wasOk());
    // The message lists names through mapa.json, then the failure naming mapa.csv with the EISDIR
    // text, then musica.mid; analisis.json exists on disk afterwards while mapa.json does not.
    EXPECT_FALSE (s->exportChapter (false, message));
    EXPECT_EQ (message, "prompt.txt, analisis.json, mapa.csv, mapa.json (no se pudo escribir "
                            + chapterFolder().getChildFile ("mapa.csv").getFullPathName() + ": "
                            + juce::String (std::strerror (EISDIR)) + "), musica.mid");
    EXPECT_TRUE (chapterFolder().getChildFile ("analisis.json").existsAsFile());
    EXPECT_FALSE (chapterFolder().getChildFile ("mapa.json").exists());
    ASSERT_TRUE (chapterFolder().getChildFile ("mapa.csv").deleteRecursively());

    // A folder where the orchestra's MIDI file should be: the MIDI names the
    // file and the reason, as the other files do, and is not listed.
    const auto orchestra = getOutputFolder().getChildFile (orchestraMidiFileName);
    // With a folder at the orchestra's MIDI path, musica.mid drops out of the list and the failure
    // note follows the text files instead.
    ASSERT_TRUE (orchestra.deleteFile());
    ASSERT_TRUE (orchestra.createDirectory().wasOk());
    EXPECT_FALSE (s->exportChapter (false, message));
    EXPECT_EQ (message, "prompt.txt, analisis.json, mapa.csv, mapa.json (no se pudo escribir "
                            + orchestra.getFullPathName() + ": " + juce::String (std::strerror (EISDIR)) + ")");
    ASSERT_TRUE (orchestra.deleteRecursively());

    // Nothing to render: the WAV cannot start.
    for (auto& part : p->parts)
        part.clear();
    // With every part empty the MIDI fails and the WAV cannot start, each noted in turn at the end
    // of the message.
    EXPECT_FALSE (s->exportChapter (true, message));
    EXPECT_TRUE (message.endsWith (" (el MIDI ha fallado) (el WAV no ha podido empezar: hay otro render en curso?)")) << message;
}

TEST_F (ChapterExport, AFifoAtAnyOfTheChapterFilesIsLeftAsItWasAndTheExportSaysWhy)
{
    const auto reason = juce::String::fromUTF8 ("es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba");
    // Each pass exports normally first so the folder exists, then swaps one file for a FIFO; the
    // marker file is included, and its failure stops the export with a message of its own.
    for (const auto* name : { ".quillmere-texto", "prompt.txt", "analisis.json", "mapa.csv", "mapa.json", "musica.mid" })
    {
        SCOPED_TRACE (name);
        juce::String message;
        ASSERT_TRUE (s->exportChapter (false, message)) << message;
        const auto fifo = chapterFolder().getChildFile (name);
        ASSERT_TRUE (fifo.deleteFile());
        if (const auto why = testing_support::makeNode (fifo, testing_support::NodeKind::fifo); ! why.empty())
            GTEST_SKIP() << "cannot make " << why << " here";
        const auto before = testing_support::nodeIdentity (fifo);

        // The watch notices if the export blocks opening the FIFO; done() ends the watch before
        // stuck() is read.
        testing_support::FifoWatch watch (fifo, std::chrono::seconds (20)); // ten times what a busy machine needs
        EXPECT_FALSE (s->exportChapter (false, message));
        watch.done();

        EXPECT_FALSE (watch.stuck()) << "the export waited on the FIFO";
        // Same node before and after: the export neither wrote into, removed nor replaced the
        // FIFO.
        EXPECT_EQ (testing_support::nodeIdentity (fifo), before);
        const auto told = fifo.getFullPathName() + ": " + reason;
        if (juce::String (name) == ".quillmere-texto")
            EXPECT_EQ (message, "No se ha podido escribir el archivo " + told);
        else
            EXPECT_TRUE (message.contains (" (no se pudo escribir " + told + ")")) << message;
        ASSERT_TRUE (fifo.deleteFile());
    }
}

TEST_F (ChapterExport, AFullDiskKeepsTheFilesOfTheLastExportAndSaysWhy)
{
    const auto folder = chapterFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // A 256 KB file system is mounted over the chapter folder; the test is skipped where mounting
    // is not possible.
    testing_support::SmallDisk disk (folder, "256k");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    juce::String message;
    ASSERT_TRUE (s->exportChapter (false, message)) << message;
    const auto names = disk.namesHeld();
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& name : names)
        folder.getChildFile (name).loadFileAsData (before[name]);

    ASSERT_TRUE (disk.fill());
    s->analisis.tono_general = "otro";
    p->parts[0].push_back ({ 76, 3840, 480, 80, 0 });
    EXPECT_FALSE (s->exportChapter (false, message));

    const auto reason = juce::String (std::strerror (ENOSPC));
    // With the disk full, writing prompt.txt fails and so does musica.mid; each failure names its
    // path and the ENOSPC text.
    EXPECT_EQ (message, "prompt.txt, analisis.json, mapa.csv, mapa.json (no se pudo escribir "
                            + folder.getChildFile ("prompt.txt").getFullPathName() + ": " + reason + ") (no se pudo escribir "
                            + folder.getChildFile ("musica.mid").getFullPathName() + ": " + reason + ")");
    // The failed export leaves the same names and the same bytes as the previous one.
    EXPECT_EQ (disk.namesHeld(), names);
    for (const auto& name : names)
    {
        juce::MemoryBlock now;
        folder.getChildFile (name).loadFileAsData (now);
        EXPECT_TRUE (now == before[name]) << name;
    }
}

TEST_F (ChapterExport, FolderNamesStayTheSameInEnglishAndForUnusableHeadings)
{
    s->libroCapitulo = 1;
    const auto untitled = s->chapterFolder();
    // An untitled chapter gets its one-based number and a generic name, and the folder name does
    // not change with the interface language.
    EXPECT_EQ (untitled.getFileName(), juce::String::fromUTF8 ("2. Capítulo 2"));
    {
        testing_support::ScopedLanguage english (1);
        EXPECT_EQ (s->chapterFolder(), untitled);
    }

    // A loose chapter named only with characters a file name cannot hold.
    s->libroAbierto = {};
    // A loose chapter, not part of a book, goes straight under the output folder; names with only
    // unusable characters, or "..", fall back to "Capitulo".
    s->libroCapitulo = -1;
    s->nombre = " :?* ";
    EXPECT_EQ (s->chapterFolder(), getOutputFolder().getChildFile ("Capitulo"));
    s->nombre = "..";
    EXPECT_EQ (s->chapterFolder(), getOutputFolder().getChildFile ("Capitulo"));
}

TEST_F (ChapterExport, TheCharacterFileListsEachNameWithItsChapters)
{
    const auto book = getOutputFolder().getChildFile ("Diario");
    // With no chapter analyses on disk, no file is written and an empty File is returned.
    EXPECT_EQ (s->writeCharacterFile(), juce::File());
    EXPECT_FALSE (book.getChildFile ("personajes.txt").exists());

    const auto analysisWith = [] (const char* character, const char* place) {
        return juce::String ("{\"escenas\": [{\"desde\": 1, \"hasta\": 3, \"personajes\": [\"") + character
               + "\"], \"lugar\": \"" + place + "\"}]}";
    };
    ASSERT_TRUE (book.getChildFile ("1. La tormenta").createDirectory().wasOk());
    ASSERT_TRUE (book.getChildFile ("3. El puerto").createDirectory().wasOk());
    ASSERT_TRUE (book.getChildFile ("1. La tormenta/analisis.json").replaceWithText (analysisWith ("Ana", "Puerto")));
    // "Ana" and "ANA" are one character: a single line lists both chapters, spelled as chapter 1
    // has it; places carry the "(lugar)" mark.
    ASSERT_TRUE (book.getChildFile ("3. El puerto/analisis.json").replaceWithText (analysisWith ("ANA", "Puerto")));

    const auto file = s->writeCharacterFile();
    ASSERT_EQ (file, book.getChildFile ("personajes.txt"));
    EXPECT_EQ (file.loadFileAsString(),
               juce::String::fromUTF8 ("Libro\n\n"
                                       "Cada personaje y cada lugar tiene su tema, que vuelve en cada capítulo en que sale.\n\n"
                                       "Ana: capítulos 1, 3\n"
                                       "Puerto (lugar): capítulos 1, 3\n"));

    // A write that fails is reported as no file, and the old file stays.
    ASSERT_TRUE (file.deleteFile());
    // A folder at the file's path makes the write fail, reported as an empty File.
    ASSERT_TRUE (file.createDirectory().wasOk());
    EXPECT_EQ (s->writeCharacterFile(), juce::File());
}

TEST_F (ChapterExport, OneCharacterSpelledTwoWaysIsOneLineAsItIsOneTheme)
{
    const auto book = getOutputFolder().getChildFile ("Diario");
    const auto analysisWith = [] (const char* character, const char* place) {
        return juce::String::fromUTF8 ("{\"escenas\": [{\"desde\": 1, \"hasta\": 3, \"personajes\": [\"") + juce::String::fromUTF8 (character)
               + "\"], \"lugar\": \"" + juce::String::fromUTF8 (place) + "\"}]}";
    };
    ASSERT_TRUE (book.getChildFile ("1. La tormenta").createDirectory().wasOk());
    ASSERT_TRUE (book.getChildFile ("3. El puerto").createDirectory().wasOk());
    ASSERT_TRUE (book.getChildFile ("1. La tormenta/analisis.json").replaceWithText (analysisWith ("Tomás", "Muelle")));
    ASSERT_TRUE (book.getChildFile ("3. El puerto/analisis.json").replaceWithText (analysisWith ("Tomas", "muelle")));

    // "Tomás"/"Tomas" and "Muelle"/"muelle" each merge into one line; the spelling kept is chapter
    // 1's, which here is also the accented, capitalized one.
    EXPECT_EQ (s->writeCharacterFile().loadFileAsString(),
               juce::String::fromUTF8 ("Libro\n\n"
                                       "Cada personaje y cada lugar tiene su tema, que vuelve en cada capítulo en que sale.\n\n"
                                       "Tomás: capítulos 1, 3\n"
                                       "Muelle (lugar): capítulos 1, 3\n"));
}
