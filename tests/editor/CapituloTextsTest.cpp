/*
 * Checks the chapter tab's pure text functions without an editor: which rows each route enables,
 * what the key field hint promises depending on whether the key was stored, and the whole-book
 * plan text in Spanish and, under ScopedLanguage (1), in English.
 */
#include "editor/CapituloTexts.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

using testing_support::ScopedLanguage;

TEST (CapituloTexts, EachRouteEnablesItsRows)
{
    // Each row gives a route index and whether the model-and-server, key and analyse rows are
    // enabled. Index 9 is out of range and must disable all three.
    struct Row { int route; bool modelAndServer, key, analyse; };
    const Row rows[] = {
        { 0, true, true, true },    // Claude (Anthropic)
        { 1, true, true, true },    // OpenAI
        { 2, true, true, true },    // OpenRouter
        { 3, true, false, true },   // LM Studio: local, no key
        { 4, false, false, false }, // outside chat: copy and paste instead
        { 5, false, false, true },  // without AI
        { 9, false, false, false }, // no such route
    };
    for (const auto& r : rows)
    {
        const auto rowsOn = capitulo::serviceRowsFor (r.route);
        EXPECT_EQ (rowsOn.modelAndServer, r.modelAndServer) << r.route;
        EXPECT_EQ (rowsOn.key, r.key) << r.route;
        EXPECT_EQ (rowsOn.analyse, r.analyse) << r.route;
    }
}

// The second argument says whether the key store succeeded: true promises encrypted storage and
// false only this session. Route 3 says no key is needed. The English hint must not carry the
// session wording.
TEST (CapituloTexts, TheKeyFieldPromisesOnlyWhatTheStoreDid)
{
    EXPECT_EQ (capitulo::keyFieldHint (1, true), juce::String::fromUTF8 ("se guarda cifrada en este equipo"));
    EXPECT_EQ (capitulo::keyFieldHint (1, false), juce::String::fromUTF8 ("solo para esta sesión"));
    EXPECT_EQ (capitulo::keyFieldHint (3, true), juce::String::fromUTF8 ("no hace falta"));
    const ScopedLanguage english (1);
    EXPECT_FALSE (capitulo::keyFieldHint (0, false).containsIgnoreCase (juce::String::fromUTF8 ("sesión")));
}

TEST (CapituloTexts, BookRunPlans)
{
    const juce::File folder ("/tmp/Libros/La isla");
    const juce::String address ("https://api.openai.com/v1");
    // Each row passes the chapters to analyse, the total chapters, the calls, the route and the
    // audio flag. With zero to analyse, the text becomes a music-only plan; route 5 omits the
    // service and the call count.
    struct Row { int toAnalyse, chapters, calls, route; bool audio; const char* text; };
    const Row rows[] = {
        { 6, 10, 7, 1, true,
          "Se analizarán 6 de 10 capítulos con OpenAI (https://api.openai.com/v1): 7 llamadas (los demás recuperan su análisis). "
          "Cada uno se exporta en /tmp/Libros/La isla, con el audio. Pulsa «Empezar» para seguir." },
        { 0, 4, 0, 1, false,
          "Los 4 capítulos ya tienen análisis: solo se pondrá música y se exportarán. "
          "Cada uno se exporta en /tmp/Libros/La isla, sin el audio. Pulsa «Empezar» para seguir." },
        { 3, 3, 0, 5, true,
          "Se analizarán 3 capítulos sin IA. Cada uno se exporta en /tmp/Libros/La isla, con el audio. Pulsa «Empezar» para seguir." },
    };
    for (const auto& r : rows)
        EXPECT_EQ (capitulo::bookRunPlanText (r.toAnalyse, r.chapters, r.calls, r.route, address, folder, r.audio),
                   juce::String::fromUTF8 (r.text));

    const ScopedLanguage english (1);
    EXPECT_EQ (capitulo::bookRunPlanText (6, 10, 7, 1, address, folder, true),
               "This will analyse 6 of 10 chapters with OpenAI (https://api.openai.com/v1): 7 calls (the others recover their analysis). "
               "Each one is exported to /tmp/Libros/La isla, with the audio. Press 'Start' to go on.");
}
