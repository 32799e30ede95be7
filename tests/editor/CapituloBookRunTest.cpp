/*
 * Tests the chapter tab's whole-book run. A first press of the whole-book button only plans: the
 * status counts the chapters to analyse, the calls and the folder, and the button becomes
 * "Empezar". A second press starts the run, unless something changed in between: another book, the
 * audio box, or a refused or unconfirmed address brings back the plan or a refusal. While the run
 * goes, every control but that button is disabled, and the button stops it. The session carries on
 * even with the editor closed. Loopback servers that answer 500 show which address, if any,
 * receives requests.
 */
#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/CapituloTexts.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/net/LoopbackServer.h"

using capitulo_kit::ChapterTab;
using capitulo_kit::typeAndReturn;
using editor_kit::click;
using editor_kit::pumpUntil;
using testing_support::LoopbackServer;

namespace
{
    // Builds a juce::String from UTF-8, so the accented Spanish literals compare correctly.
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Pumps messages for 300 ms, giving the view's timer time to refresh the controls before they
    // are checked.
    void waitForTimer() { testing_support::pumpMessagesFor (300); }


    // The refusal expected whenever the server address is plain http to a local-network host.
    const juce::String refusedLan = u8 ("Solo se admite https, o http a este equipo (o a tu red local para LM Studio).");
}

TEST_F (ChapterTab, ThePlanCountsWhatTheRunWillDo)
{
    // Four chapters analysed and exported by hand must be left out of the plan. Of 10 chapters, 6
    // remain to analyse, and the plan reports at least one call for each of them.
    useBook (10, "diez.epub");
    ASSERT_EQ (view->bookChapterBox.getNumItems(), 10);

    // Four chapters analysed and exported by hand keep their analysis in their folders.
    choose (view->viaBox, 6);
    // The box is set without notification. The plan reads it only when the button is pressed.
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    for (int id : { 1, 3, 5, 7 })
    {
        choose (view->bookChapterBox, id);
        click (view->analyseButton);
        click (view->generateButton);
        click (view->exportButton);
        // An analisis.json in a chapter's folder lets the planner skip that chapter.
        ASSERT_TRUE (session->chapterFolder().getChildFile ("analisis.json").existsAsFile()) << id;
    }

    choose (view->viaBox, 2);
    view->withAudioToggle.setToggleState (true, juce::dontSendNotification);
    int32_t toAnalyse = 0, calls = 0;
    // planBookRun fills both counts by reference. The status checked next must quote the same
    // number of calls.
    session->planBookRun (true, toAnalyse, calls);
    EXPECT_EQ (toAnalyse, 6);
    EXPECT_GE (calls, 6);

    click (view->wholeBookButton);
    EXPECT_EQ (status(), u8 ("Se analizarán 6 de 10 capítulos con OpenAI (https://api.openai.com/v1): ") + juce::String (calls)
                             + u8 (" llamadas (los demás recuperan su análisis). Cada uno se exporta en ")
                             + session->bookFolder().getFullPathName() + u8 (", con el audio. Pulsa «Empezar» para seguir."));
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Empezar (10 capítulos)"));
    EXPECT_FALSE (session->libroEnMarcha) << "the plan starts nothing";
}

TEST_F (ChapterTab, TheOutsideChatCannotRunABook)
{
    // Via 5 is the outside chat, which cannot run a book. The status turns red, the button keeps
    // its first text, and a second press still starts nothing.
    useBook (3, "tres.epub");
    choose (view->viaBox, 5);
    click (view->wholeBookButton);
    EXPECT_TRUE (isRed (view->statusLabel));
    EXPECT_EQ (status(), u8 ("Con el chat externo hay que copiar y pegar cada capítulo: elige otra vía para el libro entero."));
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
    click (view->wholeBookButton);
    EXPECT_FALSE (session->libroEnMarcha);
}

TEST_F (ChapterTab, AnotherBookDropsTheConfirmation)
{
    useBook (3, "tres.epub");
    choose (view->viaBox, 6);
    click (view->wholeBookButton);
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Empezar (3 capítulos)"));

    // Opening another book drops the pending plan. The button goes back to its first text, and the
    // next press plans again instead of starting.
    useBook (4, "novela.epub");
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
    click (view->wholeBookButton);
    EXPECT_FALSE (session->libroEnMarcha) << "the next press plans again";
    EXPECT_TRUE (view->wholeBookButton.getButtonText().startsWith ("Empezar ("));
}

TEST_F (ChapterTab, TheRunLocksTheControlsAndFinishesWithTheWindowClosed)
{
    // The first press plans and the second starts the run on three chapters without audio.
    useBook (3, "tres.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->wholeBookButton);
    click (view->wholeBookButton);
    ASSERT_TRUE (session->libroEnMarcha) << status();
    EXPECT_EQ (view->wholeBookButton.getButtonText(), "Parar el libro");
    EXPECT_EQ (status(), u8 ("Libro en marcha. Puedes dejarlo trabajando; «Parar el libro» lo detiene."));

    waitForTimer();
    // Once the timer has run, every listed control is disabled. Only the whole-book button stays
    // enabled, because it is what stops the run.
    for (juce::Component* c : { (juce::Component*) &view->openButton, (juce::Component*) &view->bookChapterBox,
                                (juce::Component*) &view->generateButton, (juce::Component*) &view->exportButton,
                                (juce::Component*) &view->pasteReplyButton, (juce::Component*) &view->copyPromptButton,
                                (juce::Component*) &view->editScenesButton, (juce::Component*) &view->viaBox,
                                (juce::Component*) &view->readingBox, (juce::Component*) &view->analyseButton,
                                (juce::Component*) &view->cancelButton })
        EXPECT_FALSE (c->isEnabled()) << c->getName();
    EXPECT_TRUE (view->wholeBookButton.isEnabled());

    // The run is not tied to the editor. It must finish on its own within 60 s with the window
    // closed.
    closeEditor();
    ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha; }, 60000)) << "the session drives the run on its own";
    const auto folder = session->bookFolder();
    int chapterFolders = 0;
    // The search does not descend into subfolders. Each chapter folder holding musica.mid counts,
    // and all three must.
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        chapterFolders += sub.getChildFile ("musica.mid").existsAsFile() ? 1 : 0;
    EXPECT_EQ (chapterFolders, 3);

    // A fresh editor shows no run: the button has its first text and the open button is enabled.
    openEditor();
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
    EXPECT_TRUE (view->openButton.isEnabled());
}

TEST_F (ChapterTab, TheRunDoesWhatItsPlanSaidAndKeepsItsSettings)
{
    // The audio box changes between the plan and the press that would start the run. That press
    // plans again without audio, and only the third press starts, with conAudio false.
    useBook (3, "tres.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (true, juce::dontSendNotification);
    click (view->wholeBookButton);
    EXPECT_TRUE (status().contains (u8 ("con el audio"))) << status();

    // The box changes between the plan and the start: the plan comes back, saying so.
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->wholeBookButton);
    EXPECT_FALSE (session->libroEnMarcha) << "a changed choice shows the plan again";
    EXPECT_FALSE (status().contains (u8 ("con el audio"))) << status();
    EXPECT_TRUE (view->wholeBookButton.getButtonText().startsWith ("Empezar ("));

    click (view->wholeBookButton);
    ASSERT_TRUE (session->libroEnMarcha) << status();
    EXPECT_FALSE (session->conAudio) << "the run takes the audio choice of the plan it showed";

    waitForTimer();
    // The options that later chapters are composed with stay disabled for the whole run.
    for (juce::Component* c : { (juce::Component*) &view->recipeBox, (juce::Component*) &view->tonicBox,
                                (juce::Component*) &view->themesToggle, (juce::Component*) &view->withAudioToggle })
        EXPECT_FALSE (c->isEnabled()) << "what later chapters are composed with is fixed during the run";

    // Pressing during the run stops it. Unlike the running message, the stop message must survive
    // the next timer refresh.
    click (view->wholeBookButton);
    EXPECT_FALSE (session->libroEnMarcha);
    const auto stopped = u8 ("Libro parado. Lo ya exportado se queda en su carpeta.");
    EXPECT_EQ (status(), stopped) << "no \"Libro en marcha\" after a stop";
    // A summary of music is true only for music of the chapter in view: the
    // run may or may not have put a chapter's music in place before the stop.
    if (view->musicLabel.getText().startsWith (u8 ("Música de ")))
        EXPECT_TRUE (session->hayPlan && session->musicaDelCapitulo()) << view->musicLabel.getText();
    // The timer's refresh runs here, and the stop message must still be there after it.
    waitForTimer();
    EXPECT_EQ (status(), stopped) << "the next refresh keeps the stop message";
    for (juce::Component* c : { (juce::Component*) &view->recipeBox, (juce::Component*) &view->withAudioToggle })
        EXPECT_TRUE (c->isEnabled());
}

TEST_F (ChapterTab, WhileTheBookRunsARefreshLeavesTheRunsLineAlone)
{
    // With ten chapters the run is still going after the first composition. A refresh must then
    // put lastBookRunText in the music label.
    useBook (10, "diez.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->wholeBookButton);
    click (view->wholeBookButton);
    ASSERT_TRUE (pumpUntil ([&] { return session->composiciones > 0; }, 60000));
    ASSERT_TRUE (session->libroEnMarcha) << "ten chapters: the run is still going after the first";
    ASSERT_TRUE (session->hayPlan);

    // Showing the tab again, or music the run put in place, refreshes the view.
    view->refresh();
    EXPECT_EQ (view->musicLabel.getText(), session->lastBookRunText());
    // This press stops the run that is still going.
    click (view->wholeBookButton);
}

TEST_F (ChapterTab, TheEndOfTheRunClearsTheRunningMessage)
{
    // After a two-chapter run ends, the running message must go. It may be cleared only at a later
    // timer tick, hence the second wait, whose result is left to the check after it.
    useBook (2, "dos.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->wholeBookButton);
    click (view->wholeBookButton);
    ASSERT_TRUE (session->libroEnMarcha) << status();
    ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha; }, 60000));
    pumpUntil ([&] { return ! status().startsWith ("Libro en marcha"); }, 10000); // the view's timer may be the one to clear it
    EXPECT_FALSE (status().startsWith ("Libro en marcha")) << status();
    EXPECT_EQ (view->musicLabel.getText(), session->lastBookRunText());
}

TEST_F (ChapterTab, TheBookRunSendsOnlyWhereAnalizarWould)
{
    // A server that answers 500 stands in as an earlier address the user typed for via 3. Any
    // request that reaches it shows the run sent there.
    LoopbackServer earlier (juce::JSON::parse (R"({"/v1/chat/completions": {"status": 500, "body": "{}"}})"));
    useBook (3, "tres.epub");
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    choose (view->viaBox, 3);   // OpenRouter, with an earlier address of the user's
    typeAndReturn (view->serverEditor, earlier.address ("/v1"));
    view->keyEditor.setText ("sk-x", false);

    // A refused address typed in "Servidor": no plan, no run, whatever is pressed.
    const juce::String lan ("http://192.168.1.5:1234/v1");
    // The address is set with a change message but without Return. Every press is still refused,
    // so the button checks the address now in the editor.
    view->serverEditor.setText (lan, true);
    for (int press = 0; press < 2; ++press)
    {
        click (view->wholeBookButton);
        EXPECT_TRUE (isRed (view->statusLabel)) << status();
        EXPECT_EQ (status(), refusedLan);
        EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
        EXPECT_FALSE (session->libroEnMarcha);
    }

    // The plan names the address; one refused before "Empezar" starts nothing.
    typeAndReturn (view->serverEditor, earlier.address ("/v1"));
    click (view->wholeBookButton);
    EXPECT_TRUE (status().contains ("(" + earlier.address ("/v1") + ")")) << status();
    view->serverEditor.setText (lan, true);
    click (view->wholeBookButton);
    EXPECT_EQ (status(), refusedLan);
    EXPECT_FALSE (session->libroEnMarcha);
    testing_support::pumpMessagesFor (500);
    EXPECT_EQ (earlier.requests().size(), 0) << "neither a chapter nor the key went to the older address";
}

TEST_F (ChapterTab, TheBookRunAsksAboutAProjectsAddressFirst)
{
    LoopbackServer project (juce::JSON::parse (R"({"/v1/chat/completions": {"status": 500, "body": "{}"}})"));
    useBook (3, "tres.epub");
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    choose (view->viaBox, 3);
    view->keyEditor.setText ("sk-x", false);
    juce::StringArray asked;
    std::function<void (bool)> answer;
    // The question is replaced by a lambda that records the address and keeps the reply. The test
    // answers it later through answer.
    view->confirmServerAddress = [&] (const juce::String& address, std::function<void (bool)> reply) { asked.add (address); answer = reply; };

    // As a restored project leaves it: an address nobody has confirmed.
    const auto restoreAddress = [&] (const juce::String& address)
    {
        session->url = address.toStdString();
        // An unconfirmed address is what a restored project leaves. Both the session and the
        // button must refuse to run towards it until it is confirmed.
        session->urlConfirmada = false;
        view->refresh();
    };
    restoreAddress (project.address ("/v1"));
    juce::String refused;
    EXPECT_FALSE (session->startBookRun (false, true, refused)) << "the session starts no run towards it either";
    EXPECT_EQ (refused, u8 ("La dirección del proyecto no está confirmada: escríbela de nuevo en «Servidor»."));

    // The press asks about the address instead of planning. Answering no drops it, and the next
    // plan names the route's own address.
    click (view->wholeBookButton);
    ASSERT_EQ (asked, juce::StringArray (project.address ("/v1")));
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…")) << "no plan while the question is open";
    answer (false);
    EXPECT_EQ (status(), u8 ("Dirección del proyecto descartada: se usa la de la vía."));
    EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
    click (view->wholeBookButton);   // plans for the route's own address now
    EXPECT_TRUE (status().contains ("(https://openrouter.ai/api/v1)")) << status();
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (project.requests().size(), 0);

    // LM Studio on another computer, from a project: asked about too.
    choose (view->viaBox, 4);
    // A local-network address from a project is asked about too, and refusing it leaves no plan
    // and no run.
    restoreAddress ("http://192.168.1.5:1234/v1");
    asked.clear();
    click (view->wholeBookButton);
    EXPECT_EQ (asked, juce::StringArray ("http://192.168.1.5:1234/v1"));
    EXPECT_FALSE (view->wholeBookButton.getButtonText().startsWith ("Empezar")) << status();
    answer (false);
    EXPECT_FALSE (session->libroEnMarcha);

    // Said yes to: the plan names it, and the run sends there.
    choose (view->viaBox, 3);
    restoreAddress (project.address ("/v1"));
    asked.clear();
    // Answering yes makes the plan name the project's address. The run must then send its first
    // request there within 20 s, and is stopped if it is still going.
    click (view->wholeBookButton);
    ASSERT_EQ (asked.size(), 1);
    answer (true);
    EXPECT_TRUE (status().contains ("(" + project.address ("/v1") + ")")) << status();
    click (view->wholeBookButton);
    ASSERT_TRUE (session->libroEnMarcha) << status();
    ASSERT_TRUE (pumpUntil ([&] { return project.requests().size() > 0; }, 20000));
    if (session->libroEnMarcha)
        click (view->wholeBookButton);
    EXPECT_EQ (project.requests()[0]["path"].toString(), "/v1/chat/completions");
}

TEST_F (ChapterTab, ThePlanCountsAnEditedAnalysisTheRunWillReuse)
{
    useBook (3, "tres.epub");
    {
        // Chapters of different texts: each keeps its own analysis.
        const StateLock lock (p.stateLock);
        // Each chapter gets a different ending, so their texts differ and each keeps its own
        // analysis.
        for (size_t i = 0; i < session->libroAbierto.capitulos.size(); ++i)
            session->libroAbierto.capitulos[i].texto += "Fin de la parte " + std::to_string (i + 1) + ".\n";
    }
    session->selectBookChapter (0);
    view->refresh();
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->analyseButton);
    {
        const StateLock lock (p.stateLock);
        ASSERT_FALSE (session->analisis.escenas.empty());
        session->analisis.escenas[0].lugar = "Faro";
    }
    // Chapter 1 now has an edited analysis that was never exported. Choosing chapter 2 moves away
    // from it.
    session->scenesEdited();   // edited, not exported
    choose (view->bookChapterBox, 2);

    int32_t toAnalyse = 0, calls = 0;
    session->planBookRun (true, toAnalyse, calls);
    // Of 3 chapters, only the 2 without an analysis are counted. The finished run reports 1
    // chapter that reused its analysis.
    EXPECT_EQ (toAnalyse, 2) << "chapter 1 comes back with its edits";
    click (view->wholeBookButton);
    EXPECT_TRUE (status().startsWith (u8 ("Se analizarán 2 capítulos sin IA (los demás recuperan su análisis)."))) << status();
    click (view->wholeBookButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha; }, 60000));
    EXPECT_TRUE (session->lastBookRunText().contains (u8 (" (1 con el análisis que ya tenían)"))) << session->lastBookRunText();
}
