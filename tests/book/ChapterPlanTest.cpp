/*
 * Checks structureFromAnalysis, which builds a chapter plan from paragraph reading times and a
 * scene analysis. Each scene's recipe sets tempo and metre, and bars are fitted to reading time,
 * carrying the remainder to the next scene. The tests then cover recipe lookup and fallback, the
 * climax lift, mode changes, the dominant recipe and tonic, and PlanOptions overrides. Theme
 * ranking folds case and accents. Helpers build a chapter from seconds per paragraph and an
 * analysis from a list of scenes.
 */
#include "book/ChapterPlan.h"
#include "book/MoodPresets.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    /** A chapter whose paragraph i is read in seconds[i]. */
    corvel::TextoCapitulo chapterRead (const std::vector<double>& seconds, const std::string& title = "")
    {
        // Paragraphs are laid back to back, so each starts where the last ended, and segundos is
        // their total.
        corvel::TextoCapitulo c;
        c.titulo = title;
        double t = 0;
        for (double s : seconds)
        {
            corvel::ParrafoCapitulo p;
            p.texto = "texto";
            p.palabras = 1;
            p.inicio_lectura = t;
            p.duracion_lectura = s;
            t += s;
            c.parrafos.push_back (p);
        }
        c.segundos = t;
        return c;
    }

    // desde and hasta are the paragraph indices the scene covers.
    corvel::Escena scene (int desde, int hasta, const char* receta, double activacion, double tension,
                          const char* ritmo = "medio", const char* modo = "")
    {
        corvel::Escena s;
        s.desde = desde; s.hasta = hasta; s.receta = receta;
        s.activacion = activacion; s.tension = tension; s.ritmo = ritmo; s.modo = modo;
        return s;
    }

    corvel::Analisis analysisOf (std::vector<corvel::Escena> scenes)
    {
        corvel::Analisis a;
        a.ok = true;
        a.escenas = std::move (scenes);
        return a;
    }

    int32_t presetIndex (const char* key)
    {
        // Stays -1 when findMoodPresetByName finds no preset.
        int32_t index = -1;
        corvel::findMoodPresetByName (key, index);
        return index;
    }
}

TEST (ChapterPlan, TempoMetreAndBarsFollowTheSceneAndItsReadingTime)
{
    const auto action = corvel::structureFromAnalysis (chapterRead ({ 30 }),
        analysisOf ({ scene (0, 0, "accion_alta", 0.9, 0.8, "rapido") }), {});
    ASSERT_EQ (action.form.sections.size(), 1u);
    EXPECT_EQ (action.form.sections[0].tempo, 147); // 120 + 30 x 0.89, halves away from zero
    // The fast action recipe plays in 7/8.
    EXPECT_EQ (action.form.sections[0].timeNumerator, 7);
    EXPECT_EQ (action.form.sections[0].timeDenominator, 8);

    // 80 bpm in 4/4 is 3 s a bar: 61 s give 20 bars, and the second scene,
    // read in 29 s, starts with the 1 s carried over: 10 bars.
    const auto sad = corvel::structureFromAnalysis (chapterRead ({ 61, 29 }),
        analysisOf ({ scene (0, 0, "tristeza", 1, 1, "rapido"), scene (1, 1, "tristeza", 1, 1, "rapido") }), {});
    ASSERT_EQ (sad.form.sections.size(), 2u);
    EXPECT_EQ (sad.form.sections[0].tempo, 80);
    EXPECT_EQ (sad.form.sections[0].bars, 20);
    EXPECT_EQ (sad.form.sections[1].bars, 10);
    // 30 bars at 3 s each give 90 s, matching the reading time.
    EXPECT_DOUBLE_EQ (sad.musicSeconds, 90.0);
    EXPECT_DOUBLE_EQ (sad.readingSeconds, 90.0);

    // A scene shorter than a bar still gets one; the next one absorbs it.
    const auto shortFirst = corvel::structureFromAnalysis (chapterRead ({ 1, 29 }),
        analysisOf ({ scene (0, 0, "tristeza", 1, 1, "rapido"), scene (1, 1, "tristeza", 1, 1, "rapido") }), {});
    // The 1 s scene gets one 3 s bar, so the second starts 2 s late. That leaves 27 s, which gives
    // 9 bars, and the total stays 30 s.
    EXPECT_EQ (shortFirst.form.sections[0].bars, 1);
    EXPECT_EQ (shortFirst.form.sections[1].bars, 9);

    // With no title the form is named "Capitulo", and sections are named "Escena" plus their
    // number and recipe.
    EXPECT_EQ (sad.form.name, "Capitulo");
    EXPECT_EQ (corvel::structureFromAnalysis (chapterRead ({ 5 }, "La tormenta"), analysisOf ({ scene (0, 0, "amor", 0, 0) }), {}).form.name,
               "La tormenta");
    EXPECT_EQ (sad.form.sections[1].name, "Escena 2 (Tristeza)");
}

TEST (ChapterPlan, RecipesClimaxModesAndTonic)
{
    // Drama is a synonym of tristeza; an unknown recipe falls back to the emotion rule.
    const auto recipes = corvel::structureFromAnalysis (chapterRead ({ 10, 10 }),
        analysisOf ({ scene (0, 0, "Drama", 0.2, 0.2), scene (1, 1, "nada parecido", 0.2, 0.2) }), {});
    EXPECT_EQ (recipes.scenePresets[0], presetIndex ("tristeza"));
    // The unmatched recipe gets the preset chosen by moodPresetForEmotion from the scene's values.
    EXPECT_EQ (recipes.scenePresets[1], corvel::moodPresetForEmotion (0.0, 0.2, 0.2));

    struct Lift { std::vector<double> tensions; std::vector<int> offsets; };
    // Only a later scene at tension 0.6 or above is lifted two steps; 0.59 is just below that
    // threshold.
    const Lift lifts[] = {
        { { 0.9, 0.5 }, { 0, 0 } },          // the climax is the first scene
        { { 0.1, 0.59 }, { 0, 0 } },         // not tense enough
        { { 0.1, 0.6, 0.6 }, { 0, 2, 0 } },  // the first of equal tensions
    };
    for (const auto& l : lifts)
    {
        std::vector<corvel::Escena> scenes;
        std::vector<double> seconds;
        for (size_t i = 0; i < l.tensions.size(); ++i)
        {
            scenes.push_back (scene ((int) i, (int) i, "amor", 0.2, l.tensions[i]));
            seconds.push_back (10);
        }
        const auto plan = corvel::structureFromAnalysis (chapterRead (seconds), analysisOf (scenes), {});
        for (size_t i = 0; i < l.offsets.size(); ++i)
            EXPECT_EQ (plan.form.sections[i].keyOffset, l.offsets[i]) << i;
    }

    const auto modes = corvel::structureFromAnalysis (chapterRead ({ 10, 10, 10 }),
        analysisOf ({ scene (0, 0, "heroe", 0.5, 0.2, "medio", "menor"), scene (1, 1, "tristeza", 0.5, 0.2, "medio", "mayor"),
                      scene (2, 2, "amor", 0.5, 0.2, "medio", "") }), {});
    EXPECT_EQ (modes.sceneScales, (std::vector<int32_t> { 5, 0, 0 })); // Mixolydian to Dorian, minor to major, unchanged

    // Equal reading time: the lower recipe index is dominant.
    const auto tie = corvel::structureFromAnalysis (chapterRead ({ 10, 10 }),
        analysisOf ({ scene (0, 0, "accion_media", 0.5, 0.2), scene (1, 1, "tristeza", 0.5, 0.2) }), {});
    // Both recipes are read for 10 s, so the tie goes to tristeza, and the tonic is that preset's
    // default.
    EXPECT_EQ (tie.recipeKey, "tristeza");
    EXPECT_EQ (tie.tonic, corvel::moodPresetAt (presetIndex ("tristeza")).defaultTonic);

    corvel::PlanOptions options;
    // A tonic of 14 wraps to 2. "Épico" matches the preset "epico" despite the accent and case,
    // and overrides every scene's recipe.
    options.tonic = 14;
    options.recipe = "Épico";
    const auto overridden = corvel::structureFromAnalysis (chapterRead ({ 10, 10 }), analysisOf ({ scene (0, 0, "amor", 0.5, 0.2), scene (1, 1, "amor", 0.5, 0.2) }), options);
    EXPECT_EQ (overridden.tonic, 2);
    EXPECT_EQ (overridden.scenePresets, (std::vector<int32_t> { presetIndex ("epico"), presetIndex ("epico") }));

    // An analysis with no scenes gives no sections.
    EXPECT_TRUE (corvel::structureFromAnalysis (chapterRead ({ 10 }), analysisOf ({}), {}).form.sections.empty());
}

TEST (ChapterPlan, ThemesGoToTheRankedNamesAndOffLeavesThemEmpty)
{
    auto a = scene (0, 1, "amor", 0.2, 0.2);
    a.personajes = { "Ana", "Luis", "ana" };
    a.lugar = "Puerto";
    auto b = scene (2, 2, "amor", 0.2, 0.2);
    b.lugar = "Puerto";
    const auto chapter = chapterRead ({ 10, 10, 10 });

    const auto plan = corvel::structureFromAnalysis (chapter, analysisOf ({ a, b }), {});
    // The scene covering two paragraphs names Ana twice, so she ranks first. The second scene has
    // no characters, so its place becomes its lead.
    EXPECT_EQ (plan.themeNames, (std::vector<std::string> { "Ana", "@Puerto", "Luis" })); // "ana" weighs again
    EXPECT_EQ (plan.leadThemes, (std::vector<std::string> { "Ana", "@Puerto" }));
    EXPECT_EQ (plan.otherThemes[0], (std::vector<std::string> { "Luis" }));
    EXPECT_EQ (plan.placeThemes, (std::vector<std::string> { "@Puerto", "" }));
    // hasThemeName matches names whatever their case.
    EXPECT_TRUE (plan.hasThemeName ("ANA"));

    corvel::PlanOptions off;
    // With themes off, every list still holds one empty entry per scene.
    off.themes = false;
    const auto none = corvel::structureFromAnalysis (chapter, analysisOf ({ a, b }), off);
    EXPECT_TRUE (none.themeNames.empty());
    EXPECT_EQ (none.leadThemes, (std::vector<std::string> { "", "" }));
    EXPECT_EQ (none.placeThemes, (std::vector<std::string> { "", "" }));
}

TEST (ChapterPlan, ThemesAreNamedWithTheRankedSpellingWhateverTheScenesSpelling)
{
    // One theme per folded name, so the report names it one way: as ranked.
    auto a = scene (0, 0, "amor", 0.2, 0.2);
    a.personajes = { "Marta" };
    a.lugar = "Puerto";
    auto b = scene (1, 1, "amor", 0.2, 0.2);
    b.personajes = { "marta", "Tomás" };
    b.lugar = "puerto";
    auto c = scene (2, 2, "amor", 0.2, 0.2);
    // "tomas" without its accent folds into "Tomás", and every spelling of Marta and Puerto takes
    // the first ranked spelling.
    c.personajes = { "MARTA", "tomas" };
    c.lugar = "PUERTO";
    const auto plan = corvel::structureFromAnalysis (chapterRead ({ 10, 10, 10 }), analysisOf ({ a, b, c }), {});
    EXPECT_EQ (plan.themeNames, (std::vector<std::string> { "Marta", "@Puerto", "Tomás" }));
    EXPECT_EQ (plan.leadThemes, (std::vector<std::string> { "Marta", "Marta", "Marta" }));
    EXPECT_EQ (plan.otherThemes[1], (std::vector<std::string> { "Tomás" }));
    EXPECT_EQ (plan.otherThemes[2], (std::vector<std::string> { "Tomás" }));
    EXPECT_EQ (plan.placeThemes, (std::vector<std::string> { "@Puerto", "@Puerto", "@Puerto" }));
}
