// Reading answers into a chapter analysis: repairs of the ranges, tolerant
// input, hostile input, and the analisis.json writer read back by Python.

#include "book/Analisis.h"
#include "book/JsonValue.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace
{
    using Range = std::pair<int32_t, int32_t>;

    std::vector<Range> rangesOf (const Analisis& a)
    {
        std::vector<Range> ranges;
        for (const auto& s : a.escenas)
            ranges.emplace_back (s.desde, s.hasta);
        return ranges;
    }

    std::string scenesJson (const std::string& items)
    {
        return "{\"escenas\": [" + items + "]}";
    }

    /** Whether Python's json module takes the text, as UTF-8. */
    bool pythonAccepts (const std::string& text)
    {
        const auto file = testing_support::freshFolder ("json").getChildFile ("t.json");
        if (! file.replaceWithData (text.data(), text.size()))
            return false;
        const auto out = testing_support::runPython ({ "-c",
            "import json, sys\njson.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))\nprint('ok')", file.getFullPathName() });
        return out.has_value() && out->trim() == "ok";
    }
}

TEST (AnalysisReply, RepairsRangesAsTheTableSays)
{
    struct Case
    {
        const char* name;
        std::string items;
        int32_t n;
        std::vector<Range> ranges;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        { "1-based, whole", R"({"desde":1,"hasta":4},{"desde":5,"hasta":10})", 10, { { 0, 3 }, { 4, 9 } }, {} },
        { "numbered from 0", R"({"desde":0,"hasta":4},{"desde":5,"hasta":9})", 10, { { 0, 4 }, { 5, 9 } },
          { "Los párrafos venían numerados desde 0: se corrige." } },
        { "starts at 0 but reaches n: 1-based", R"({"desde":0,"hasta":4},{"desde":5,"hasta":10})", 10, { { 0, 3 }, { 4, 9 } }, {} },
        { "a gap", R"({"desde":1,"hasta":3},{"desde":6,"hasta":10})", 10, { { 0, 4 }, { 5, 9 } },
          { "Hueco entre los párrafos 3 y 6: se une a la escena anterior." } },
        { "an overlap", R"({"desde":1,"hasta":5},{"desde":4,"hasta":10})", 10, { { 0, 4 }, { 5, 9 } },
          { "Dos escenas se solapan en el párrafo 4: se corrige." } },
        { "a scene inside the previous one", R"({"desde":1,"hasta":8},{"desde":3,"hasta":5},{"desde":9,"hasta":10})", 10,
          { { 0, 7 }, { 8, 9 } }, { "Dos escenas se solapan en el párrafo 3: se corrige." } },
        { "dropped outside, kept and cut at the end", R"({"desde":1,"hasta":7},{"desde":12,"hasta":14},{"desde":8,"hasta":14})", 10,
          { { 0, 6 }, { 7, 9 } }, { "Una escena (párrafos 12-14) cae fuera del capítulo y se descarta." } },
        { "first and last paragraphs without a scene", R"({"desde":3,"hasta":5})", 10, { { 0, 9 } },
          { "Los primeros párrafos no tenían escena: se unen a la primera.",
            "Los últimos párrafos no tenían escena: se unen a la última." } },
        { "swapped range, string number, half rounds away", R"({"hasta":"1","desde":3.4},{"desde":2.5,"hasta":5})", 5,
          { { 0, 2 }, { 3, 4 } }, { "Dos escenas se solapan en el párrafo 3: se corrige." } },
        { "sorted stably, items without desde skipped", R"({"desde":4,"hasta":5},"x",{"hasta":2},{"desde":1,"hasta":3})", 5,
          { { 0, 2 }, { 3, 4 } }, {} },
        { "negative numbers truncate in the warning", R"({"desde":-7.9,"hasta":-2.2},{"desde":1,"hasta":3})", 3,
          { { 0, 2 } }, { "Una escena (párrafos -7--2) cae fuera del capítulo y se descarta." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto a = parseAnalysisReply (scenesJson (c.items), c.n);
        ASSERT_TRUE (a.ok) << a.error;
        EXPECT_EQ (rangesOf (a), c.ranges);
        EXPECT_EQ (a.warnings, c.warnings);
    }
}

TEST (AnalysisReply, FailsWithTheFourErrors)
{
    EXPECT_EQ (parseAnalysisReply (scenesJson (R"({"desde":1})"), 0).error, "El capítulo no tiene párrafos.");
    EXPECT_EQ (parseAnalysisReply ("no hay nada aquí {\"a\": 1}", 3).error,
               "La respuesta no contiene un objeto JSON con \"escenas\". Comprueba que se ha copiado entera.");
    EXPECT_EQ (parseAnalysisReply ("{\"escenas\": 3}", 3).error, "\"escenas\" no es una lista.");
    EXPECT_EQ (parseAnalysisReply (scenesJson (""), 3).error, "Ninguna escena tiene párrafos válidos (\"desde\", \"hasta\").");
    EXPECT_FALSE (parseAnalysisReply (scenesJson (""), 3).ok);

    const testing_support::ScopedLanguage english (1);
    EXPECT_EQ (parseAnalysisReply ("", 3).error, "The answer has no JSON object with \"escenas\". Check that it was copied whole.");
    EXPECT_EQ (parseAnalysisReply (scenesJson (R"({"desde":1,"hasta":1},{"desde":4,"hasta":5})"), 5).warnings,
               (std::vector<std::string> { "Gap between paragraphs 1 and 4: it joins the previous scene." }));
}

TEST (AnalysisReply, ReadsTolerantInput)
{
    struct Case { const char* name; std::string reply; };
    const Case cases[] = {
        { "chat sentence and code fence", "Aquí tienes el análisis:\n```json\n{\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"valencia\": 0.6}]}\n```\n¡Suerte!" },
        { "trailing commas", "{\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"valencia\": 0.6,},],}" },
        { "decimal comma in a string", "{\"escenas\": [{\"desde\": \"1\", \"hasta\": \"2\", \"valencia\": \"0,6\"}]}" },
        { "percent", "{\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"valencia\": \"60%\"}]}" },
        { "folded keys", "{\"Escenas\": [{\"DESDE\": 1, \"Hasta\": 2, \"Valencia\": \"0.6 aprox\"}]}" },
        { "inner object", "{\"respuesta\": {\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"valencia\": +.6e0}]}}" },
        { "broken outer object", "{\"nota\": \"x\" \"y\": {\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"valencia\": 6e-1}]}}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto a = parseAnalysisReply (c.reply, 2);
        ASSERT_TRUE (a.ok) << a.error;
        ASSERT_EQ (a.escenas.size(), 1u);
        EXPECT_NEAR (a.escenas[0].valencia, 0.6, 1e-12);
        EXPECT_EQ (rangesOf (a), (std::vector<Range> { { 0, 1 } }));
        EXPECT_TRUE (a.warnings.empty());
    }

    // A missing comma between members fails that object; the search goes on.
    const auto a = parseAnalysisReply ("{\"escenas\": [{\"desde\": 1 \"hasta\": 2}]} {\"escenas\": [{\"desde\": 2}]}", 2);
    ASSERT_TRUE (a.ok);
    EXPECT_EQ (a.warnings.size(), 1u); // only the second object, whose first paragraph had no scene
}

TEST (AnalysisReply, ReadsSceneFields)
{
    const auto a = parseAnalysisReply (R"({"tono_general": "Oscuro", "genero_musical": "Nocturno",
        "escenas": [
          {"desde": 1, "hasta": 1, "resumen": 42, "valencia": -3, "activacion": "80%", "tension": "x",
           "ritmo": "Rápido", "modo": "Menor armónico", "receta": "misterio", "ambiente": "niebla",
           "personajes": ["Ana", " @Luis ", "", "Eva", "Marta"], "lugar": " @ el puerto "},
          {"desde": 2, "hasta": 2, "ritmo": "moderado", "modo": "dórico", "receta": "jazz",
           "personajes": "Ana, @Toledo, , Luis, Eva"},
          {"desde": 3, "hasta": 3, "genero": 1}]})", 3);
    ASSERT_TRUE (a.ok);
    EXPECT_EQ (a.tono_general, "Oscuro");
    EXPECT_EQ (a.genero_musical, "nocturno urbano");
    const auto& s = a.escenas[0];
    EXPECT_EQ (s.resumen, "42");
    EXPECT_EQ (s.valencia, -1.0);
    EXPECT_NEAR (s.activacion, 0.8, 1e-12);
    EXPECT_EQ (s.tension, 0.3);
    EXPECT_EQ (s.ritmo, "rapido");
    EXPECT_EQ (s.modo, "menor");
    EXPECT_EQ (s.receta, "suspense");
    EXPECT_EQ (s.ambiente, "niebla");
    EXPECT_EQ (s.personajes, (std::vector<std::string> { "Ana", "Luis", "Eva" }));
    EXPECT_EQ (s.lugar, "el puerto");
    const auto& t = a.escenas[1];
    EXPECT_EQ (t.ritmo, "medio");
    EXPECT_EQ (t.modo, "");
    EXPECT_EQ (t.receta, "");
    EXPECT_EQ (t.personajes, (std::vector<std::string> { "Ana", "Toledo", "Luis" }));
    EXPECT_EQ (a.escenas[2], [] { Escena e; e.desde = e.hasta = 2; return e; }());
    EXPECT_EQ (a.warnings, (std::vector<std::string> { "La receta \"jazz\" no existe: se elige por la emoción de la escena." }));

    const auto g = parseAnalysisReply (R"({"genero_musical": "bossa", "escenas": [{"desde": 1}]})", 1);
    EXPECT_EQ (g.genero_musical, "");
    EXPECT_EQ (g.warnings, (std::vector<std::string> { "El género \"bossa\" no está en la lista: se elige por el análisis." }));
}

TEST (AnalysisReply, HostileInputGivesErrorsOrWarningsNeverACrash)
{
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    const std::string nestedScenes = "{\"escenas\": " + std::string (70, '[') + std::string (70, ']') + "}";
    const std::string huge = std::string (400, '9');

    // Nesting beyond the cap fails the object, so nothing is found.
    EXPECT_FALSE (parseAnalysisReply ("{\"a\": " + deep + ", \"escenas\": []}", 3).ok);
    EXPECT_FALSE (parseAnalysisReply (nestedScenes, 3).ok);

    // A value that is not finite is never read as a number: a mood value
    // keeps its default, a paragraph number drops its scene. One that
    // underflows reads as 0.
    for (const std::string& number : { huge, huge + "e-1", std::string ("1e400"), "-" + huge + ".5" })
    {
        SCOPED_TRACE (number.substr (0, 12));
        const auto mood = parseAnalysisReply (scenesJson ("{\"desde\": 1, \"hasta\": 3, \"tension\": 0.9, \"valencia\": " + number + "}"), 3);
        ASSERT_TRUE (mood.ok);
        EXPECT_EQ (mood.escenas[0].valencia, 0.0);
        EXPECT_EQ (mood.escenas[0].tension, 0.9);
        EXPECT_FALSE (parseAnalysisReply (scenesJson ("{\"desde\": \"" + number + "\"}"), 3).ok);
    }
    // 309 digits and an exponent of -400 are 1e-92, not inf × 0.
    const auto tiny = parseAnalysisReply (scenesJson ("{\"desde\": 1, \"hasta\": 3, \"valencia\": \"1" + std::string (308, '0') + "e-400\", \"tension\": 1e-999}"), 3);
    ASSERT_TRUE (tiny.ok);
    EXPECT_GT (tiny.escenas[0].valencia, 0.0);
    EXPECT_LT (tiny.escenas[0].valencia, 1e-90);
    EXPECT_EQ (tiny.escenas[0].tension, 0.0);

    // Huge paragraph numbers are clamped and dropped with a warning.
    const auto far = parseAnalysisReply (scenesJson ("{\"desde\": 1e300, \"hasta\": 1e300},{\"desde\": 1}"), 3);
    ASSERT_TRUE (far.ok);
    EXPECT_EQ (far.warnings.front(), "Una escena (párrafos 1000000-1000000) cae fuera del capítulo y se descarta.");

    // Lone surrogates and NUL escapes never leave broken UTF-8 or a NUL in a string.
    const auto odd = parseAnalysisReply (R"({"escenas": [{"desde": 1, "resumen": "a\ud800b\udc00c\u0000d\ud83c\udfbb", "lugar": "x\u0000"}]})", 1);
    ASSERT_TRUE (odd.ok);
    EXPECT_EQ (odd.escenas[0].resumen, "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd" "d\xf0\x9f\x8e\xbb");
    EXPECT_EQ (odd.escenas[0].resumen.find ('\0'), std::string::npos);
    EXPECT_TRUE (pythonAccepts (writeAnalysisJson (odd)));
    const std::string rawNul = std::string ("{\"escenas\": [{\"desde\": 1, \"resumen\": \"a\\") + '\0' + "b" + '\0' + "c\"}]}";
    const auto nul = parseAnalysisReply (rawNul, 1);
    ASSERT_TRUE (nul.ok);
    EXPECT_EQ (nul.escenas[0].resumen, "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c"); // escaped or raw, a NUL never enters

    // Cut texts fail without reading past the end.
    for (const char* cut : { "{\"escenas\": [{\"desde\": 1, \"resumen\": \"abc\\", "{\"escenas\": [{\"desde\": 1, \"resumen\": \"\\u12",
                             "{\"escenas\": [{\"desde\": 1", "{\"escenas\": [{\"desde\": -", "{\"escenas\": [{\"desde\": 1e" })
        EXPECT_FALSE (parseAnalysisReply (cut, 3).ok) << cut;
}

TEST (AnalysisFile, WrittenFilesAreValidJsonAndReadBackUnchanged)
{
    Analisis a;
    a.ok = true;
    a.tono_general = "Sombrío, con \"comillas\", \\barras\\, tab\t, CR\r, LF\n y \x01 control";
    a.genero_musical = "drama";
    Escena first;
    first.desde = 0;
    first.hasta = 2;
    first.resumen = "Ana llega a caf\xe9";      // a Latin-1 byte from an old text file
    first.valencia = -0.456;
    first.activacion = 0.5;
    first.tension = 1.0;
    first.ritmo = "lento";
    first.modo = "menor";
    first.receta = "suspense";
    first.personajes = { "Ana", "\"El\" Capitán" };
    first.lugar = "Toledo";
    Escena second;
    second.desde = 3;
    second.hasta = 5;
    second.ritmo = "r\"ap\\ido\n";              // hand-edited words are escaped too
    second.modo = "\x02";
    second.receta = "a\"b";
    a.escenas = { first, second };

    const auto text = writeAnalysisJson (a);
    EXPECT_TRUE (pythonAccepts (text)) << text;
    EXPECT_EQ (text.substr (0, 2), "{\n");
    EXPECT_NE (text.find ("\n    {\"desde\": 1, \"hasta\": 3, \"resumen\": \"Ana llega a caf\xc3\xa9\", \"valencia\": -0.46, "
                          "\"activacion\": 0.50, \"tension\": 1.00, \"ritmo\": \"lento\", \"ambiente\": \"\", \"modo\": \"menor\", "
                          "\"receta\": \"suspense\", \"personajes\": [\"Ana\", \"\\\"El\\\" Capitán\"], \"lugar\": \"Toledo\"},\n"),
               std::string::npos) << text;

    // A sound record reads back equal at two decimals, without warnings.
    second.ritmo = "rapido";
    second.modo = "";
    second.receta = "";
    a.escenas = { first, second };
    const auto back = parseAnalysisReply (writeAnalysisJson (a), 6);
    ASSERT_TRUE (back.ok);
    EXPECT_TRUE (back.warnings.empty());
    EXPECT_EQ (back.genero_musical, "drama");
    first.valencia = -0.46;
    first.resumen = "Ana llega a caf\xc3\xa9";
    EXPECT_EQ (back.escenas, (std::vector<Escena> { first, second }));
    // Control characters read from a file are no part of a text the user sees.
    EXPECT_EQ (back.tono_general, "Sombrío, con \"comillas\", \\barras\\, tab , CR, LF  y  control");

    Analisis empty;
    EXPECT_TRUE (pythonAccepts (writeAnalysisJson (empty)));
}

TEST (JsonValue, ReadsValuesAndNumbers)
{
    struct Case { const char* text; double value; size_t end; };
    const Case numbers[] = {
        { "12", 12, 2 }, { "-0.5", -0.5, 4 }, { "+.5", 0.5, 3 }, { "5.", 5, 2 }, { "1e3x", 1000, 3 },
        { "2e", 2, 1 }, { "2e+", 2, 1 }, { "1E-2", 0.01, 4 }, { "0.1", 0.1, 3 }, { "1e99999", 0, 0 },
    };
    for (const auto& c : numbers)
    {
        size_t pos = 0;
        double value = -1;
        const bool ok = readJsonNumber (c.text, pos, value);
        EXPECT_EQ (ok, c.end != 0) << c.text;
        EXPECT_EQ (pos, c.end) << c.text;
        if (ok)
            EXPECT_EQ (value, c.value) << c.text;
    }

    JsonValue v;
    size_t cursor = 0;
    ASSERT_TRUE (parseJsonValue (R"({"a": [true, false, null, "x\"\/\\y\b\f\r\t"], "A": 1})", cursor, 0, v));
    EXPECT_EQ (v.members.size(), 2u);
    EXPECT_EQ (v.find ("a")->elements.size(), 4u);
    EXPECT_EQ (v.find ("a")->elements[3].text, "x\"/\\y\t");
    EXPECT_EQ (v.find ("ä"), v.find ("A")); // folded: the first member named a
    EXPECT_EQ (JsonValue().find ("a"), nullptr);

    JsonValue n;
    n.kind = JsonValue::numberKind;
    n.number = -12;
    EXPECT_EQ (n.asText(), "-12");
    n.number = 0.25;
    EXPECT_EQ (n.asText(), "0.2500");
    n.number = 1e20;
    EXPECT_EQ (n.asText(), "1000000000000000.0000");
}

TEST (AnalysisReply, AnyAnswerUpToTheCapIsSearchedInOnePass)
{
    // Shapes that made the search start over from every '{': nested objects
    // holding arrays, a broken outer object, many '{' in strings. Each is
    // about 8 MB; the answer comes last. (Speed is measured by book_bench;
    // this only tells "finishes" from "hangs".)
    std::string nested;
    while (nested.size() < 7800000)
        nested += "{\"a\":{\"b\":[1,2,3,{\"c\":[4,5,6]}],\"d\":{\"e\":[7,8]}}},";
    std::string braces = "{\"t\":\"" + std::string (7800000, '{') + "\"}";
    std::string broken;
    while (broken.size() < 7800000)
        broken += "{\"a\":[{\"b\":1},{\"c\":2}],\"x\" \"y\"}";
    const std::string answer = R"({"escenas":[{"desde":1,"hasta":2,"resumen":"fin"}]})";
    for (const auto* shape : { &nested, &braces, &broken })
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto a = parseAnalysisReply ("[" + *shape + "]\n" + answer, 2);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);
        ASSERT_TRUE (a.ok);
        EXPECT_EQ (a.escenas[0].resumen, "fin");
    }

    // The found object is still the first by position: an outer object
    // without "escenas" gives its inner answer; a broken outer one too.
    EXPECT_EQ (parseAnalysisReply (R"({"x": {"escenas": [{"desde": 1, "resumen": "dentro"}]}} {"escenas": [{"desde": 1, "resumen": "despues"}]})", 1).escenas[0].resumen, "dentro");
    EXPECT_EQ (parseAnalysisReply (R"({"x": {"escenas": [{"desde": 1, "resumen": "dentro"}]} "roto"} )", 1).escenas[0].resumen, "dentro");

    // A stop asked for while reading ends it without a result.
    const auto stopped = parseAnalysisReply (nested + answer, 2, [] { return true; });
    EXPECT_FALSE (stopped.ok);
}

TEST (AnalysisReply, BadNumbersDropTheirSceneAndTextsComeClean)
{
    const auto a = parseAnalysisReply (R"({"escenas":[{"desde":1e400,"hasta":2},{"desde":"NaN","hasta":3},)"
                                       R"({"desde":1,"hasta":4,"personajes":["Marta \ud83c\udf0a","\u0000","@Tom\u00e1s\u0001"," \ufffd "],)"
                                       R"("resumen":"Ding\u0007 \u202eotnemom","ambiente":"noche\u2066x\u2069"}]})", 4);
    ASSERT_TRUE (a.ok);
    ASSERT_EQ (a.escenas.size(), 1u);
    EXPECT_EQ (a.escenas[0].desde, 0);
    EXPECT_EQ (a.escenas[0].hasta, 3);
    EXPECT_EQ (a.escenas[0].personajes, (std::vector<std::string> { "Marta \xf0\x9f\x8c\x8a", "Tom\xc3\xa1s" }));
    EXPECT_EQ (a.escenas[0].resumen, "Ding otnemom");
    EXPECT_EQ (a.escenas[0].ambiente, "nochex");
    EXPECT_EQ (std::count (a.warnings.begin(), a.warnings.end(),
                           std::string ("Una escena no tiene un número de párrafo válido y se descarta.")), 2);
}

TEST (AnalysisReply, PaddingAndScenesBeyondTheChapterAreNotKept)
{
    // Padded 8 MB answers: the padding is passed over, the answer read.
    // (The bound only tells "finishes" from "hangs"; reply_bench measures.)
    const std::string answer = R"("escenas":[{"desde":1,"hasta":2,"resumen":"fin","personajes":[)";
    std::string sibling = "{\"relleno\":[", names = "{" + answer, tone = "{\"tono_general\":{\"a\":[";
    while (sibling.size() < 8000000)
        sibling += R"({"n":[1,2]},)";
    while (names.size() < 8000000)
        names += "\"Ana\",";
    while (tone.size() < 8000000)
        tone += "[1,[2]],";
    sibling += "0]," + answer + "\"Ana\"]}]}";
    names += "\"Luis\"]}]}";
    tone += "0]}," + answer + "\"Ana\"]}]}";
    for (const auto* shape : { &sibling, &names, &tone })
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto a = parseAnalysisReply (*shape, 2);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
        ASSERT_TRUE (a.ok) << a.error;
        ASSERT_EQ (a.escenas.size(), 1u);
        EXPECT_EQ (a.escenas[0].resumen, "fin");
        ASSERT_FALSE (a.escenas[0].personajes.empty());
        EXPECT_EQ (a.escenas[0].personajes[0], "Ana");
        EXPECT_TRUE (a.warnings.empty());
    }

    // One scene per paragraph at most: the rest are counted in one warning,
    // and the warnings stop at what the chapter could need.
    // 128,001 items, every other one without a number: five scenes (each
    // with a recipe warning) and 21 unreadable items are kept of them.
    std::string many = "{\"escenas\":[";
    for (int i = 0; i < 64000; ++i)
        many += "{\"desde\":" + std::to_string (i % 5 + 1) + ",\"receta\":\"ninguna\"},{\"desde\":\"x\"},";
    many += "{\"desde\":1}]}";
    const auto a = parseAnalysisReply (many, 5);
    ASSERT_TRUE (a.ok);
    EXPECT_EQ (a.escenas.size(), 5u);
    ASSERT_EQ (a.warnings.size(), 5u + 16u + 2u) << ::testing::PrintToString (a.warnings);
    EXPECT_EQ (a.warnings[a.warnings.size() - 2], "Y 5 avisos más.");
    EXPECT_EQ (a.warnings.back(), "Se descartan 127975 escenas de más: el capítulo tiene 5 párrafos y cada escena necesita al menos uno.");

    // A chapter with as many scenes as paragraphs keeps them all, without a word.
    std::string exact = "{\"escenas\":[";
    for (int i = 1; i <= 300; ++i)
        exact += "{\"desde\":" + std::to_string (i) + "},";
    exact += "]}";
    const auto all = parseAnalysisReply (exact, 300);
    EXPECT_EQ (all.escenas.size(), 300u);
    EXPECT_TRUE (all.warnings.empty());
}
