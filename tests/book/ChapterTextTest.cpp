// Chapter text: paragraphs, titles, breaks and reading times; the shared text
// helpers, checked against Python's unicodedata and json where they can be.

#include "book/ChapterText.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvel;

namespace
{
    // Judging by the reading times checked below, this pace is 230 words a minute, 0.4 s added per
    // paragraph and 2.0 s per break.
    const ReadingPace sessionPace { 230.0, 0.4, 2.0 };

    // Paragraph texts in order, for comparison with a case's expected list.
    std::vector<std::string> textsOf (const TextoCapitulo& c)
    {
        std::vector<std::string> texts;
        for (const auto& p : c.parrafos)
            texts.push_back (p.texto);
        return texts;
    }

    // Break flag of each paragraph in order; 1 marks a paragraph that follows a scene break.
    std::vector<int> breaksOf (const TextoCapitulo& c)
    {
        std::vector<int> flags;
        for (const auto& p : c.parrafos)
            flags.push_back (p.separador);
        return flags;
    }
}

TEST (ChapterText, SplitsTheEdgeCasesOfTheTable)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string title;
        std::vector<std::string> paragraphs;
        std::vector<int> breaks;
    };
    // One blank line keeps line mode, where each line is a paragraph. Two or more interior blank
    // lines switch to blank-line mode, which joins the lines between blanks with a space. Blank
    // lines at either end never decide the mode.
    const Case cases[] = {
        { "one blank line: line mode", "uno\ndos\n\ntres\n", "", { "uno", "dos", "tres" }, { 0, 0, 0 } },
        { "two blank lines: blank-line mode", "uno\ndos\n\ntres\n\ncuatro", "", { "uno dos", "tres", "cuatro" }, { 0, 0, 0 } },
        { "trailing blank lines do not make blank-line mode", "uno\ndos\ntres\n\n\n", "", { "uno", "dos", "tres" }, { 0, 0, 0 } },
        { "CR LF text ending in blank lines", "uno\r\ndos\r\ntres\r\n\r\n\r\n", "", { "uno", "dos", "tres" }, { 0, 0, 0 } },
        { "leading blank lines do not count either", "\n\n\nuno\ndos", "", { "uno", "dos" }, { 0, 0 } },
        { "a break between paragraphs", "uno\n* * *\ndos", "", { "uno", "dos" }, { 0, 1 } },
        { "a break before the first paragraph is ignored", "* * *\nuno\ndos", "", { "uno", "dos" }, { 0, 0 } },
        { "three breaks in a row count once", "uno\n* * *\n***\n~~~\ndos", "", { "uno", "dos" }, { 0, 1 } },
        { "a heading with '#'", "# Capítulo 3\nuno", "Capítulo 3", { "uno" }, { 0 } },
        { "a Roman numeral heading", "XII\nuno", "XII", { "uno" }, { 0 } },
        { "'Capítulo 2.' is a heading", "Capítulo 2.\nuno", "Capítulo 2.", { "uno" }, { 0 } },
        { "'Prólogo.' is not", "Prólogo.\nuno", "", { "Prólogo.", "uno" }, { 0, 0 } },
        { "a second heading stays a paragraph", "Capítulo 1\nuno\nCapítulo 2", "Capítulo 1", { "uno", "Capítulo 2" }, { 0, 0 } },
        { "'...' is no paragraph and keeps a pending break", "uno\n* * *\n...\ndos", "", { "uno", "dos" }, { 0, 1 } },
        { "'o' and '0 0' are text, 'O O O' a break", "uno\no\n0 0\nO O O\ndos", "", { "uno", "o", "0 0", "dos" }, { 0, 0, 0, 1 } },
        { "blank text", " \n\t\n", "", {}, {} },
    };
    for (const auto& c : cases)
    {
        // Names the failing case in the test output.
        SCOPED_TRACE (c.name);
        const auto chapter = splitIntoParagraphs (c.text, sessionPace);
        EXPECT_EQ (chapter.titulo, c.title);
        EXPECT_EQ (textsOf (chapter), c.paragraphs);
        EXPECT_EQ (breaksOf (chapter), c.breaks);
    }
}

TEST (ChapterText, CrLfAndByteOrderMarkSplitLikePlainLf)
{
    const std::string lf = "# Capítulo 1\n\nUna línea\nque sigue.\n\n* * *\n\nOtra escena.\n";
    // Starts with the UTF-8 byte order mark, then copies lf with each LF turned into CR LF.
    std::string crlf = "\xef\xbb\xbf";
    for (char c : lf)
        crlf += c == '\n' ? std::string ("\r\n") : std::string (1, c);

    const auto a = splitIntoParagraphs (lf, sessionPace), b = splitIntoParagraphs (crlf, sessionPace);
    EXPECT_EQ (a.titulo, b.titulo);
    EXPECT_EQ (textsOf (a), textsOf (b));
    EXPECT_EQ (breaksOf (a), breaksOf (b));
    EXPECT_EQ (textsOf (a), (std::vector<std::string> { "Una línea que sigue.", "Otra escena." }));
    // Reading time must match as well, so neither the mark nor the CRs add words.
    EXPECT_EQ (a.segundos, b.segundos);
}

TEST (ChapterText, ReadingTimesFollowThePace)
{
    std::string words;
    // 23 words at 230 a minute take 6.0 s; the 0.4 s paragraph pause brings that to 6.4.
    for (int i = 0; i < 23; ++i)
        words += "palabra ";
    // Two 23-word paragraphs around a break, which adds the 2.0 s pause before the second.
    const auto chapter = splitIntoParagraphs (words + "\n* * *\n" + words, sessionPace);
    ASSERT_EQ (chapter.parrafos.size(), 2u);
    EXPECT_NEAR (chapter.parrafos[0].duracion_lectura, 6.4, 1e-12);
    EXPECT_NEAR (chapter.parrafos[1].inicio_lectura, 6.4 + 2.0, 1e-12);
    EXPECT_NEAR (chapter.segundos, 6.4 + 2.0 + 6.4, 1e-12);
    EXPECT_EQ (chapter.palabras, 46);
    // An index past the last paragraph returns the chapter's total time; a negative index returns
    // 0.
    EXPECT_NEAR (chapter.paragraphEndSecond (7), chapter.segundos, 1e-12);
    EXPECT_EQ (chapter.paragraphEndSecond (-1), 0.0);

    // 30 words a minute counts as 60; negative pauses as none.
    const auto slow = splitIntoParagraphs (words, { 30.0, -1.0, -1.0 });
    // At the floor of 60 words a minute, 23 words take 23 s, with no paragraph pause added.
    EXPECT_NEAR (slow.parrafos[0].duracion_lectura, 23.0, 1e-12);
}

TEST (TextHelpers, WordsAndFirstWords)
{
    // Words come back lowercased and accent-folded, with typographic apostrophes turned into ASCII
    // ones; punctuation, quotes and dashes only separate words.
    EXPECT_EQ (splitWords ("¡Ya voy!—dijo; c’est l’été"), (std::vector<std::string> { "ya", "voy", "dijo", "c'est", "l'ete" }));
    EXPECT_EQ (splitWords ("'hola' rock'n'roll«x»"), (std::vector<std::string> { "hola", "rock'n'roll", "x" }));
    // The ellipsis is appended only when words are actually cut.
    EXPECT_EQ (firstWords ("uno dos tres", 2), "uno dos...");
    EXPECT_EQ (firstWords ("uno dos tres", 3), "uno dos tres");
    EXPECT_EQ (countWords ("... — ¿?"), 0);
    // Only letters in the folding table lose their accent, so ã stays.
    EXPECT_EQ (foldText ("ÁRBOL Ñandú São"), "arbol nandu são");
    EXPECT_EQ (foldText ("caf\xe9"), "cafe"); // a lone Latin-1 byte reads as its letter
    EXPECT_EQ (trimText ("\xc2\xa0 \t hola \xc2\xa0"), " \t hola ");
    EXPECT_EQ (trimText (" \xc2\xa0 x \xc2\xa0\xc2\xa0"), " x "); // the ASCII blanks are trimmed once
}

TEST (TextHelpers, FoldTextAgreesWithUnicodedataOverTheTable)
{
    // Every letter of the folding table, and neighbours that must stay.
    const std::string letters = "ÀÁÂÄàáâäÇçÈÉÊËèéêëÌÍÎÏìíîïÑñÒÓÔÖòóôöÙÚÛÜùúûü";
    const std::string unchanged = "ÃÕÅÝØÆßãõåýøæÿ";
    // Python reference: decompose each character with NFD and keep its lowercased base letter when
    // that base is ASCII; otherwise keep the character unchanged.
    const std::string script =
        "import sys, unicodedata\n"
        "def fold(s):\n"
        "    out = ''\n"
        "    for ch in s:\n"
        "        base = unicodedata.normalize('NFD', ch)[0]\n"
        "        out += base.lower() if ord(base) < 128 else ch\n"
        "    return out\n"
        "print(fold(sys.argv[1]), end='')\n";
    // The letters go in as an argument, and the printed result must equal foldText's byte for
    // byte.
    const auto python = testing_support::runPython ({ "-c", script, juce::String::fromUTF8 (letters.c_str()) });
    ASSERT_TRUE (python.has_value());
    EXPECT_EQ (foldText (letters), python->toStdString());
    // The letters the table leaves alone decompose too in Python; they stay here.
    EXPECT_EQ (foldText (unchanged), "ÃÕÅÝØÆßãõåýøæÿ");
}

TEST (TextHelpers, EscapeJsonOfEveryByteParsesInPython)
{
    std::string all;
    // Every byte value from 0 to 255 once, including NUL and bytes that are invalid alone in
    // UTF-8.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char> (b);
    const std::string json = "{\"t\": \"" + escapeJson (all) + "\"}";
    // Written and read back as raw bytes, so no newline or encoding translation happens between
    // the two sides.
    const auto file = testing_support::freshFolder ("escape").getChildFile ("all.json");
    ASSERT_TRUE (file.replaceWithData (json.data(), json.size()));

    // Strict UTF-8 and strict JSON; the text read back is every byte with
    // CR dropped and the bytes 0x80 and up as their Latin-1 characters.
    const std::string script =
        "import json, sys\n"
        "t = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))['t']\n"
        "expected = ''.join(chr(b) for b in range(256) if b != 13)\n"
        "print('same' if t == expected else 'differs')\n";
    const auto python = testing_support::runPython ({ "-c", script, file.getFullPathName() });
    ASSERT_TRUE (python.has_value());
    EXPECT_EQ (python->trim(), "same");

    // Well-formed UTF-8 passes unchanged; broken forms become Latin-1 letters.
    EXPECT_EQ (escapeJson ("día \xf0\x9f\x8e\xbb"), "día \xf0\x9f\x8e\xbb");
    EXPECT_EQ (escapeJson ("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80"); // an encoded surrogate
    EXPECT_EQ (escapeJson ("a\"b\\c\td\r\ne\x01"), "a\\\"b\\\\c\\td\\ne\\u0001");
}

TEST (TextHelpers, FormatFixedNeverOverflows)
{
    EXPECT_EQ (formatFixed (2.0, 2), "2.00");
    EXPECT_EQ (formatFixed (1234.5678, 2), "1234.57");
    // Non-finite input prints as zero with the requested decimals.
    EXPECT_EQ (formatFixed (std::numeric_limits<double>::infinity(), 2), "0.00");
    EXPECT_EQ (formatFixed (std::nan (""), 0), "0");
    // A value that rounds to zero prints with no minus sign, while -0.005 rounds away to -0.01.
    EXPECT_EQ (formatFixed (-0.004, 2), "0.00");
    EXPECT_EQ (formatFixed (-0.005, 2), "-0.01");
    // Halves round away from zero: 0.125 gives 0.13 and -2.5 gives -3.
    EXPECT_EQ (formatFixed (0.125, 2), "0.13");
    EXPECT_EQ (formatFixed (-2.5, 0), "-3");
    EXPECT_EQ (formatFixed (0.05, 4), "0.0500");
    // Capped at 1e15, with every decimal asked for and no wrap-around.
    EXPECT_EQ (formatFixed (1e300, 4), "1000000000000000.0000");
    EXPECT_EQ (formatFixed (1e20, 4), "1000000000000000.0000");
    EXPECT_EQ (formatFixed (-1e300, 2), "-1000000000000000.00");
    EXPECT_EQ (formatFixed (3.0, 40), "3.00000000000000000"); // held to 17 decimals
}
