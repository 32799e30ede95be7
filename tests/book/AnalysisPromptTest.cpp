// The analysis prompt: golden texts in both languages, the paragraph cut and
// the example object, which must be JSON once its comments are gone.

#include "book/AnalysisPrompt.h"
#include "book/CharacterRanking.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace
{
    const ReadingPace pace { 230.0, 0.4, 2.0 };

    TextoCapitulo titledChapter()
    {
        return splitIntoParagraphs ("# Capítulo 3\n\nMarta bajó al puerto antes del alba.\n\nEl capitán la esperaba junto al faro, en silencio.\n\n"
                                    "* * *\n\nAl mediodía, la tormenta llegó del norte.\n", pace);
    }

    TextoCapitulo segment()
    {
        return splitIntoParagraphs ("Nadie habló durante la cena.\nLuego sonó un disparo.\n", pace);
    }

    PromptOptions segmentOptions (int32_t tramo, std::string earlier, std::vector<std::string> names, int32_t recorte)
    {
        PromptOptions o;
        o.tramo = tramo;
        o.tramos = 3;
        o.resumen_previo = std::move (earlier);
        o.nombres = std::move (names);
        o.recorte = recorte;
        return o;
    }

    TextoCapitulo oneParagraph (const std::string& text)
    {
        TextoCapitulo c;
        ParrafoCapitulo p;
        p.texto = text;
        c.parrafos = { p };
        return c;
    }
}

TEST (AnalysisPrompt, MatchesTheGoldenPrompts)
{
    const PromptOptions whole;
    PromptOptions named;
    named.nombres = { "Marta", "@el puerto" };

    const auto golden = [] (const std::string& prompt, const char* name)
    {
        testing_support::expectGoldenText (juce::String::fromUTF8 (prompt.c_str()), name);
    };
    const auto firstOfThree = segmentOptions (1, {}, { "Marta", "@el puerto" }, 0);
    const auto lastOfThree = segmentOptions (3, "Marta llegó al puerto; el capitán no la esperaba.", {}, 300);

    golden (buildAnalysisPrompt (titledChapter(), whole), "book/prompt_es_whole.txt");
    golden (buildAnalysisPrompt (segment(), firstOfThree), "book/prompt_es_segment_1_of_3.txt");
    golden (buildAnalysisPrompt (segment(), lastOfThree), "book/prompt_es_segment_3_of_3.txt");
    golden (buildAnalysisPromptEnglish (titledChapter(), named), "book/prompt_en_whole.txt");
    golden (buildAnalysisPromptEnglish (segment(), firstOfThree), "book/prompt_en_segment_1_of_3.txt");
    golden (buildAnalysisPromptEnglish (segment(), lastOfThree), "book/prompt_en_segment_3_of_3.txt");

    // English interface: the same English prompt.
    const testing_support::ScopedLanguage english (1);
    EXPECT_EQ (buildAnalysisPrompt (titledChapter(), named), buildAnalysisPromptEnglish (titledChapter(), named));
}

TEST (AnalysisPrompt, PiecesAndSeparators)
{
    const auto whole = buildAnalysisPrompt (titledChapter(), PromptOptions());
    EXPECT_NE (whole.find ("sin tildes.)\n\nCada personaje"), std::string::npos);
    EXPECT_NE (whole.find ("ni \"la joven\").\n\nReglas:"), std::string::npos);
    EXPECT_NE (whole.find ("del 1 al 3, sin huecos"), std::string::npos);
    EXPECT_NE (whole.find ("- epico: gran batalla, destino, momento culminante, ejércitos, fin de un mundo\n\nTítulo del capítulo: Capítulo 3\n\n"
                           "Texto del capítulo, con los párrafos numerados:\n\n[1] Marta"), std::string::npos);
    EXPECT_NE (whole.find ("[2] El capitán la esperaba junto al faro, en silencio.\n\n* * *\n[3] Al mediodía"), std::string::npos);

    const auto middle = buildAnalysisPrompt (segment(), segmentOptions (2, {}, {}, 0));
    EXPECT_NE (middle.find ("este es el tramo 2 de 3. Analiza solo los párrafos de este tramo, numerados desde 1. \nCada personaje"), std::string::npos);

    const auto untitled = buildAnalysisPrompt (segment(), PromptOptions());
    EXPECT_NE (untitled.find ("fin de un mundo\n\nTexto del capítulo"), std::string::npos);

    // The English prompt keeps the Spanish keys and gives English descriptions,
    // whatever the interface language.
    const auto english = buildAnalysisPromptEnglish (segment(), PromptOptions());
    EXPECT_NE (english.find ("- accion_media: chase, escape, hurry, heated argument, rising tension\n"), std::string::npos);
}

TEST (AnalysisPrompt, CutsLongParagraphs)
{
    PromptOptions cut;
    cut.recorte = 600;
    struct Case { const char* name; std::string text; std::string expected; };
    const Case cases[] = {
        { "a space at 590", std::string (590, 'a') + " " + std::string (409, 'b'), std::string (590, 'a') + " [...]" },
        { "a space only at 200", std::string (200, 'a') + " " + std::string (799, 'b'), std::string (200, 'a') + " " + std::string (399, 'b') + " [...]" },
        { "exactly the length", std::string (600, 'a'), std::string (600, 'a') },
        { "never inside a character", std::string (599, 'a') + "ñ" + std::string (100, 'b'), std::string (599, 'a') + " [...]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (numberedParagraphs (oneParagraph (c.text), cut), "[1] " + c.expected + "\n\n");
    }
    EXPECT_EQ (numberedParagraphs (oneParagraph (std::string (900, 'a')), PromptOptions()), "[1] " + std::string (900, 'a') + "\n\n");
}

TEST (AnalysisPrompt, KnownNamesAreCapped)
{
    PromptOptions o;
    for (int i = 0; i < 500; ++i)
        o.nombres.push_back ("Nombre" + std::to_string (i) + std::string (1000, 'x'));
    const auto prompt = buildAnalysisPrompt (segment(), o);
    EXPECT_NE (prompt.find ("Nombre0" + std::string (maxKnownNameBytes - 7, 'x') + ", Nombre1"), std::string::npos);
    EXPECT_NE (prompt.find ("Nombre" + std::to_string (maxKnownNames - 1)), std::string::npos);
    EXPECT_EQ (prompt.find ("Nombre" + std::to_string (maxKnownNames) + "x"), std::string::npos);
    EXPECT_LT (prompt.size(), 12000u);
}

TEST (AnalysisPrompt, ExampleObjectIsJsonWithoutItsComments)
{
    for (int language = 0; language < 2; ++language)
    {
        const testing_support::ScopedLanguage scoped (language);
        const auto prompt = buildAnalysisPrompt (segment(), PromptOptions());
        const auto file = testing_support::freshFolder ("prompt").getChildFile ("prompt.txt");
        ASSERT_TRUE (file.replaceWithData (prompt.data(), prompt.size()));
        // The object runs from the first line that is "{" to the first line that is "}".
        const char* script =
            "import json, re, sys\n"
            "lines = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
            "start = lines.index('{'); end = lines.index('}')\n"
            "text = '\\n'.join(re.sub(r'\\s*//.*$', '', l) for l in lines[start:end + 1])\n"
            "o = json.loads(text)\n"
            "s = o['escenas'][0]\n"
            "print(','.join(s.keys()), s['receta'], s['desde'], s['hasta'], len(s['personajes']))\n";
        const auto out = testing_support::runPython ({ "-c", script, file.getFullPathName() });
        ASSERT_TRUE (out.has_value()) << language;
        EXPECT_EQ (out->trim(), "desde,hasta,resumen,valencia,activacion,tension,ritmo,ambiente,modo,receta,personajes,lugar suspense 1 6 2");
    }
}
