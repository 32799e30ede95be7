// The scenes table's cell texts and its tension bar, from plain scenes and
// plans: no session and no window needed.

#include "book/MoodPresets.h"
#include "editor/ChapterScenesTable.h"
#include "language/Translation.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ScopedLanguage;

    // The column names and expected cell texts hold accented letters and º, so they are built from
    // UTF-8 bytes.
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** A chapter of paragraphs with the given reading durations. */
    corvel::TextoCapitulo chapterOf (std::initializer_list<double> seconds)
    {
        corvel::TextoCapitulo chapter;
        for (double s : seconds)
        {
            corvel::ParrafoCapitulo p;
            p.texto = "texto";
            p.duracion_lectura = s;
            chapter.parrafos.push_back (p);
        }
        return chapter;
    }

    corvel::Escena sceneOf (int32_t desde, int32_t hasta)
    {
        corvel::Escena s;
        s.desde = desde;
        s.hasta = hasta;
        s.resumen = "Llega la carta";
        return s;
    }

    struct ScenesTable : testing::Test
    {
        // Ten paragraphs, indices 0 to 9. The long ones sit at 3 to 6 (20.2 + 15.0 + 9.9 + 20.0 =
        // 65.1 s), so a scene's reading time shows which indices it covers.
        corvel::TextoCapitulo chapter = chapterOf ({ 1, 1, 1, 20.2, 15.0, 9.9, 20.0, 1, 1, 1 });
        std::string noOverride;

        juce::String cell (int column, const corvel::Escena& scene, int row = 0,
                           const corvel::ChapterPlan* plan = nullptr, const std::string* recipe = nullptr)
        {
            // A recipe given here is the chapter's recipe override. Without one, the fixture's own
            // noOverride is passed, and the cell comes only from the scene and the plan.
            const SceneTableData data { chapter, recipe != nullptr ? *recipe : noOverride, plan };
            return sceneCellText (column, row, scene, data);
        }
    };
}

TEST (MinutesSeconds, RoundsHalfSecondsUpAndPadsTheSeconds)
{
    // Seconds round half up, so 59.5 gives 60 and reads "1:00". Minutes are not capped at 60, and
    // negative times read "0:00".
    const std::pair<double, const char*> cases[] = {
        { 65.0, "1:05" }, { 750.0, "12:30" }, { 0.0, "0:00" }, { 59.5, "1:00" },
        { 59.49, "0:59" }, { 3600.0, "60:00" }, { -3.0, "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (formatMinutesSeconds (seconds), text) << seconds;
}

TEST (ScenesTableColumns, NineColumnsWithTheirWidthsAndNoSorting)
{
    juce::TableListBox table;
    setUpScenesTable (table);
    auto& header = table.getHeader();
    ASSERT_EQ (header.getNumColumns (true), 9);
    // Each row is {width, minimumWidth, maximumWidth} for column ids 1 to 9 in order. The last,
    // wide column takes up the stretch-to-fit space.
    const int widths[][3] = { { 30, 22, 50 }, { 60, 36, 90 }, { 52, 34, 80 }, { 120, 60, 160 }, { 130, 64, 180 },
                              { 70, 30, 140 }, { 52, 34, 80 }, { 54, 40, 80 }, { 200, 30, 2000 } };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (header.getColumnIdOfIndex (i, true), i + 1);
        EXPECT_EQ (sceneColumns()[(size_t) i].width, widths[i][0]);
        EXPECT_EQ (sceneColumns()[(size_t) i].minimumWidth, widths[i][1]);
        EXPECT_EQ (sceneColumns()[(size_t) i].maximumWidth, widths[i][2]);
    }
    EXPECT_EQ (header.getColumnName (1), utf8 ("Nº"));
    EXPECT_EQ (header.getColumnName (9), utf8 ("Qué pasa"));
    EXPECT_TRUE (header.isStretchToFitActive());
    EXPECT_EQ (header.getSortColumnId(), 0);
    EXPECT_EQ (table.getRowHeight(), 22);

    // A table is set up again after switching language: column 2's name must be the English
    // translation, not the Spanish text.
    const ScopedLanguage english (1);
    juce::TableListBox englishTable;
    setUpScenesTable (englishTable);
    EXPECT_EQ (englishTable.getHeader().getColumnName (2), juce::String (translate ("Párrafos")));
    EXPECT_NE (englishTable.getHeader().getColumnName (2), utf8 ("Párrafos"));
}

TEST_F (ScenesTable, NumberParagraphsAndReadingTime)
{
    const auto scene = sceneOf (3, 8);
    // The number column shows row + 1 (row 4 reads "5"), not anything from the scene. The
    // paragraphs column shows desde and hasta from 0 as 4-9.
    EXPECT_EQ (cell (sceneNumberColumn, scene, 4), "5");
    EXPECT_EQ (cell (sceneParagraphsColumn, scene), "4-9");
    // 20.2 + 15.0 + 9.9 + 20.0 + 1 + 1 seconds.
    EXPECT_EQ (cell (sceneReadingColumn, scene), "1:07");
    // Scene 3-6 sums to 65.1 seconds, which reads "1:05".
    EXPECT_EQ (cell (sceneReadingColumn, sceneOf (3, 6)), "1:05");
    // Paragraphs past the chapter's end count nothing.
    EXPECT_EQ (cell (sceneReadingColumn, sceneOf (9, 40)), "0:01");
    // A scene with its default tension shows no text in this column.
    EXPECT_EQ (cell (sceneTensionColumn, scene), "");
}

TEST_F (ScenesTable, MusicShowsBarsTempoAndDynamicOnlyWithAPlanSection)
{
    corvel::ChapterPlan plan;
    Section first;
    first.bars = 12;
    first.tempo = 96;
    first.energy = 4;
    first.dynamicLevel = 1;
    Section loud = first;
    loud.energy = 9;
    // A section is picked by the row. Both sections share dynamicLevel 1, so the marking below
    // changes only with energy: 4 reads mf and 9 reads ff.
    plan.form.sections = { first, loud };

    const auto scene = sceneOf (0, 2);
    EXPECT_EQ (cell (sceneMusicColumn, scene, 0, &plan), "12 c. a 96 mf");
    EXPECT_EQ (cell (sceneMusicColumn, scene, 1, &plan), "12 c. a 96 ff");
    // Row 2 has no section in a two-section plan, and without a plan there is no section at all:
    // both give an empty cell.
    EXPECT_EQ (cell (sceneMusicColumn, scene, 2, &plan), "");
    EXPECT_EQ (cell (sceneMusicColumn, scene, 0, nullptr), "");

    const ScopedLanguage english (1);
    EXPECT_EQ (cell (sceneMusicColumn, scene, 0, &plan), "12 bars at 96 mf");
}

TEST_F (ScenesTable, RhythmAndModeWithTheModeFromValence)
{
    struct Case { const char* ritmo; const char* modo; double valencia; const char* rhythm; const char* mode; };
    // With modo empty, valence picks the mode: -0.2 gives minor, while -0.1 and -0.05 give major.
    // An explicit modo wins whatever the valence. The stored "rapido" is shown with its accent.
    const Case cases[] = {
        { "rapido", "", -0.2, "rápido", "menor" },
        { "lento", "", -0.05, "lento", "mayor" },
        { "medio", "", -0.1, "medio", "mayor" },
        { "medio", "menor", 0.8, "medio", "menor" },
        { "medio", "mayor", -0.9, "medio", "mayor" },
    };
    for (const auto& c : cases)
    {
        auto scene = sceneOf (0, 1);
        scene.ritmo = c.ritmo;
        scene.modo = c.modo;
        scene.valencia = c.valencia;
        SCOPED_TRACE (c.valencia);
        EXPECT_EQ (cell (sceneRhythmColumn, scene), utf8 (c.rhythm));
        EXPECT_EQ (cell (sceneModeColumn, scene), utf8 (c.mode));
    }

    const ScopedLanguage english (1);
    auto scene = sceneOf (0, 1);
    scene.ritmo = "rapido";
    scene.valencia = -0.2;
    EXPECT_EQ (cell (sceneRhythmColumn, scene), "fast");
    EXPECT_EQ (cell (sceneModeColumn, scene), "minor");
}

TEST_F (ScenesTable, RecipeIsTheChapterOverrideThenTheScenesThenTheEmotions)
{
    auto scene = sceneOf (0, 1);
    scene.valencia = -0.5;
    scene.activacion = 0.7;
    // With no receta and no override, the cell is the label of the mood preset for the scene's
    // valence, activation and tension.
    const auto byEmotion = corvel::moodPresetAt (corvel::moodPresetForEmotion (-0.5, 0.7, scene.tension)).label;
    EXPECT_EQ (cell (sceneRecipeColumn, scene), utf8 (byEmotion));

    scene.receta = "amor";
    EXPECT_EQ (cell (sceneRecipeColumn, scene), "Amor");

    const std::string override = "tristeza";
    // The chapter override wins over the scene's own receta, for any scene and row.
    EXPECT_EQ (cell (sceneRecipeColumn, scene, 0, nullptr, &override), "Tristeza");
    EXPECT_EQ (cell (sceneRecipeColumn, sceneOf (2, 3), 1, nullptr, &override), "Tristeza");

    const std::string unknown = "no existe";
    // An override that names no known recipe falls back to the scene's receta, "Amor".
    EXPECT_EQ (cell (sceneRecipeColumn, scene, 0, nullptr, &unknown), "Amor");
}

TEST_F (ScenesTable, SummaryJoinsAmbienceCharactersAndPlace)
{
    struct Case { const char* ambiente; std::vector<std::string> personajes; const char* lugar; const char* text; };
    // Parts are joined by "  ·  " in order: summary, ambience, then characters and place. The
    // characters are comma-joined, and the place follows them after ", " with "en" before it.
    const Case cases[] = {
        { "", { "Ana", "Luis" }, "el puerto", "Llega la carta  ·  Ana, Luis, en el puerto" },
        { "", {}, "el puerto", "Llega la carta  ·  en el puerto" },
        { "", { "Ana" }, "", "Llega la carta  ·  Ana" },
        { "", {}, "", "Llega la carta" },
        { "niebla", {}, "", "Llega la carta  ·  niebla" },
        { "niebla", { "Ana" }, "el faro", "Llega la carta  ·  niebla  ·  Ana, en el faro" },
    };
    for (const auto& c : cases)
    {
        auto scene = sceneOf (0, 1);
        scene.ambiente = c.ambiente;
        scene.personajes = c.personajes;
        scene.lugar = c.lugar;
        EXPECT_EQ (cell (sceneSummaryColumn, scene), utf8 (c.text));
    }

    const ScopedLanguage english (1);
    auto scene = sceneOf (0, 1);
    scene.lugar = "el puerto";
    // Only the word before the place is translated; the place itself stays as written.
    EXPECT_EQ (cell (sceneSummaryColumn, scene), utf8 ("Llega la carta  ·  in el puerto"));
}

TEST (ScenesTableTension, BarIsClampedAndAbsentAtZero)
{
    // The lambda paints the bar into a 70×22 image and scans the middle row for pixels more than
    // half opaque. It returns the rightmost such column, or -1 if none, and sets rightmost to that
    // pixel's colour.
    const auto paintedColumns = [] (double tension, juce::Colour& rightmost)
    {
        corvel::Escena scene;
        scene.tension = tension;
        juce::Image image (juce::Image::ARGB, 70, 22, true);
        {
            juce::Graphics g (image);
            paintTensionBar (g, scene, 70, 22);
        }
        int last = -1;
        for (int x = 0; x < 70; ++x)
            if (image.getPixelAt (x, 11).getAlpha() > 128)
                last = x;
        if (last >= 0)
            rightmost = image.getPixelAt (last, 11);
        return last;
    };

    juce::Colour colour;
    EXPECT_EQ (paintedColumns (0.0, colour), -1);
    EXPECT_EQ (paintedColumns (-0.3, colour), -1);
    // Clamped to 1: the full width less the 4-pixel margins, red at its end.
    EXPECT_EQ (paintedColumns (1.4, colour), 65);
    EXPECT_GT (colour.getRed(), 200);
    EXPECT_LT (colour.getGreen(), 120);
    const int half = paintedColumns (0.5, colour);
    // Half of 62 is 31 columns, from x = 4, so the last one is about 34.
    EXPECT_NEAR (half, 4 + 31 - 1, 1);
    // The fraction itself is clamped too: a tension of 1.4 gives exactly 1.
    EXPECT_FLOAT_EQ (tensionBarFraction ([] { corvel::Escena s; s.tension = 1.4; return s; }()), 1.0f);
}
