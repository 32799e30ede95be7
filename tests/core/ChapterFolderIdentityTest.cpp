// Which folder a chapter's work goes to: a folder made before folders were
// marked is taken only by the text it was made for, a revised chapter keeps
// its folder and its scene edits, and a renamed book file keeps its book
// folder.

#include "book/SesionLibro.h"
#include "book/TextDigest.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "tests/book/BookZipWriter.h"
#include "tests/core/GenerationTestKit.h"

#include <gtest/gtest.h>

using generation_kit::ClockAt;
using generation_kit::DocumentsAt;

namespace
{
    // Decodes the literal as UTF-8 so the accented titles and texts are read correctly rather than
    // handed over as a plain char pointer.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Nine paragraphs of one text; the tests tell texts apart by their content, e.g. this one's
    // prompt.txt contains "Julia".
    const std::vector<std::string> faro {
        "Julia subió al faro con miedo mientras la tormenta golpeaba los cristales y el mar rugía abajo entre las rocas.",
        "Martín llegó en su barca verde con pan y noticias del pueblo, y se quedó a mirar el mar con Julia hasta la noche.",
        "Por la mañana la luz volvió a girar sobre el agua tranquila y desde el puerto llegaron gritos de alegría y fiesta.",
        "Julia bajó por el camino del bosque riendo al sol, y en la casa del pueblo la esperaban todos con flores.",
        "Al caer la tarde el viento volvió frío y oscuro, y Julia cerró las ventanas con llanto mientras la sombra subía.",
        "Cuando por fin amaneció, Julia miró el horizonte limpio y supo que el invierno había terminado para siempre.",
        "Los pescadores subieron al faro con cestas de pescado fresco y se sentaron a contar historias junto a la lámpara.",
        "Martín contó que su abuelo había visto una ballena blanca cerca de las rocas, una noche de niebla espesa.",
        "Julia escribió en su cuaderno todo lo que había pasado aquel invierno, para no olvidar nunca la tormenta." };

    // A second text that shares no paragraph with faro, used as the other text that must not take
    // faro's folder and as chapter "Dos" of the book.
    const std::vector<std::string> puerto {
        "Ana bajó al puerto riendo con sus hermanos pequeños, y las gaviotas gritaban sobre las barcas recién pintadas.",
        "El sol brillaba sobre el agua verde y los pescadores cantaban al remendar las redes en el muelle de piedra.",
        "Por la tarde llegó un barco extranjero cargado de naranjas, y todo el pueblo bajó a verlo entre risas y gritos.",
        "Ana compró tres naranjas para su abuela y volvió despacio por la playa, mirando las huellas que dejaba en la arena.",
        "De noche encendieron hogueras en la arena y los niños bailaron hasta tarde alrededor del fuego, felices.",
        "Cuando todos se fueron a dormir, Ana se quedó un rato mirando las brasas y pensando en el barco de las naranjas.",
        "A la mañana siguiente el barco extranjero ya no estaba, y en el muelle solo quedaban cáscaras y cuerdas viejas.",
        "La abuela preparó mermelada con las naranjas y la guardó en tarros de cristal para el resto del invierno.",
        "Ana prometió que algún día viajaría en un barco como aquel, hasta los puertos lejanos de donde venían las naranjas." };

    /** An EPUB of two chapters, "Uno" and "Dos", by an author. */
    juce::File writeBook (const juce::File& file, const std::vector<std::string>& first, const std::vector<std::string>& second)
    {
        // Every book written here has the title "El faro" and the author "Autora", which the book
        // folder's name and the earlier fingerprint in the rename test depend on.
        return book_fixtures::writeZip (file, { book_fixtures::containerEntry(),
                                                { "OEBPS/content.opf", book_fixtures::packageXml ({ "c1", "c2" }, { "c1", "c2" }, "El faro", "Autora") },
                                                { "OEBPS/c1.xhtml", book_fixtures::pageXhtml ("Uno", first) },
                                                { "OEBPS/c2.xhtml", book_fixtures::pageXhtml ("Dos", second) } });
    }

    // Members are built in declaration order, so the documents folder, its DocumentsAt and the
    // fixed clock exist before the processor p; s points into p and lives as long as it.
    struct ChapterFolderIdentity : ::testing::Test
    {
        juce::File documents = testing_support::freshFolder ("documentos");
        DocumentsAt documentsAt { documents };
        ClockAt clock { 1700000000000 };
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        corvel::SesionLibro* s = p.getBookSession();

        // Exports land in "Quillmere" inside the documents folder; the chapter and book folders
        // the tests expect are children of it.
        juce::File output() const { return documents.getChildFile ("Quillmere"); }

        // ASSERT_TRUE in a void helper returns only from this helper, so a test goes on after a
        // failed open and fails on its own checks.
        void open (const juce::File& file)
        {
            juce::String error;
            ASSERT_TRUE (s->openBookFile (file, error)) << error;
        }

        /** Analyses without AI, composes and exports the current chapter; the export's message. */
        juce::String analyseComposeExport (bool analyse = true)
        {
            // Passing false keeps the session's current analysis, which the revision test needs so
            // its hand-edited scene summary is exported rather than replaced.
            if (analyse)
            {
                s->setVia (5);
                s->analyseChapter ({});
            }
            std::string error;
            EXPECT_TRUE (s->generateChapterMusic (error)) << error;
            juce::String message;
            EXPECT_TRUE (s->exportChapter (false, message)) << message;
            // The message lists the written files and, when the named folder belongs to another
            // text, says where this text went; the first test compares it verbatim.
            return message;
        }

        // Both loose chapters get the same "Capítulo 1" heading, so their folders compete for one
        // name.
        juce::File looseChapter (const char* name, const std::vector<std::string>& paragraphs)
        {
            std::string text = "# Capítulo 1\n\n";
            for (const auto& paragraph : paragraphs)
                text += paragraph + "\n\n";
            const auto file = documents.getChildFile (name);
            file.replaceWithText (utf8 (text.c_str()));
            return file;
        }
    };
}

TEST_F (ChapterFolderIdentity, AnUnmarkedFolderIsTakenOnlyByTheTextItsFilesWereMadeFor)
{
    const auto julia = looseChapter ("julia.md", faro), ana = looseChapter ("ana.md", puerto);
    // plain is the folder the heading names; second is the name a chapter gets, with " (2)" added,
    // when plain holds another text.
    const auto plain = output().getChildFile (utf8 ("Capítulo 1")), second = output().getChildFile (utf8 ("Capítulo 1 (2)"));

    // Julia's folder, as a version without markers left it.
    open (julia);
    analyseComposeExport();
    // Removing the marker file leaves the folder as a version without markers left it, so only its
    // prompt and analysis can identify its text.
    ASSERT_TRUE (plain.getChildFile (".quillmere-texto").deleteFile());
    // Kept so the test can check that Ana's export leaves Julia's files untouched.
    const auto juliaPrompt = plain.getChildFile ("prompt.txt").loadFileAsString();
    ASSERT_TRUE (juliaPrompt.contains ("Julia"));

    // Another text of the same title goes beside it, and says where.
    open (ana);
    // The folder is chosen on open, before any export.
    EXPECT_EQ (s->chapterFolder(), second);
    EXPECT_EQ (analyseComposeExport(), utf8 ("prompt.txt, analisis.json, mapa.csv, mapa.json, musica.mid. La carpeta Capítulo 1 "
                                             "guarda otro texto: este va en Capítulo 1 (2)."));
    EXPECT_EQ (plain.getChildFile ("prompt.txt").loadFileAsString(), juliaPrompt);

    // Julia's text finds its folder again by its prompt.
    open (julia);
    // The marker is still missing, so the match can only come from prompt.txt.
    EXPECT_EQ (s->chapterFolder(), plain);

    // Without a prompt, the folder's analysis must fit the text exactly.
    ASSERT_TRUE (plain.getChildFile ("prompt.txt").deleteFile());
    const auto fitting = plain.getChildFile ("analisis.json").loadFileAsString();
    // The first pair restores the analysis Julia's own export wrote, which still fits; the second
    // is a single scene from 1 to 2, which does not fit, so the folder is refused.
    for (const auto& [analysis, takenByJulia] : { std::pair { fitting, true },
                                                  std::pair { juce::String (R"({"escenas":[{"desde":1,"hasta":2}]})"), false } })
    {
        ASSERT_TRUE (plain.getChildFile ("analisis.json").replaceWithText (analysis));
        // chapterFolder is judged from the folder's contents at each call, so each rewrite of the
        // analysis changes the answer.
        EXPECT_EQ (s->chapterFolder() == plain, takenByJulia) << analysis;
    }
    // A folder holding nothing is anybody's.
    ASSERT_TRUE (plain.deleteRecursively() && plain.createDirectory().wasOk());
    EXPECT_EQ (s->chapterFolder(), plain);
}

TEST_F (ChapterFolderIdentity, ARevisedChapterKeepsItsFolderAndItsSceneEdits)
{
    // selectBookChapter (1) picks the second chapter, "Dos", whose folder is numbered from one as
    // "2. Dos".
    open (writeBook (documents.getChildFile ("faro.epub"), faro, puerto));
    s->selectBookChapter (1);
    s->setVia (5);
    s->analyseChapter ({});
    ASSERT_TRUE (s->analisis.ok);
    {
        // The scene summary is written while holding the processor's state lock.
        const StateLock lock (p.stateLock);
        s->analisis.escenas[0].resumen = "Lo que escribió la autora";
    }
    // Marks the scenes as edited by hand, so the export saves this summary with the folder's
    // analysis, where the revised book finds it again.
    s->scenesEdited();
    // No re-analysis here, since analysing again would overwrite the hand-written summary.
    analyseComposeExport (false);
    const auto folder = s->chapterFolder();
    ASSERT_EQ (folder.getFileName(), "2. Dos");

    // One comma more in the second chapter, in a new file of the book.
    auto revised = puerto;
    // Puts a comma before " cargado" in the third paragraph, giving "extranjero, cargado", which
    // the new prompt must contain.
    revised[2].insert (revised[2].find (" cargado"), ",");
    open (writeBook (documents.getChildFile ("faro-revisado.epub"), faro, revised));
    s->selectBookChapter (1);
    EXPECT_EQ (s->chapterFolder(), folder);
    ASSERT_TRUE (s->analisis.ok) << "the saved analysis fits the revised text";
    EXPECT_EQ (s->analisis.escenas[0].resumen, "Lo que escribió la autora");

    const auto message = analyseComposeExport (false);
    // The revised text is recognised as the same chapter, so no "otro texto" notice is given.
    EXPECT_FALSE (message.contains ("otro texto")) << message;
    EXPECT_EQ (s->chapterFolder(), folder);
    EXPECT_TRUE (folder.getChildFile ("prompt.txt").loadFileAsString().contains ("extranjero, cargado"));
    // No second folder was made for the revision.
    EXPECT_FALSE (folder.getSiblingFile ("2. Dos (2)").exists());

    // A different text in the same place is not a revision.
    open (writeBook (documents.getChildFile ("otro.epub"), faro, faro));
    s->selectBookChapter (1);
    EXPECT_EQ (s->chapterFolder().getFileName(), "2. Dos (2)");
}

TEST_F (ChapterFolderIdentity, ARenamedBookFileKeepsItsBookFolder)
{
    const auto book = writeBook (documents.getChildFile ("faro.epub"), faro, puerto);
    open (book);
    analyseComposeExport();
    const auto bookFolder = s->bookFolder(), chapterFolder = s->chapterFolder();
    ASSERT_EQ (bookFolder, output().getChildFile ("El faro"));

    const auto renamed = documents.getChildFile ("El faro (final).epub");
    // Only the file's name changes; the book folder must still be found.
    ASSERT_TRUE (book.moveFileTo (renamed));
    open (renamed);
    EXPECT_EQ (s->bookFolder(), bookFolder);
    EXPECT_EQ (s->chapterFolder(), chapterFolder);
    EXPECT_TRUE (s->analisis.ok) << "the chapter's saved analysis is found again";

    // A book folder marked the way earlier versions marked it (the file's
    // name in the fingerprint) is still this book's.
    const auto earlier = corvel::textDigest ((utf8 ("El faro\nAutora\n") + renamed.getFileName()).toStdString());
    ASSERT_TRUE (bookFolder.getChildFile (".quillmere-texto").replaceWithText (juce::String (earlier) + "\n"));
    // The book folder is still recognised with this older marker in place.
    EXPECT_EQ (s->bookFolder(), bookFolder);
}
