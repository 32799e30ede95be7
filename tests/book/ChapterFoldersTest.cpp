/*
 * Checks how chapter headings become folder names and how the per-chapter files land on disk. Each
 * heading must give a folder directly inside the output folder. Long names are cut to a byte
 * limit, and a book folder falls back to the book's file name. The character file merges names and
 * places that differ only in case. The four chapter texts are written in a fixed order with LF
 * line ends and stop at the first file that fails. The nameCases table drives the first test; the
 * ChapterTextFiles fixture gives each test a fresh folder and four prepared texts.
 */
#include "book/ChapterExportFiles.h"
#include "book/ChapterFolders.h"
#include "book/CharacterFile.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

using testing_support::freshFolder;

namespace
{
    // One heading as read from a book, with the folder name legalFolderName must give for it; both
    // are UTF-8 literals turned into juce::String with fromUTF8.
    struct NameCase
    {
        const char* heading;
        const char* folder;
    };

    // Headings come from book files: each must give a folder directly inside
    // the output folder, whatever it holds.
    const NameCase nameCases[] = {
        { "3. La tormenta", "3. La tormenta" },
        { "  4. Capítulo 4 \t", "4. Capítulo 4" },
        { "Él dijo: «¿sí?»", "Él dijo «¿sí»" },
        { "", "Capitulo" },
        { "   ", "Capitulo" },
        { ".", "Capitulo" },
        { "..", "Capitulo" },
        { " ... ", "Capitulo" },
        { "/", "Capitulo" },
        { "\\:*?\"<>|#@,;^", "Capitulo" },
        { ": ? :", "Capitulo" },
        { "\n\t\x01", "Capitulo" },
        { "../../etc", "....etc" },
        { "../..", "Capitulo" },
        { "a/../../b", "a....b" },
        { "~", "~" },
        { "~root", "~root" },
        { "Uno\nDos", "UnoDos" },
    };
}

// Each case passes through legalFolderName and folderInside, then gets a real folder and a file in
// it. Many cases collapse to "Capitulo", so that folder is created again, and createDirectory must
// still report success for an existing folder.
TEST (ChapterFolders, EveryHeadingGivesAFolderInsideTheOutputFolder)
{
    // The output folder sits one level below a fresh container, so the final child count can catch
    // anything written beside it rather than inside it.
    const auto container = freshFolder ("nombres");
    const auto output = container.getChildFile ("salida");
    ASSERT_TRUE (output.createDirectory().wasOk());
    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.heading);
        const auto heading = juce::String::fromUTF8 (c.heading);
        EXPECT_EQ (corvel::legalFolderName (heading), juce::String::fromUTF8 (c.folder));

        // The folder must be a direct child of output, whatever the heading held, including "..",
        // separators or control characters.
        const auto folder = corvel::folderInside (output, heading);
        EXPECT_EQ (folder.getParentDirectory(), output);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("prueba.txt").replaceWithText ("x"));
        // liesInside is checked on a real file, so the check covers a path that exists on disk.
        EXPECT_TRUE (corvel::liesInside (folder.getChildFile ("prueba.txt"), output));
    }
    // Everything written stayed in the output folder, and nothing else appeared beside it.
    EXPECT_EQ (container.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// Checks the byte cut on ASCII and multibyte names, then the title fallback for book folders.
TEST (ChapterFolders, LongHeadingsAreCutToAFileNameAndBookFoldersFallBackToTheFileName)
{
    // Cut to Linux's 255 bytes, on a character boundary, without a trailing blank.
    const auto longName = corvel::legalFolderName (juce::String::repeatedString ("palabra ", 60));
    // 60 copies of "palabra " are 480 bytes. Cutting at 255 lands right after the 32nd "palabra"
    // (31 × 8 + 7), so no blank trails and the bounds hold.
    EXPECT_LE (longName.getNumBytesAsUTF8(), 255u);
    EXPECT_GE (longName.getNumBytesAsUTF8(), 248u);
    EXPECT_TRUE (longName.startsWith ("palabra palabra"));
    EXPECT_FALSE (longName.endsWithChar (' '));
    struct ScriptCase
    {
        const char* character;
        int count;
        int keptCharacters;
    };
    // The kept count is 255 bytes divided by the character's UTF-8 length, rounded down: 63 × 4 =
    // 252, 85 × 3 = 255 and 127 × 2 = 254. The cut never splits a character.
    for (const auto& c : { ScriptCase { "\xf0\x9f\x8c\x8a", 100, 63 }, ScriptCase { "\xe6\xb5\xb7", 128, 85 },
                           ScriptCase { "\xc3\xb1", 200, 127 } })
    {
        const auto one = juce::String::fromUTF8 (c.character);
        const auto name = corvel::legalFolderName (juce::String::repeatedString (one, c.count));
        EXPECT_EQ (name, juce::String::repeatedString (one, c.keptCharacters)) << c.character;
        // A second argument of 4 must leave the name at most 251 bytes, four under the full limit.
        EXPECT_EQ (corvel::legalFolderName (juce::String::repeatedString (one, c.count), 4).getNumBytesAsUTF8() <= 251u, true);
    }

    // An empty or blank title gives the file name without its extension; a real title is used as
    // given.
    const juce::File book ("/libros/Diario.epub");
    EXPECT_EQ (corvel::bookFolderName ({}, book), "Diario");
    EXPECT_EQ (corvel::bookFolderName ("  ", book), "Diario");
    EXPECT_EQ (corvel::bookFolderName ("La isla", book), "La isla");
}

// Chapter numbers gather under the first spelling of each name. A leading "@" marks a place, which
// prints without the mark and with the "(lugar)" tag.
TEST (CharacterFile, PlacesAndNamesThatDifferInCaseShareOneLine)
{
    std::vector<corvel::CharacterEntry> entries;
    corvel::addChapterNames (entries, { "Ana", "@Puerto" }, 1);
    corvel::addChapterNames (entries, { "ANA", "Tomás" }, 2);
    corvel::addChapterNames (entries, { "@puerto", "tomás" }, 3);

    EXPECT_EQ (corvel::characterFileText ("La isla", entries),
               juce::String::fromUTF8 ("La isla\n\n"
                                       "Cada personaje y cada lugar tiene su tema, que vuelve en cada capítulo en que sale.\n\n"
                                       "Ana: capítulos 1, 2\n"
                                       "Puerto (lugar): capítulos 1, 3\n"
                                       "Tomás: capítulos 2, 3\n"));

    // Language 1 switches the text to English for this scope only; an empty title then becomes
    // "Book".
    testing_support::ScopedLanguage english (1);
    EXPECT_EQ (corvel::characterFileText ({}, { { "@Puerto", { "1", "3" } } }),
               "Book\n\nEvery character and every place has its theme, which returns in each chapter where it appears.\n\n"
               "Puerto (place): chapters 1, 3\n");
}

// The prompt starts with a byte-order mark and mixes CRLF, a lone CR and LF, so the writer's
// line-end handling is visible in the bytes read back.
class ChapterTextFiles : public ::testing::Test
{
protected:
    juce::File folder = freshFolder ("capitulo");
    std::vector<corvel::ChapterTextFile> files =
        corvel::chapterTextFiles ("\xef\xbb\xbf" "Prompt\r\nsegunda\rtercera\n", "{\"escenas\": []}\n", "a;b\r\n", "[]\n");
};

TEST_F (ChapterTextFiles, AreWrittenInOrderWithLfLineEndsAndARepeatReplacesThem)
{
    // An empty juce::File means every file was written.
    EXPECT_EQ (corvel::writeChapterTextFiles (folder, files), juce::File());
    // Reading raw bytes rather than a string keeps the leading mark visible in the comparison.
    juce::MemoryBlock prompt;
    ASSERT_TRUE (folder.getChildFile ("prompt.txt").loadFileAsData (prompt));
    // The text's own leading mark is content; the writer adds none.
    EXPECT_EQ (prompt.toString(), juce::String::fromUTF8 ("\xef\xbb\xbf" "Prompt\nsegunda\ntercera\n"));
    EXPECT_EQ (folder.getChildFile ("mapa.csv").loadFileAsString(), "a;b\n");

    // A second write with changed texts must replace the earlier files in place.
    files[1].texto = "{}\n";
    files[3].texto = "[1]\n";
    EXPECT_EQ (corvel::writeChapterTextFiles (folder, files), juce::File());
    EXPECT_EQ (folder.getChildFile ("analisis.json").loadFileAsString(), "{}\n");
    EXPECT_EQ (folder.getChildFile ("mapa.json").loadFileAsString(), "[1]\n");
    // Nothing but the four files: no temporary file stays behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4);
    // The list names the files in the order they are written.
    EXPECT_EQ (corvel::chapterTextFileList(), "prompt.txt, analisis.json, mapa.csv, mapa.json");
}

TEST_F (ChapterTextFiles, StopAtTheFileThatCannotBeWrittenAndNameIt)
{
    // A folder where the file should go: not even root can replace it with a file.
    ASSERT_TRUE (folder.getChildFile ("analisis.json").createDirectory().wasOk());
    // The first failing file is returned. prompt.txt, written before it, stays, and mapa.csv,
    // after it, is never attempted.
    EXPECT_EQ (corvel::writeChapterTextFiles (folder, files), folder.getChildFile ("analisis.json"));
    EXPECT_TRUE (folder.getChildFile ("prompt.txt").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("mapa.csv").exists());

    // A folder below a regular file cannot exist: the first file is named.
    const auto blocked = folder.getChildFile ("prompt.txt").getChildFile ("dentro");
    // The target folder lies under a regular file, so the very first file cannot be written.
    EXPECT_EQ (corvel::writeChapterTextFiles (blocked, files), blocked.getChildFile ("prompt.txt"));
}
