#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/OrchestrateView.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/sampler/EngineTestRig.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;
using editor_kit::pumpUntil;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Pumps messages until the view's timer has shown the scene the player
        is in (10 s only catches a view that never follows). */
    int sceneShown (CapituloView& view, int expected)
    {
        pumpUntil ([&] { return view.playingScene == expected; }, 10000);
        return view.playingScene;
    }

    int notesInProcessor (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        int n = 0;
        for (const auto& part : p.parts)
            n += (int) part.size();
        return n;
    }

    /** Puts the built-in player at a tick as if it were playing there. */
    void playerAt (MelvaneProcessor& p, double tick)
    {
        p.transport.position.store (tick);
        p.transport.playing.store (true);
    }
}

/** The chapter tab with a chapter whose music the session composes. */
struct ChapterMusic : ChapterTab {};

TEST_F (ChapterMusic, TheHeardSceneAndParagraphFollowTheReadingMap)
{
    useChapter ("Mapa", juce::StringArray {
        "Julia sube al faro con miedo y frio en la noche oscura.", "La tormenta golpea los cristales y el viento grita.",
        "* * *", "Al amanecer el mar esta en calma y Julia sonrie feliz.", "Martin llega con pan y risas al muelle soleado.",
        "* * *", "De noche encienden la luz y los barcos vuelven al puerto con alegria." });
    choose (view->viaBox, 6);
    click (view->analyseButton);
    click (view->generateButton);
    ASSERT_TRUE (session->hayPlan) << music().toStdString();

    std::vector<corvel::Escena> scenes;
    corvel::TextoCapitulo chapter;
    Timeline timeline;
    {
        const StateLock lock (p.stateLock);
        scenes = session->analisis.escenas;
        chapter = session->capitulo;
        timeline = p.timeline;
    }
    ASSERT_EQ (timeline.sections.size(), scenes.size());

    auto* orchestrate = &editor->getOrchestrateView();
    ASSERT_TRUE (orchestrate->readingTextProvider);
    for (size_t s = 0; s < scenes.size(); ++s)
        for (int32_t para = scenes[s].desde; para <= scenes[s].hasta; ++para)
        {
            if (chapter.parrafos[(size_t) para].palabras == 0)
                continue;
            // Just after the paragraph's start on the map.
            const double tick = chapter.paragraphStartTick (scenes[s], timeline.sections[s], para) + 2.0;
            playerAt (p, tick);
            EXPECT_EQ (sceneShown (*view, (int) s), (int) s) << "paragraph " << para;
            EXPECT_TRUE (orchestrate->readingTextProvider ((int) tick).startsWith (u8 ("¶ ") + juce::String (para + 1) + "/"))
                << orchestrate->readingTextProvider ((int) tick);
        }

    p.transport.playing.store (false);
    EXPECT_EQ (sceneShown (*view, -1), -1);
}

TEST_F (ChapterMusic, AFailedRenderIsShownAsAFailureInRed)
{
    useChapter ("Faro", juce::StringArray { "Julia sube al faro con miedo en la noche oscura y fria.",
                                             "El viento grita y la tormenta golpea los cristales.",
                                             "Al amanecer el mar esta en calma y Julia sonrie." });
    choose (view->viaBox, 6);
    click (view->analyseButton);
    click (view->generateButton);
    ASSERT_GT (notesInProcessor (p), 0);

    // A render whose folder disappears before it ends cannot put its file in place.
    const auto folder = testing_support::freshFolder ("render");
    const auto target = folder.getChildFile ("musica.wav");
    ASSERT_TRUE (p.startAudioRender (target, 60));
    ASSERT_TRUE (folder.deleteRecursively());
    view->renderPending = true;

    ASSERT_TRUE (pumpUntil ([&] { return ! view->renderPending; }, 20000));
    EXPECT_TRUE (isRed (view->musicLabel));
    EXPECT_FALSE (music().startsWith (u8 ("Exportado en"))) << music();
    EXPECT_TRUE (music().contains (target.getFullPathName())) << music();
}


TEST_F (ChapterMusic, OpenBookChooseAnalyseGenerateListenExport)
{
    // Open the book.
    const auto book = capitulo_kit::testBooks().getChildFile ("tres.epub");
    view->openChapterFile (book);
    EXPECT_EQ (session->libro, book);
    EXPECT_EQ ((int) session->libroAbierto.capitulos.size(), 3);

    // Choose the third chapter.
    choose (view->bookChapterBox, 3);
    {
        const StateLock lock (p.stateLock);
        EXPECT_EQ (session->libroCapitulo, 2);
        EXPECT_EQ (session->capitulo.parrafos.size(), 4u); // "La luz" has four paragraphs
        EXPECT_FALSE (session->hayPlan);
    }

    // Analyse without AI.
    choose (view->viaBox, 6);
    click (view->analyseButton);
    int scenes;
    {
        const StateLock lock (p.stateLock);
        ASSERT_TRUE (session->analisis.ok);
        scenes = (int) session->analisis.escenas.size();
    }
    EXPECT_EQ (view->getNumRows(), scenes);

    // Generate: the processor holds the chapter's piece, one section per scene, as an undo step.
    const auto undoBefore = p.undoHistory.size();
    click (view->generateButton);
    ASSERT_TRUE (session->hayPlan) << music().toStdString();
    EXPECT_GT (notesInProcessor (p), 0);
    {
        const StateLock lock (p.stateLock);
        EXPECT_EQ ((int) p.timeline.sections.size(), scenes);
        EXPECT_EQ (p.undoHistory.size(), undoBefore + 1);
    }
    EXPECT_TRUE (music().startsWith (u8 ("Música de "))) << music();
    EXPECT_TRUE (view->exportButton.isEnabled());

    // Listen: the player plays the chapter from the listen view's button.
    editor->getOrchestrateView().playOrchestra();
    EXPECT_TRUE (p.transport.playing.load());
    EXPECT_EQ (sceneShown (*view, 0), 0) << "the player starts in the first scene";
    p.stopPlayback();
    EXPECT_EQ (sceneShown (*view, -1), -1);

    // Export without audio: the chapter's folder with its files.
    view->withAudioToggle.setToggleState (false, juce::sendNotificationSync);
    click (view->exportButton);
    const auto folder = session->chapterFolder();
    EXPECT_FALSE (isRed (view->musicLabel)) << music();
    EXPECT_TRUE (music().startsWith (u8 ("Exportado en ") + folder.getFullPathName())) << music();
    for (const char* name : { "musica.mid", "mapa.csv", "mapa.json", "analisis.json", "prompt.txt" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (folder.isAChildOf (documents));

    // Export again with the audio, a sound bank loaded: the render runs, then
    // the same folder is announced with "musica.wav" in it, which sox reads
    // as stereo sound.
    ASSERT_TRUE (p.sampler.loadBank (testing_support::sinePresets (40).writeTo (documents.getChildFile ("senos.sf2"))));
    view->withAudioToggle.setToggleState (true, juce::sendNotificationSync);
    click (view->exportButton);
    ASSERT_TRUE (view->renderPending) << music();
    ASSERT_TRUE (pumpUntil ([this] { return ! view->renderPending; }, 60000)) << music();
    EXPECT_FALSE (isRed (view->musicLabel)) << music();
    EXPECT_TRUE (music().startsWith (u8 ("Exportado en ") + folder.getFullPathName())) << music();
    EXPECT_TRUE (music().contains ("musica.wav")) << music();
    juce::ChildProcess soxi;
    ASSERT_TRUE (soxi.start (juce::StringArray { "soxi", "-c", folder.getChildFile ("musica.wav").getFullPathName() }));
    EXPECT_EQ (soxi.readAllProcessOutput().trim(), "2");
    juce::ChildProcess stat;
    ASSERT_TRUE (stat.start (juce::StringArray { "sox", folder.getChildFile ("musica.wav").getFullPathName(), "-n", "stat" }));
    const auto figures = stat.readAllProcessOutput();
    EXPECT_GT (figures.fromFirstOccurrenceOf ("Maximum amplitude:", false, false).trim().getDoubleValue(), 0.01) << figures;
}
