// The scene editor on a real processor and book session: its fields, the
// start, merge and split operations, and when a typed text reaches a scene.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterScenesTable.h"
#include "editor/EditorEscenas.h"
#include "engine/Styles.h"
#include "editor/MelvaneLookAndFeel.h"
#include "tests/TestEnvironment.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

using editor_kit::click;

namespace
{
    // Builds the string from UTF-8 bytes, so expected texts with non-ASCII characters such as the
    // pilcrow or accented letters compare equal to what the panel shows.
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** A scene editor on a chapter of 24 paragraphs of 10 seconds each, shown
        in a window of its own so that the keyboard focus can move. */
    struct SceneEditor : ::testing::Test
    {
        // No startup bank is loaded. The session reference below is bound from p, so it must stay
        // declared after p.
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        corvel::SesionLibro& session = *p.getBookSession();
        MelvaneLookAndFeel lookAndFeel;
        // Created in SetUp only after the chapter's paragraphs exist, so the panel is built over a
        // filled chapter.
        std::unique_ptr<EditorEscenas> panel;

        void SetUp() override
        {
            // The lock guards the session while the 24 paragraphs are added.
            const StateLock lock (p.stateLock);
            for (int i = 0; i < 24; ++i)
            {
                corvel::ParrafoCapitulo paragraph;
                paragraph.texto = "Texto del p\xc3\xa1rrafo " + std::to_string (i + 1) + ".";
                paragraph.palabras = 4;
                // Paragraph i starts at 10·i seconds and lasts 10, so the chapter reads for 240 s;
                // the paragraph at index 12, for example, starts at 120 s.
                paragraph.inicio_lectura = 10.0 * i;
                paragraph.duracion_lectura = 10.0;
                session.capitulo.parrafos.push_back (paragraph);
            }
            // The StateLock above is still held while the panel is constructed.
            panel = std::make_unique<EditorEscenas> (p, session);
            panel->setLookAndFeel (&lookAndFeel);
            panel->setBounds (0, 0, 900, 700);
        }

        void TearDown() override
        {
            // Detaches the look and feel from the panel before the fixture's members are
            // destroyed. The null check covers a SetUp that stopped before the panel was made.
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
        }

        /** Scenes over the given 0-based ranges, each with its own summary. */
        void setScenes (std::initializer_list<std::pair<int32_t, int32_t>> ranges)
        {
            const StateLock lock (p.stateLock);
            auto& analysis = session.analisis;
            // Clears any earlier analysis, so repeated calls replace the scenes instead of adding
            // to them.
            analysis = {};
            analysis.ok = true;
            // Both bounds are inclusive paragraph indices: {0, 3} covers four paragraphs, which
            // the first test reads back as four rows.
            for (const auto& [desde, hasta] : ranges)
            {
                corvel::Escena scene;
                scene.desde = desde;
                scene.hasta = hasta;
                // The summary is 1-based: the scene {12, 15} gets "Escena que empieza en 13".
                scene.resumen = "Escena que empieza en " + std::to_string (desde + 1);
                scene.receta = "amor";
                analysis.escenas.push_back (scene);
            }
            // Marks the music as composed, so each test can check whether an edit clears this
            // flag.
            session.hayPlan = true;
        }

        /** What the chapter view does to open the panel at a scene. */
        void open (int index)
        {
            // Refreshes the list's row count first. Selecting a row the list does not yet know
            // about would not take effect.
            panel->scenesList.updateContent();
            panel->selectScene (index);
            panel->setVisible (true);
        }

        corvel::Escena scene (int index)
        {
            const StateLock lock (p.stateLock);
            // Returns a copy taken under the lock. at() throws on a bad index, so a missing scene
            // fails the test instead of reading past the vector.
            return session.analisis.escenas.at ((size_t) index);
        }

        int sceneCount()
        {
            const StateLock lock (p.stateLock);
            return (int) session.analisis.escenas.size();
        }

        /** What the framework calls, at once, when a click elsewhere takes the
            keyboard focus, before the clicked component handles the click. (A
            bare Xvfb has no window manager, so no window of a test can hold
            the focus itself.) */
        static void leave (juce::TextEditor& field)
        {
            // Calls the handler directly with the mouse-click cause, as the framework would.
            field.focusLost (juce::Component::focusChangedByMouseClick);
        }

        static void typeInto (juce::TextEditor& field, const juce::String& text)
        {
            for (auto c : text)
                field.keyPressed (juce::KeyPress (0, {}, c));
        }

        static juce::StringArray itemTexts (juce::ComboBox& box)
        {
            juce::StringArray items;
            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (box.getItemText (i));
            return items;
        }
    };
}

TEST_F (SceneEditor, OpensAtTheFourthSceneWithItsParagraphsAndButtons)
{
    // Scene index 3 covers paragraphs 12 to 15: four rows, a summary numbered 13, and a next scene
    // to merge with.
    setScenes ({ { 0, 3 }, { 4, 7 }, { 8, 11 }, { 12, 15 }, { 16, 23 } });
    open (3);

    EXPECT_EQ (panel->sceneGroup.getText(), "Escena 4");
    EXPECT_EQ (panel->scenesList.getSelectedRow(), 3);
    EXPECT_EQ (panel->paragraphsList.getModel()->getNumRows(), 4);
    EXPECT_EQ (panel->summaryEditor.getText(), "Escena que empieza en 13");
    EXPECT_EQ (panel->recipeBox.getSelectedId(), 2); // "amor" is preset 0
    EXPECT_TRUE (panel->mergeButton.isEnabled());
    // With no paragraph selected there is no split point.
    EXPECT_FALSE (panel->splitButton.isEnabled());

    panel->paragraphsList.selectRow (0);
    // Splitting at the scene's first paragraph would leave an empty first part, so row 0 keeps the
    // button disabled.
    EXPECT_FALSE (panel->splitButton.isEnabled());
    panel->paragraphsList.selectRow (1);
    EXPECT_TRUE (panel->splitButton.isEnabled());

    // The last scene has no next one to join.
    panel->scenesList.selectRow (4);
    // Selecting a row in the list updates selectedScene without a call to selectScene.
    EXPECT_EQ (panel->selectedScene, 4);
    EXPECT_FALSE (panel->mergeButton.isEnabled());
    EXPECT_FALSE (panel->splitButton.isEnabled());

    // The first scene always starts at its first paragraph.
    panel->selectScene (0);
    EXPECT_EQ (itemTexts (panel->startBox), juce::StringArray { utf8 ("¶ 1") });
    EXPECT_FALSE (panel->startBox.isEnabled());
    // Four paragraphs of 10 s each give 40 s, shown as 0:40. The last paragraph, index 3, is shown
    // as ¶ 4.
    EXPECT_EQ (panel->sceneInfoLabel.getText(), utf8 ("hasta el ¶ 4 · 4 párrafos · 0:40 de lectura"));
}

TEST_F (SceneEditor, StartListsParagraphsElevenToTwentyAndMovesTheBoundary)
{
    // The scene at index 2 covers paragraphs 16 to 19, and the scene before it starts at 9.
    setScenes ({ { 0, 8 }, { 9, 15 }, { 16, 19 }, { 20, 23 } });
    open (2);

    juce::StringArray expected;
    for (int n = 11; n <= 20; ++n)
        expected.add (utf8 ("¶ ") + juce::String (n));
    // The choices run from the previous scene's start + 1 (index 10, ¶ 11) to this scene's own end
    // (index 19, ¶ 20). This way both scenes keep at least one paragraph.
    EXPECT_EQ (itemTexts (panel->startBox), expected);
    // Item IDs are the 1-based paragraph numbers: ID 17 is index 16, the scene's current start.
    EXPECT_EQ (panel->startBox.getSelectedId(), 17);
    EXPECT_TRUE (panel->startBox.isEnabled());

    // ID 15 means index 14. The previous scene now ends at 13, this one covers 14 to 19 (six
    // rows), and its end does not move.
    panel->startBox.setSelectedId (15, juce::sendNotificationSync);
    EXPECT_EQ (scene (1).hasta, 13);
    EXPECT_EQ (scene (2).desde, 14);
    EXPECT_EQ (scene (2).hasta, 19);
    EXPECT_FALSE (session.hayPlan);
    EXPECT_EQ (panel->selectedScene, 2);
    EXPECT_EQ (panel->startBox.getSelectedId(), 15);
    EXPECT_EQ (panel->paragraphsList.getModel()->getNumRows(), 6);
}

TEST_F (SceneEditor, SplittingSevenToTwelveAtItsThirdParagraphShowsTheNewScene)
{
    setScenes ({ { 0, 5 }, { 6, 11 }, { 12, 23 } });
    open (1);
    // Row 2 of scene 6–11 is paragraph index 8, where the new scene begins.
    panel->paragraphsList.selectRow (2);
    ASSERT_TRUE (panel->splitButton.isEnabled());
    click (panel->splitButton);

    ASSERT_EQ (sceneCount(), 4);
    EXPECT_EQ (scene (1).desde, 6);
    EXPECT_EQ (scene (1).hasta, 7);
    EXPECT_EQ (scene (2).desde, 8);
    EXPECT_EQ (scene (2).hasta, 11);
    // The new scene copies the summary and the recipe of the scene it came from. The scene after
    // it shifts from index 2 to index 3.
    EXPECT_EQ (scene (2).resumen, scene (1).resumen);
    EXPECT_EQ (scene (2).receta, "amor");
    EXPECT_EQ (scene (3).desde, 12);
    EXPECT_FALSE (session.hayPlan);

    EXPECT_EQ (panel->selectedScene, 2);
    EXPECT_EQ (panel->scenesList.getSelectedRow(), 2);
    EXPECT_EQ (panel->sceneGroup.getText(), "Escena 3");
    EXPECT_EQ (panel->paragraphsList.getModel()->getNumRows(), 4);
    // The new scene opens with no paragraph selected, so split is off again.
    EXPECT_FALSE (panel->splitButton.isEnabled());
}

TEST_F (SceneEditor, MergingKeepsTheSceneSelectedAndRefusesNothingSilently)
{
    setScenes ({ { 0, 5 }, { 6, 11 }, { 12, 23 } });
    open (1);
    // Scene 6–11 absorbs scene 12–23. It is now the last scene, so merge turns off.
    click (panel->mergeButton);
    ASSERT_EQ (sceneCount(), 2);
    EXPECT_EQ (scene (1).hasta, 23);
    EXPECT_EQ (panel->selectedScene, 1);
    EXPECT_FALSE (panel->mergeButton.isEnabled());
    EXPECT_FALSE (session.hayPlan);
}

TEST_F (SceneEditor, FourNamesKeepTheFirstThreeTrimmedInOrder)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (1);
    // The commas give " Ana ", "", " Luis", "Marta  " and " Pedro". The empty entry is dropped,
    // the rest are trimmed, and only the first three names are kept, so "Pedro" is lost.
    panel->charactersEditor.setText (" Ana ,, Luis,Marta  , Pedro");
    // Return commits the field; the scene is written only then.
    panel->charactersEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (scene (1).personajes, (std::vector<std::string> { "Ana", "Luis", "Marta" }));
    EXPECT_TRUE (scene (0).personajes.empty());
}

TEST_F (SceneEditor, TensionAtOnceClearsTheMusicFlagAndEveryControlWritesItsField)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (0);
    // Sliders write at once, with no return or focus change needed, and each write clears hayPlan.
    panel->tensionSlider.setValue (0.85, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (scene (0).tension, 0.85);
    EXPECT_FALSE (session.hayPlan);

    panel->moodSlider.setValue (-0.4, juce::sendNotificationSync);
    panel->agitationSlider.setValue (0.9, juce::sendNotificationSync);
    // Rhythm ID 3 writes "rapido" and mode ID 3 writes "menor". Recipe ID 1 writes an empty recipe
    // name, as checked below.
    panel->rhythmBox.setSelectedId (3, juce::sendNotificationSync);
    panel->modeBox.setSelectedId (3, juce::sendNotificationSync);
    panel->recipeBox.setSelectedId (1, juce::sendNotificationSync);
    const auto edited = scene (0);
    EXPECT_DOUBLE_EQ (edited.valencia, -0.4);
    EXPECT_DOUBLE_EQ (edited.activacion, 0.9);
    EXPECT_EQ (edited.ritmo, "rapido");
    EXPECT_EQ (edited.modo, "menor");
    EXPECT_EQ (edited.receta, "");
    // Scene 1 was never touched, so it keeps the default tension.
    EXPECT_DOUBLE_EQ (scene (1).tension, corvel::Escena().tension);
}

TEST_F (SceneEditor, ReadingTimeOfTheSceneInItsInfoLine)
{
    {
        const StateLock lock (p.stateLock);
        // These are paragraphs 4 to 7, the whole of scene 1. Together they read for 65.1 s, which
        // the info line shows as 1:05.
        const double seconds[] = { 20.2, 15.0, 9.9, 20.0 };
        for (int i = 0; i < 4; ++i)
            session.capitulo.parrafos[(size_t) (4 + i)].duracion_lectura = seconds[i];
    }
    setScenes ({ { 0, 3 }, { 4, 7 }, { 8, 23 } });
    open (1);
    EXPECT_EQ (panel->sceneInfoLabel.getText(), utf8 ("hasta el ¶ 8 · 4 párrafos · 1:05 de lectura"));
}

TEST_F (SceneEditor, TypingWithoutReturnOrLeavingTheFieldChangesNothing)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (0);
    const auto before = scene (0);

    // Pairs each text field with a check that its typed text has reached the scene.
    struct Field { EditorEscenas::CommitField* editor; std::function<bool (const corvel::Escena&)> written; };
    const Field fields[] = {
        { &panel->summaryEditor, [] (const corvel::Escena& s) { return s.resumen == "Escena que empieza en 1 y llueve"; } },
        { &panel->charactersEditor, [] (const corvel::Escena& s) { return s.personajes == std::vector<std::string> { "Ana", "Luis" }; } },
        { &panel->placeEditor, [] (const corvel::Escena& s) { return s.lugar == "el puerto"; } },
        { &panel->ambienceEditor, [] (const corvel::Escena& s) { return s.ambiente == "niebla"; } },
    };
    // The place and ambience texts carry spaces at their ends, and the checks above expect them
    // trimmed away.
    const char* const typed[] = { " y llueve", "Ana, Luis", " el puerto ", "niebla " };

    for (size_t i = 0; i < 4; ++i)
    {
        auto& field = *fields[i].editor;
        field.moveCaretToEnd();
        typeInto (field, typed[i]);
        editor_kit::pumpMessages();
        // The whole scene must still equal its copy from before typing, even after the queued
        // messages have run.
        EXPECT_EQ (scene (0), before) << i;
        EXPECT_TRUE (session.hayPlan) << i;
    }

    // Return commits the summary, leaving commits the others.
    panel->summaryEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (fields[0].written (scene (0)));
    EXPECT_FALSE (fields[1].written (scene (0)));
    // Committing a changed summary clears the music flag.
    EXPECT_FALSE (session.hayPlan);
    for (size_t i = 1; i < 4; ++i)
        leave (*fields[i].editor);
    editor_kit::pumpMessages();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (fields[i].written (scene (0))) << i;
}

TEST_F (SceneEditor, VisitingAFieldWithoutChangingItKeepsTheMusic)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (0);
    leave (panel->summaryEditor);
    leave (panel->charactersEditor);
    panel->placeEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    click (panel->doneButton);
    // Leaving a field, pressing return, or clicking done with the text unchanged writes nothing,
    // so the plan survives.
    EXPECT_TRUE (session.hayPlan);
}

TEST_F (SceneEditor, ATextTypedBeforeChoosingAnotherSceneStaysWithItsOwnScene)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (0);
    panel->summaryEditor.moveCaretToEnd();
    typeInto (panel->summaryEditor, " y llueve");

    // A click on the second scene's row: the field loses the focus first,
    // then the row is selected; the field's own posted focus-loss message
    // arrives last, when the field already shows the second scene.
    leave (panel->summaryEditor);
    panel->scenesList.selectRow (1);
    editor_kit::pumpMessages();

    // The scene's own summary edit went to scene 0. The later focus-loss message did not overwrite
    // scene 1 with the text now shown in the field.
    EXPECT_EQ (panel->selectedScene, 1);
    EXPECT_EQ (scene (0).resumen, "Escena que empieza en 1 y llueve");
    EXPECT_EQ (scene (1).resumen, "Escena que empieza en 13");
    EXPECT_EQ (panel->summaryEditor.getText(), "Escena que empieza en 13");
}

TEST_F (SceneEditor, ListoCommitsAPendingTextAndCallsTheHost)
{
    setScenes ({ { 0, 11 }, { 12, 23 } });
    open (1);
    int done = 0;
    panel->onDone = [&done] { ++done; };
    // setText puts text into the field without a return or focus change, so only the done click
    // can commit it.
    panel->placeEditor.setText ("el faro");
    click (panel->doneButton);
    // onDone runs exactly once, after the pending place text has been written to scene 1.
    EXPECT_EQ (done, 1);
    EXPECT_EQ (scene (1).lugar, "el faro");
}

TEST_F (SceneEditor, WithoutAnAnalysisNothingCanBeEdited)
{
    // setScenes is not called, so the analysis keeps its default and there are no scenes to show.
    open (0);
    EXPECT_EQ (panel->getNumRows(), 0);
    EXPECT_EQ (panel->sceneGroup.getText(), "La escena");
    EXPECT_FALSE (panel->summaryEditor.isEnabled());
    EXPECT_FALSE (panel->mergeButton.isEnabled());
    EXPECT_EQ (panel->startBox.getNumItems(), 0);
    panel->tensionSlider.setValue (0.9, juce::sendNotificationSync);
    // Moving a slider with no scene selected must not create scenes or rows.
    EXPECT_EQ (panel->paragraphsList.getModel()->getNumRows(), 0);
}

TEST (SceneEditorOnAnAnalysedChapter, AnEditEmptiesTheTablesMusicColumnUntilTheMusicIsComposedAgain)
{
    MelvaneProcessor p { MultiSampler::StartupBank::none };
    auto& session = *p.getBookSession();
    std::string text = "# La carta\n\n";
    // The "* * *" line is inserted before the eighth paragraph, splitting the fourteen paragraphs
    // into more than one scene.
    for (int i = 0; i < 14; ++i)
        text += (i == 7 ? "* * *\n\n" : "")
              + std::string ("Ana corri\xc3\xb3 por el puerto bajo la lluvia, con miedo y con prisa, buscando a Luis entre la niebla. ")
              + "El faro segu\xc3\xad" "a apagado y nadie sab\xc3\xad" "a qui\xc3\xa9n hab\xc3\xad" "a escrito la carta.\n\n";
    session.setChapter (text, "La carta");
    session.analyseChapter (nullptr);
    std::string error;
    ASSERT_TRUE (session.composeChapterMusic (7, error)) << error;

    const auto musicCells = [&]
    {
        const StateLock lock (p.stateLock);
        // The plan is passed only while hayPlan is set. With a null plan, each music cell is built
        // without one.
        const SceneTableData data { session.capitulo, session.receta, session.hayPlan ? &session.plan : nullptr };
        juce::StringArray cells;
        for (size_t i = 0; i < session.analisis.escenas.size(); ++i)
            cells.add (sceneCellText (sceneMusicColumn, (int) i, session.analisis.escenas[i], data));
        return cells;
    };

    const auto composed = musicCells();
    ASSERT_FALSE (composed.isEmpty());
    {
        const StateLock lock (p.stateLock);
        const auto& first = session.plan.form.sections.at (0);
        // The clamp keeps the index within 0 to 6 whatever energy the section has.
        EXPECT_EQ (composed[0], juce::String (first.bars) + " c. a " + juce::String (first.tempo) + " " + dynamicLevelNames()[(size_t) std::clamp (first.energy, 0, 6)]);
    }
    for (const auto& cell : composed)
        EXPECT_TRUE (cell.contains (" c. a ")) << cell;

    EditorEscenas panel (p, session);
    // As in the fixture's open(), the list's rows must be known before a scene is selected.
    panel.scenesList.updateContent();
    panel.selectScene (0);
    panel.tensionSlider.setValue (0.85, juce::sendNotificationSync);
    // The slider edit clears the flag, and with it the plan the music column reads, so every cell
    // comes back empty.
    EXPECT_FALSE (session.hayPlan);
    for (const auto& cell : musicCells())
        EXPECT_EQ (cell, "");
}
