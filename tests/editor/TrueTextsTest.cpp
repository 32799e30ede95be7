// Texts the window shows that a later change used to leave untrue: each is
// checked after the change the user makes.

#include "core/StateLock.h"
#include "editor/BounceView.h"
#include "editor/StructureView.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/editor/ListenTabKit.h"

using editor_kit::click;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct TrueTexts : editor_kit::ListenTab
    {
        MelvaneEditor::StructureView& structure() { return editor->getStructureView(); }
    };
}

TEST_F (TrueTexts, AnEmptyTrackOfAGeneratedPieceIsNotAskedToBeGenerated)
{
    auto& roll = view->pianoRoll;
    EXPECT_EQ (roll.emptyListText(), "Pulsa Generar para ver la pista");

    click (view->generateButton);
    ASSERT_EQ (status(), u8 ("Obra generada: el informe, arriba a la derecha"));
    int silent = -1;
    {
        const StateLock lock (p.stateLock);
        for (int part = 0; part < numParts && silent < 0; ++part)
            if (p.parts[(size_t) part].empty())
                silent = part;
    }
    ASSERT_GE (silent, 0) << "the style leaves some part silent";
    view->partBox.setSelectedId (silent + 1, juce::sendNotificationSync);
    ASSERT_TRUE (roll.shownNotes().empty());
    EXPECT_EQ (roll.emptyListText(), u8 ("Esta pista no toca en la obra: elige otra en «Pista»"));

    // The base melody in edit mode keeps its own hint, which tells what a drag does.
    click (view->editBaseToggle);
    EXPECT_EQ (status(), u8 ("Editando base: clic añade · flechas mueven · borde derecho alarga · clic derecho borra · "
                             "arrastrar: MIDI al DAW"));
    EXPECT_EQ (view->editBaseToggle.getTooltip(), status());
}

TEST_F (TrueTexts, TheAppliedStructuresOutcomeGoesWithItsUndoneStep)
{
    editor->showCombinedTab (5);
    auto& s = structure();
    click (s.applyButton);
    ASSERT_TRUE (s.resultLabel.isVisible());
    ASSERT_TRUE (s.resultLabel.getText().startsWith ("Estructura aplicada: obra de ")) << s.resultLabel.getText();

    // Undo takes back the generation, then the structure: the outcome goes with the first.
    view->undoLastStep();
    editor_kit::pumpMessages();
    EXPECT_FALSE (s.resultLabel.isVisible()) << s.resultLabel.getText();
    EXPECT_EQ (s.resultLabel.getText(), juce::String());
}

TEST_F (TrueTexts, TheStructureSummaryShowsTheTempiTheSectionsPlayAt)
{
    auto& s = structure();
    const auto withTempi = [&] (std::initializer_list<int> tempi)
    {
        ASSERT_TRUE (p.editStructure ("tempo", [&] (Form& form)
        {
            form.sections.resize (tempi.size(), form.sections.front());
            size_t i = 0;
            for (int t : tempi)
                form.sections[i++].tempo = t;
            return true;
        }));
        s.refresh();
    };
    const auto summary = [&] { return s.summaryLabel.getText(); };

    withTempi ({ 72, 96, 84 });
    EXPECT_TRUE (summary().contains (u8 (" min a 72–96 bpm · "))) << summary();
    withTempi ({ 90, 90 });
    EXPECT_TRUE (summary().contains (" min a 90 bpm · ")) << summary();

    // Sections without their own tempo play at the style's, as before.
    const int styleTempo = MelvaneEditor::StructureView::styleTempo (p.style);
    withTempi ({ 0, 0 });
    EXPECT_TRUE (summary().contains (" min a " + juce::String (styleTempo) + " bpm · ")) << summary();
}

TEST_F (TrueTexts, TheGuideMessageGoesWithTheProjectItWasAbout)
{
    auto& bounce = editor->getBounceView();
    bounce.writeGuide();
    ASSERT_TRUE (bounce.statusLabel.getText().isNotEmpty());

    const auto project = testing_support::freshFolder ("proyecto").getChildFile ("otro.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (project));
    ASSERT_TRUE (p.loadProjectFile (project)) << p.projectReadFailure;
    editor_kit::pumpMessages();
    EXPECT_EQ (bounce.statusLabel.getText(), juce::String());
}

/** The chapter tab's music line. */
struct ChapterMusicLine : capitulo_kit::ChapterTab {};

TEST_F (ChapterMusicLine, ALineAboutAnotherBookOrNoScenesIsNotShown)
{
    useBook (3, "diez.epub");
    choose (view->viaBox, 6);
    click (view->analyseButton);
    click (view->generateButton);
    ASSERT_TRUE (session->hayPlan) << music().toStdString();
    // The end of a whole-book run, as the run leaves it on the line.
    view->showMessage (view->musicLabel, u8 ("Libro terminado: 3 de 3 capítulos con música."));

    // Another book: nothing of the last one stays on the line.
    view->openChapterFile (capitulo_kit::testBooks().getChildFile ("tres.epub"));
    ASSERT_FALSE (session->hayPlan);
    EXPECT_EQ (music(), juce::String());

    // Scenes "edited" on a chapter with no analysis were no edit.
    {
        const StateLock lock (p.stateLock);
        ASSERT_TRUE (session->analisis.escenas.empty());
    }
    view->sceneEditor.onDone();
    EXPECT_FALSE (music().startsWith ("Escenas editadas")) << music();
}

TEST_F (TrueTexts, TheVariationsStatusAndBoxAgreeOnTheActiveOne)
{
    click (view->generateButton);
    click (view->variationsButton);
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.variationsRunning(); }, 60000));
    ASSERT_EQ (p.getNumVariations(), 4);
    const auto active = view->variationsBox.getText();
    EXPECT_TRUE (active.startsWith (u8 ("Variación "))) << active;
    EXPECT_TRUE (status().startsWith ("4 variaciones generadas")) << status();

    // A/B brings back the generation before the variations: the box says
    // none of them plays, not that there is one version, and comes back.
    click (view->abButton);
    EXPECT_EQ (status(), "Mostrando generacion A (anterior)");
    EXPECT_EQ (view->variationsBox.getText(), juce::String());
    EXPECT_EQ (view->variationsBox.getTextWhenNothingSelected(), u8 ("Ninguna variación suena ahora"));
    click (view->abButton);
    EXPECT_EQ (view->variationsBox.getText(), active);
}
