// The analysis without AI: stem lists, scene cuts and mood figures.

#include "book/LexiconAnalysis.h"
#include "book/MoodPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace corvel;

namespace
{
    // Copies the list's count C strings, starting at stems, into strings, so whole lists compare
    // in order and print in full on a failure.
    std::vector<std::string> listed (StemList list)
    {
        return std::vector<std::string> (list.stems, list.stems + list.count);
    }

    // Cuts at each comma and trims each piece with trimText. The closing NUL ends the last piece
    // too, so "a, b" gives {"a", "b"} and an empty text gives one empty string.
    std::vector<std::string> split (const char* text)
    {
        std::vector<std::string> out;
        std::string word;
        for (const char* p = text;; ++p)
        {
            if (*p == ',' || *p == '\0')
            {
                out.push_back (trimText (word));
                word.clear();
                if (*p == '\0')
                    break;
            }
            else
                word += *p;
        }
        return out;
    }

    // Builds a paragraph with its word count from countWords, the given reading time in seconds,
    // and separador 1 when it follows a break line.
    ParrafoCapitulo paragraph (const std::string& text, double seconds, bool afterBreak = false)
    {
        ParrafoCapitulo p;
        p.texto = text;
        p.palabras = countWords (text);
        p.duracion_lectura = seconds;
        p.separador = afterBreak ? 1 : 0;
        return p;
    }
}

TEST (LexiconAnalysis, StemListsAreThoseOfTheDesign)
{
    // The lists must match entry for entry and in order, since vectors compare element by element.
    EXPECT_EQ (listed (brightStems()), split (
        "alegr, feliz, felic, risa, rieron, sonri, amor, amab, luz, lumin, soleado, calid, abraz, beso, bes, paz, dulc, "
        "esperanz, suav, bonit, hermos, bell, gozo, celebr, fiesta, jugar, jueg, tiern, confian, triunf, victori, libre, "
        "libert, canci, bail, brill, primaver, flor, agradec, ilusi, happ, joy, laugh, smil, love, kind, light, sunn, warm, "
        "hug, kiss, peace, sweet, hope, gentl, beautif, pretty, celebrat, party, play, tender, trust, triumph, victor, free, "
        "song, danc, shin, spring, flower, grate"));
    EXPECT_EQ (listed (darkStems()), split (
        "muert, muri, morir, sangr, llor, lagrim, trist, dolor, duel, mied, terror, horror, oscur, sombr, frio, soledad, "
        "perd, angust, grit, odio, odi, rabia, furia, culpa, verguenz, amenaz, peligr, herid, cadaver, tumba, funeral, "
        "silencio, vaci, desesper, pesadill, traicion, cruel, golpe, death, dead, dying, blood, cried, crying, tears, sad, "
        "pain, grief, griev, fear, afraid, dark, shadow, cold, lonel, lost, anguish, scream, hate, hatred, rage, fury, "
        "guilt, shame, threat, danger, wound, corpse, grave, tomb, silence, empt, despair, nightmare, betray"));
    EXPECT_EQ (listed (actionStems()), split (
        "corr, grit, golpe, dispar, explo, huy, hui, persegu, lucha, pelea, ataca, ataq, salt, empuj, chill, estall, rapid, "
        "prisa, repente, subito, temblor, tembl, panico, furia, rabia, sangr, arma, cuchill, pistol, fuego, incend, choc, "
        "caer, cay, running, ran, shout, shot, shoot, flee, fled, chase, fight, attack, jump, push, yell, burst, hurr, "
        "sudden, trembl, shak, panic, weapon, knife, gun, fire, burn, crash"));

    // Every stem is already folded.
    for (auto list : { brightStems(), darkStems(), actionStems() })
        for (const auto& stem : listed (list))
            EXPECT_EQ (foldText (stem), stem);
}

TEST (LexiconAnalysis, MatchesWordsByStem)
{
    // "random" and "ranch" begin with the action stem "ran" yet must not match it, so the matching
    // is not a plain prefix test on every stem.
    const auto words = splitWords ("ran random ranch lágrimas pánico sangre");
    ASSERT_EQ (words.size(), 6u);
    EXPECT_TRUE (matchesStems (words[0], actionStems()));
    EXPECT_FALSE (matchesStems (words[1], actionStems()));
    EXPECT_FALSE (matchesStems (words[2], actionStems()));
    // "lágrimas" and "pánico" match the folded stems "lagrim" and "panico" only once accents are
    // folded. "sangre" counts twice because "sangr" is in both the dark list and the action list.
    EXPECT_TRUE (matchesStems (words[3], darkStems()));
    EXPECT_TRUE (matchesStems (words[4], actionStems()));
    EXPECT_TRUE (matchesStems (words[5], darkStems()));
    EXPECT_TRUE (matchesStems (words[5], actionStems()));
}

TEST (LexiconAnalysis, ShoutedActionIsFastMediumAction)
{
    TextoCapitulo chapter;
    chapter.parrafos = { paragraph ("¡Corre! ¡Fuego!", 1.0) };
    // "Corre" matches "corr" and "Fuego" matches "fuego", so every word is an action word:
    // activation 1.0, no bright or dark words and so valence 0. Activation 1.0 with tension 0.7
    // picks preset 3, accion_media, because tension does not pass 0.75. The short text is kept
    // whole as the summary.
    const auto a = analyseWithoutAi (chapter);
    ASSERT_TRUE (a.ok);
    ASSERT_EQ (a.escenas.size(), 1u);
    const auto& s = a.escenas[0];
    EXPECT_EQ (s.activacion, 1.0);
    EXPECT_EQ (s.valencia, 0.0);
    EXPECT_NEAR (s.tension, 0.7, 1e-12);
    EXPECT_EQ (s.ritmo, "rapido");
    EXPECT_EQ (s.receta, moodPresetAt (3).key);
    EXPECT_EQ (s.resumen, "¡Corre! ¡Fuego!");
    EXPECT_EQ (a.tono_general, "Análisis sin IA (léxico y puntuación)");
    EXPECT_TRUE (a.warnings.empty());
    EXPECT_EQ (a.genero_musical, "");
}

TEST (LexiconAnalysis, MoodFiguresOfACalmBrightScene)
{
    TextoCapitulo chapter;
    chapter.parrafos = { paragraph ("La luz de la mañana entraba por la ventana y ella sonrió con calma mientras leía su libro favorito", 10.0) };
    // Valence tanh(2 / 19 × 40) is about 0.9996. Activation 0.25 and tension 0.325 give "lento",
    // and valence above 0.35 with activation below 0.45 picks "amor". The summary keeps the first
    // ten words and adds three dots.
    const auto s = estimateMoodFromText (chapter, 0, 0);
    // 19 words: bright luz and sonrio; no dark, no action, no full stop.
    EXPECT_NEAR (s.valencia, std::tanh (2.0 / 19.0 * 40.0), 1e-12);
    EXPECT_NEAR (s.activacion, 0.25, 1e-12);
    EXPECT_NEAR (s.tension, 0.25 * 0.5 + 0.2, 1e-12);
    EXPECT_EQ (s.ritmo, "lento");
    EXPECT_EQ (s.receta, "amor");
    EXPECT_EQ (s.resumen, "La luz de la mañana entraba por la ventana y...");

    // A range beyond the chapter reads no text: the figures of no words.
    const auto outside = estimateMoodFromText (chapter, 3, 9);
    EXPECT_EQ (outside.desde, 3);
    EXPECT_EQ (outside.valencia, 0.0);
    EXPECT_EQ (outside.resumen, "");
}

TEST (LexiconAnalysis, CutsScenesAtBreaksOrByReadingTime)
{
    TextoCapitulo six;
    for (int i = 0; i < 6; ++i)
        six.parrafos.push_back (paragraph ("Texto tranquilo.", 50.0));
    // Six quiet 50-second paragraphs are cut by reading time into two scenes of three each: 0..2
    // and 3..5.
    auto a = analyseWithoutAi (six);
    ASSERT_EQ (a.escenas.size(), 2u);
    EXPECT_EQ (a.escenas[0].desde, 0);
    EXPECT_EQ (a.escenas[0].hasta, 2);
    EXPECT_EQ (a.escenas[1].desde, 3);
    EXPECT_EQ (a.escenas[1].hasta, 5);

    // One break line gives exactly two scenes, however long.
    TextoCapitulo broken;
    for (int i = 0; i < 8; ++i)
        broken.parrafos.push_back (paragraph ("Texto tranquilo.", 100.0, i == 3));
    // Paragraph 3 carries the break flag, so scene 0 ends at 2. The eight 100-second paragraphs
    // make 800 s, yet the break gives the only cut.
    a = analyseWithoutAi (broken);
    ASSERT_EQ (a.escenas.size(), 2u);
    EXPECT_EQ (a.escenas[0].hasta, 2);
    EXPECT_EQ (a.escenas[1].desde, 3);
    EXPECT_EQ (a.escenas[1].hasta, 7);

    TextoCapitulo shortChapter;
    // 219 s across three paragraphs stays a single scene.
    shortChapter.parrafos = { paragraph ("Uno.", 60.0), paragraph ("Dos.", 59.0), paragraph ("Tres.", 100.0) };
    EXPECT_EQ (analyseWithoutAi (shortChapter).escenas.size(), 1u);

    // An empty chapter fails with a message and yields no scenes, rather than one empty scene.
    const auto empty = analyseWithoutAi (TextoCapitulo());
    EXPECT_FALSE (empty.ok);
    EXPECT_EQ (empty.error, "El capítulo no tiene párrafos.");
    EXPECT_TRUE (empty.escenas.empty());
}
