// The chapter tab never writes stale scenes nor exports music that is not
// the chapter's: the scene editor follows an analysis that arrives while it
// is open, and "Listo" writes only what the user typed; after undo the tab
// says the music must be generated again.

#include "tests/editor/CapituloViewKit.h"

using capitulo_kit::ChapterTab;

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** A project of one loose chapter whose book file is gone. */
    juce::ValueTree projectWhoseBookIsGone (const juce::String& gone)
    {
        juce::ValueTree chapter ("Capitulo");
        chapter.setProperty ("texto", "Julia subió al faro con miedo.\n\nLa tormenta golpeaba los cristales.\n", nullptr);
        chapter.setProperty ("nombre", "El faro - 1. Uno", nullptr);
        chapter.setProperty ("libro", gone, nullptr);
        chapter.setProperty ("libroCapitulo", 0, nullptr);
        juce::ValueTree project ("MelvaneProject");
        project.appendChild (chapter, nullptr);
        return project;
    }

    corvel::Analisis twoScenes (const char* secondSummary, std::vector<std::string> people, const char* place, const char* ambience)
    {
        corvel::Analisis analysis;
        analysis.ok = true;
        for (int i = 0; i < 2; ++i)
        {
            corvel::Escena scene;
            scene.desde = i * 3;
            scene.hasta = i * 3 + 2;
            scene.resumen = i == 0 ? "La llegada" : secondSummary;
            if (i == 1)
            {
                scene.personajes = people;
                scene.lugar = place;
                scene.ambiente = ambience;
            }
            analysis.escenas.push_back (scene);
        }
        return analysis;
    }

    struct SceneEditorInTab : ChapterTab
    {
        void SetUp() override
        {
            ChapterTab::SetUp();
            juce::StringArray paragraphs;
            for (int i = 0; i < 6; ++i)
                paragraphs.add ("Julia camina por la playa al amanecer y piensa en el faro apagado " + juce::String (i + 1) + ".");
            useChapter ("El faro", paragraphs);
            std::string error;
            ASSERT_TRUE (session->applyPastedReply (corvel::writeAnalysisJson (twoScenes ("Vieja", {}, "", "")), error)) << error;
            view->refresh();
            view->showSceneEditor (1);
            ASSERT_TRUE (view->sceneEditor.isVisible());
            ASSERT_EQ (view->sceneEditor.summaryEditor.getText(), "Vieja");
        }

        /** An AI answer delivered to the session while the panel is open. */
        void analysisArrives()
        {
            session->onAnalysisFinished (twoScenes ("Nueva", { "Ana", "Luis" }, "Puerto", "Niebla"), {}, session->generacion, {});
        }

        corvel::Escena second()
        {
            const StateLock lock (p.stateLock);
            return session->analisis.escenas.at (1);
        }
    };
}

TEST_F (SceneEditorInTab, AnAnalysisArrivingUnderTheOpenEditorIsShownAndListoKeepsIt)
{
    analysisArrives();
    auto& editor = view->sceneEditor;
    EXPECT_EQ (editor.summaryEditor.getText(), "Nueva");
    EXPECT_EQ (editor.charactersEditor.getText(), "Ana, Luis");
    EXPECT_EQ (editor.placeEditor.getText(), "Puerto");

    editor_kit::click (editor.doneButton);
    const auto scene = second();
    EXPECT_EQ (scene.resumen, "Nueva");
    EXPECT_EQ (scene.personajes, (std::vector<std::string> { "Ana", "Luis" }));
    EXPECT_EQ (scene.lugar, "Puerto");
    EXPECT_EQ (scene.ambiente, "Niebla");
}

TEST_F (SceneEditorInTab, ListoWritesOnlyTheFieldsTheUserChanged)
{
    analysisArrives();
    auto& editor = view->sceneEditor;
    editor.summaryEditor.setText ("Lo que escribe la autora", false);
    editor_kit::click (editor.doneButton);

    const auto scene = second();
    EXPECT_EQ (scene.resumen, "Lo que escribe la autora");
    EXPECT_EQ (scene.personajes, (std::vector<std::string> { "Ana", "Luis" }));
    EXPECT_EQ (scene.lugar, "Puerto");
    EXPECT_EQ (scene.ambiente, "Niebla");

    // A field the user did not touch never overwrites a scene that changed
    // under it, even before the panel shows the change.
    view->showSceneEditor (1);
    {
        const StateLock lock (p.stateLock);
        session->analisis.escenas[1].lugar = "Faro";
    }
    editor_kit::click (editor.doneButton);
    EXPECT_EQ (second().lugar, "Faro");
}

TEST_F (ChapterTab, AfterUndoTheTabSaysTheMusicMustBeGeneratedAgain)
{
    useChapter ("El faro", { "Julia subió al faro con miedo.", "La tormenta golpeaba los cristales." });
    session->setVia (5);
    session->analyseChapter ({});
    std::string error;
    ASSERT_TRUE (session->generateChapterMusic (error)) << error;
    view->refresh();
    EXPECT_TRUE (view->exportButton.isEnabled());

    ASSERT_TRUE (p.undo());
    view->refresh();
    EXPECT_FALSE (view->exportButton.isEnabled());
    EXPECT_EQ (music(), utf8 ("La música que suena ya no es la de este capítulo: vuelve a generarla."));
}

TEST_F (ChapterTab, AProjectWhoseBookMovedSaysSoOnceInTheStatus)
{
    const auto gone = documents.getChildFile ("ya-no-esta.epub").getFullPathName();
    const auto project = projectWhoseBookIsGone (gone);
    ASSERT_TRUE (p.restoreFromProjectXml (project));

    view->refresh();
    EXPECT_EQ (status(), utf8 ("No se encuentra el libro del proyecto (") + gone + utf8 ("): el capítulo queda como capítulo suelto."));
    EXPECT_TRUE (isRed (view->statusLabel));
    EXPECT_EQ (session->capitulo.parrafos.size(), 2u);

    // Told once: the next refresh leaves the status to what comes next.
    view->showMessage (view->statusLabel, "otro");
    view->refresh();
    EXPECT_EQ (status(), "otro");
}

TEST_F (ChapterTab, AProjectLoadedWithTheWindowOpenSaysItsBookMoved)
{
    // A project whose book is gone, loaded from its file and restored by the
    // host, with the window open: the notice stays on screen after the load.
    const auto gone = documents.getChildFile ("ya-no-esta.epub").getFullPathName();
    const auto project = projectWhoseBookIsGone (gone);
    const auto xml = project.createXml();
    ASSERT_NE (xml, nullptr);
    const auto notice = utf8 ("No se encuentra el libro del proyecto (") + gone + utf8 ("): el capítulo queda como capítulo suelto.");

    const auto file = testing_support::freshFolder ("proyectos").getChildFile ("faro.quillmere");
    ASSERT_TRUE (file.replaceWithText (xml->toString()));
    view->showMessage (view->statusLabel, "antes");
    ASSERT_TRUE (p.loadProjectFile (file));
    testing_support::pumpMessagesFor (200);
    EXPECT_EQ (status(), notice) << "loaded from its file";
    EXPECT_TRUE (isRed (view->statusLabel));

    view->showMessage (view->statusLabel, "antes");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    testing_support::pumpMessagesFor (200);
    EXPECT_EQ (status(), notice) << "restored by the host";
}
