/*
 * Drives the chapter tab through its fixture: it chooses routes, types into fields and clicks
 * buttons, then checks the session, the status line and which controls are enabled. Routes that
 * need the network are pointed at a LoopbackServer. Its JSON script maps each path to a status, a
 * body and a delay, or to a sequence of such answers, so tests can count requests and stage late
 * or stalled replies. The analysis result is read under p.stateLock. The address tests replace
 * view->confirmServerAddress with a lambda that keeps the reply callback, so the test decides when
 * and how each question is answered.
 */
#include "book/AiService.h"
#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/CapituloTexts.h"
#include "tests/TestEnvironment.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/net/LoopbackServer.h"

using capitulo_kit::ChapterTab;
using capitulo_kit::typeAndReturn;
using editor_kit::click;
using editor_kit::pumpUntil;
using testing_support::LoopbackServer;

namespace
{
    // Builds a juce::String from a UTF-8 source literal, so expected texts with accents and
    // typographic marks compare equal to what the view shows.
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Returns count paragraphs numbered from 1, each followed by letters copies of "a". For
    // example, paragraphs (2, 3) gives "Parrafo 1 aaa" and "Parrafo 2 aaa". The two numbers set
    // the chapter's length, and 2500 by 80 is what the long-chapter test expects to split into
    // three segments.
    juce::StringArray paragraphs (int count, int letters)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("Parrafo " + juce::String (i + 1) + " " + juce::String::repeatedString ("a", letters));
        return list;
    }

    // Encodes one scripted LoopbackServer reply. The body is JSON-escaped into a string, and delay
    // is in seconds, as the 60.0 of the stalled-lookup test shows.
    juce::String answer (int status, const juce::String& body, double delay = 0.0)
    {
        return "{\"status\": " + juce::String (status) + ", \"body\": " + juce::JSON::toString (body)
             + ", \"delay\": " + juce::String (delay) + "}";
    }

    /** An Anthropic reply whose answer is one scene covering the segment. */
    juce::String sceneReply (const char* summary)
    {
        // The analysis text the model is made to return: one scene with "desde" 1 and "hasta"
        // 100000. Whatever segment is sent, a single scene covers it, and its summary is the
        // argument.
        const auto text = juce::String ("{\"tono_general\":\"sombrio\",\"escenas\":[{\"desde\":1,\"hasta\":100000,\"resumen\":\"")
                        + summary + "\",\"ambiente\":\"calle\",\"tension\":0.5,\"receta\":\"suspense\",\"modo\":\"menor\"}]}";
        // Wraps that text in the reply shape of the messages endpoint: a content array holding one
        // text block, plus an end_turn stop reason. Once wrapped in a var, the DynamicObjects are
        // reference-counted by it.
        auto* content = new juce::DynamicObject();
        content->setProperty ("type", "text");
        content->setProperty ("text", text);
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("content", juce::Array<juce::var> { juce::var (content) });
        reply->setProperty ("stop_reason", "end_turn");
        return juce::JSON::toString (juce::var (reply), true);
    }

}

TEST_F (ChapterTab, EachRouteEnablesItsRowsOnScreen)
{
    useChapter ("C", paragraphs (4, 30));
    // Route ids in the combo box run from 1 to 6, but session->via is zero-based, which is why the
    // checks use id - 1.
    for (int id = 1; id <= 6; ++id)
    {
        SCOPED_TRACE (id);
        choose (view->viaBox, id);
        // serviceRowsFor gives the rows a route uses. The model box, the models button and the
        // server field are enabled together, and the key field is enabled on its own.
        const auto rows = capitulo::serviceRowsFor (id - 1);
        // The view's timer may be the one that shows the route (10 s only catches one that never does).
        editor_kit::pumpUntil ([&] { return session->via == id - 1 && view->modelBox.isEnabled() == rows.modelAndServer
                                            && view->keyEditor.isEnabled() == rows.key
                                            && view->analyseButton.isEnabled() == (id != 5); }, 10000);
        EXPECT_EQ (session->via, id - 1);
        EXPECT_EQ (view->modelBox.isEnabled(), rows.modelAndServer);
        EXPECT_EQ (view->modelsButton.isEnabled(), rows.modelAndServer);
        EXPECT_EQ (view->serverEditor.isEnabled(), rows.modelAndServer);
        EXPECT_EQ (view->keyEditor.isEnabled(), rows.key);
        // Of the six routes, route 5 is the only one whose analyse button stays disabled.
        EXPECT_EQ (view->analyseButton.isEnabled(), id != 5);
    }
    // The key field's grey text for LM Studio, the fixed model list for Claude.
    choose (view->viaBox, 4);
    EXPECT_EQ (view->keyEditor.getTextToShowWhenEmpty(), u8 ("no hace falta"));
    choose (view->viaBox, 1);
    EXPECT_GT (view->modelBox.getNumItems(), 0);
    // Choosing route 1 fills its fixed list and selects ia::defaultModel (0), the default for
    // route index 0.
    EXPECT_EQ (view->modelBox.getText(), ia::defaultModel (0));
}

TEST_F (ChapterTab, AnalysingWithoutAiShowsTheScenesAtOnce)
{
    useChapter ("Tormenta", paragraphs (12, 60));
    // Route 6 analyses without any server. The test reads the result right after the click, with
    // no pumping, so the result must already be in the session.
    choose (view->viaBox, 6);
    click (view->analyseButton);
    // The scene count is read under the lock and then used outside it for the status and row
    // checks.
    int scenes;
    {
        const StateLock lock (p.stateLock);
        ASSERT_TRUE (session->analisis.ok);
        scenes = (int) session->analisis.escenas.size();
    }
    ASSERT_GT (scenes, 0);
    // The status names the scene count, for example "4 escenas. Revísalas…". The table shows one
    // row per scene, and export stays disabled until music is generated.
    EXPECT_EQ (status(), juce::String (scenes) + u8 (" escenas. Revísalas y pulsa «Generar la música»."));
    EXPECT_EQ (view->getNumRows(), scenes);
    EXPECT_TRUE (view->generateButton.isEnabled());
    EXPECT_FALSE (view->exportButton.isEnabled());
}

TEST_F (ChapterTab, ALongChapterAnnouncesEachSegmentOnce)
{
    // Three replies are served in order, one per segment. Each is delayed 0.8 s, so every
    // segment's status stays up long enough for the polling below to see it.
    LoopbackServer server (juce::JSON::parse ("{\"/v1/messages\": {\"sequence\": [" + answer (200, sceneReply ("uno"), 0.8) + ", "
                                              + answer (200, sceneReply ("dos"), 0.8) + ", " + answer (200, sceneReply ("tres"), 0.8) + "]}}"));
    useChapter ("Largo", paragraphs (2500, 80));
    choose (view->viaBox, 1);
    typeAndReturn (view->serverEditor, server.address ("/v1"));
    view->keyEditor.setText ("k-prueba", false);
    click (view->analyseButton);

    juce::StringArray seen;
    // Records each status in order, adding one only when it differs from the last. A repeated
    // status in a row collapses into one entry, but a segment announced again later would appear
    // twice and fail the check.
    pumpUntil ([&]
    {
        const auto text = status();
        if (seen.isEmpty() || seen[seen.size() - 1] != text)
            seen.add (text);
        // The wait ends only when the analysis thread has stopped and the final scenes status is
        // shown.
        return ! session->hiloAnalisis.isRunning() && text.contains ("escenas");
    }, 20000);

    // Only the segment announcements are kept. They must be exactly segments 1, 2 and 3 of 3, each
    // once, with one request per segment.
    juce::StringArray segments;
    for (const auto& text : seen)
        if (text.startsWith (u8 ("El capítulo es largo")))
            segments.add (text);
    const auto segment = [] (int n) { return u8 ("El capítulo es largo y va por tramos: analizando el ") + juce::String (n)
                                             + u8 (" de 3 con Claude (Anthropic)…"); };
    EXPECT_EQ (segments, (juce::StringArray { segment (1), segment (2), segment (3) })) << seen.joinIntoString (" | ");
    EXPECT_EQ (server.requests().size(), 3);
    EXPECT_GT (view->getNumRows(), 0);
    EXPECT_EQ (status(), juce::String (view->getNumRows()) + u8 (" escenas. Revísalas y pulsa «Generar la música»."));
}

TEST_F (ChapterTab, ModelsComeFromTheServerAndTheFirstIsKept)
{
    // A raw string literal keeps the nested, escaped JSON body of the models list readable. The
    // list holds two models.
    LoopbackServer server (juce::JSON::parse (R"({"/v1/models": {"status": 200, "body": "{\"data\":[{\"id\":\"m1\"},{\"id\":\"m2\"}]}"}})"));
    choose (view->viaBox, 2);
    typeAndReturn (view->serverEditor, server.address ("/v1"));
    view->keyEditor.setText ("sk-lista", false);
    click (view->modelsButton);
    // The status changes as soon as the button is clicked, before any reply arrives, so the list
    // is awaited with pumpUntil.
    EXPECT_EQ (status(), u8 ("Pidiendo la lista de modelos…"));
    ASSERT_TRUE (pumpUntil ([&] { return status() == "2 modelos disponibles."; }, 10000)) << status();
    ASSERT_EQ (view->modelBox.getNumItems(), 2);
    EXPECT_EQ (view->modelBox.getItemText (0), "m1");
    // The session can take up the first model after the status changes, hence this extra wait.
    pumpUntil ([&] { return capitulo::shown (session->modelo) == "m1"; }, 2000);
    EXPECT_EQ (capitulo::shown (session->modelo), "m1");

    const auto request = server.requests()[0];
    // Each recorded request carries its headers, and the key from the editor travels as a Bearer
    // token.
    EXPECT_TRUE (juce::JSON::toString (request["headers"]).contains ("Bearer sk-lista"));

    // A refused key: red, and nothing added.
    LoopbackServer refusing (juce::JSON::parse (R"({"/v1/models": {"status": 401, "body": "{}"}})"));
    typeAndReturn (view->serverEditor, refusing.address ("/v1"));
    click (view->modelsButton);
    ASSERT_TRUE (pumpUntil ([&] { return isRed (view->statusLabel); }, 10000)) << status();
    EXPECT_EQ (view->modelBox.getNumItems(), 0);
}

TEST_F (ChapterTab, AClosedEditorMakesLateAnswersNoOps)
{
    // Both endpoints answer after one second, which leaves time to close the editor before either
    // reply lands.
    LoopbackServer server (juce::JSON::parse ("{\"/v1/models\": " + answer (200, "{\"data\":[{\"id\":\"tarde\"}]}", 1.0)
                                              + ", \"/v1/messages\": " + answer (200, sceneReply ("tarde"), 1.0) + "}"));
    useChapter ("C", paragraphs (6, 40));
    choose (view->viaBox, 2);
    typeAndReturn (view->serverEditor, server.address ("/v1"));
    click (view->modelsButton);
    // Closing right after the click leaves the models lookup in flight.
    closeEditor();
    // The question reaches the server; its answer comes a second later, to no window.
    pumpUntil ([&] { return server.requests().size() >= 1; }, 20000);
    // Two seconds covers the one-second delay, so the late list has arrived, and been dropped, by
    // the time of the checks.
    testing_support::pumpMessagesFor (2000);
    EXPECT_EQ (capitulo::shown (session->modelo), "") << "the late list selected nothing";
    // Only the models request has been made so far; the messages endpoint has not been called.
    EXPECT_EQ (server.requests().size(), 1);

    openEditor();
    choose (view->viaBox, 1);
    typeAndReturn (view->serverEditor, server.address ("/v1"));
    view->keyEditor.setText ("k", false);
    click (view->analyseButton);
    // The analysis is started and the editor is closed at once. The analysis thread keeps running
    // and finishes without a view.
    closeEditor();
    ASSERT_TRUE (pumpUntil ([&] { return ! session->hiloAnalisis.isRunning(); }, 10000));
    testing_support::pumpMessagesFor (300);
    const StateLock lock (p.stateLock);
    EXPECT_TRUE (session->analisis.ok) << "the session keeps the result; only the view's part is dropped";
}

TEST_F (ChapterTab, TheKeyIsNeverShownNorWrittenOutsideTheKeyStore)
{
    // A distinctive key, so any copy of it in text, tooltips, state or files shows up in a
    // substring search.
    const juce::String key = "sk-SECRETO-7f3a9";
    choose (view->viaBox, 2);
    typeAndReturn (view->keyEditor, key);
    EXPECT_EQ (view->keyEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    // Typing the key stores it in session->claves under index 1, the zero-based index of route 2.
    EXPECT_EQ (session->claves.getKey (1), key);

    // Nothing on screen or in a tooltip carries it, even after a round of refreshes.
    choose (view->viaBox, 3);
    // Switching routes away and back makes the view rebuild its rows, which is where a key could
    // return into a visible text.
    choose (view->viaBox, 2);
    for (auto* c : editor_kit::visibleComponents (*editor))
    {
        EXPECT_FALSE (editor_kit::shownText (*c).contains (key));
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
            EXPECT_FALSE (client->getTooltip().contains (key));
    }
    // The clipboard is seeded with a known text, so finding it unchanged after copy shows that
    // nothing was copied.
    juce::SystemClipboard::copyTextToClipboard ("antes");
    view->keyEditor.selectAll();
    view->keyEditor.copy();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "antes") << "a masked field gives nothing to copy";

    // The project state and every file written since hold it only in the key store, enciphered.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains (key));
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    // Every file under HOME and under the documents folder is loaded, recursively, and searched
    // for the key.
    for (const auto& root : { home, documents })
        for (const auto& file : root.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            EXPECT_FALSE (bytes.toString().contains (key)) << file.getFullPathName();
        }
}

TEST_F (ChapterTab, AProjectAddressIsUsedWithTheKeyOnlyOnceConfirmed)
{
    LoopbackServer server (juce::JSON::parse (R"({"/v1/models": {"status": 200, "body": "{\"data\":[{\"id\":\"m1\"}]}"}})"));
    // As a restored project leaves it: an address of its route that the user
    // has not confirmed.
    choose (view->viaBox, 2);
    // Setting url with urlConfirmada false reproduces a restored project. After refresh, the
    // address must stay out of the server field.
    session->url = server.address ("/v1").toStdString();
    session->urlConfirmada = false;
    view->refresh();
    EXPECT_EQ (view->serverEditor.getText(), "") << "not shown before it is confirmed";

    juce::String asked;
    std::function<void (bool)> answer;
    // The hook receives the address and a reply callback. Keeping the callback leaves the question
    // open for as long as the test needs.
    view->confirmServerAddress = [&] (const juce::String& address, std::function<void (bool)> reply) { asked = address; answer = reply; };
    view->keyEditor.setText ("sk-x", false);
    click (view->modelsButton);
    EXPECT_EQ (asked, server.address ("/v1"));
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (server.requests().size(), 0) << "nothing is sent while the question is open";

    // A no clears the session url, and the status says the route's own address is used instead.
    answer (false);
    EXPECT_EQ (capitulo::shown (session->url), "");
    EXPECT_EQ (status(), u8 ("Dirección del proyecto descartada: se usa la de la vía."));
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (server.requests().size(), 0) << "a refused address never receives the key";

    // The project's address again, as a reload brings it back: asked anew,
    // and sent once the user says yes.
    session->url = server.address ("/v1").toStdString();
    session->urlConfirmada = false;
    view->refresh();
    // Both are reset, so the next checks prove that a new question was raised.
    asked = {};
    answer = nullptr;
    click (view->modelsButton);
    ASSERT_EQ (asked, server.address ("/v1"));
    ASSERT_TRUE (answer != nullptr);
    answer (true);
    ASSERT_TRUE (pumpUntil ([&] { return status() == "1 modelos disponibles."; }, 10000)) << status();
    EXPECT_EQ (view->serverEditor.getText(), server.address ("/v1"));
    EXPECT_EQ (server.requests().size(), 1);

    // Plain http to another computer is refused where it is typed.
    typeAndReturn (view->serverEditor, "http://example.com/v1");
    EXPECT_TRUE (isRed (view->statusLabel));
    // The rejected address is not stored; the session keeps the one already confirmed.
    EXPECT_EQ (capitulo::shown (session->url), server.address ("/v1"));
}

TEST_F (ChapterTab, AYesToAnAddressTheProjectNoLongerHoldsConfirmsNothing)
{
    const auto models = juce::JSON::parse (R"({"/v1/models": {"status": 200, "body": "{\"data\":[{\"id\":\"m1\"}]}"}})");
    // Both servers share one script. asked1 is the address asked about first, and restored is the
    // one the saved host state holds.
    LoopbackServer asked1 (models), restored (models);
    useChapter ("C", paragraphs (4, 30));
    choose (view->viaBox, 2);
    session->url = restored.address ("/v1").toStdString();
    session->urlConfirmada = false;
    juce::MemoryBlock hostState;
    // The host state is captured while the session holds restored's unconfirmed address, so
    // setStateInformation later brings that address back.
    p.getStateInformation (hostState);

    session->url = asked1.address ("/v1").toStdString();
    session->urlConfirmada = false;
    view->refresh();
    juce::StringArray asked;
    std::vector<std::function<void (bool)>> answers;
    view->confirmServerAddress = [&] (const juce::String& address, std::function<void (bool)> reply) { asked.add (address); answers.push_back (reply); };
    view->keyEditor.setText ("sk-x", false);
    click (view->modelsButton);
    ASSERT_EQ (asked, juce::StringArray (asked1.address ("/v1")));

    // The host restores a project while the question is open: its address
    // is another one, not yet confirmed.
    p.setStateInformation (hostState.getData(), (int) hostState.getSize());
    editor_kit::settle();
    ASSERT_EQ (capitulo::shown (session->url), restored.address ("/v1"));
    // The stale yes refers to asked1's address, not to the url the session now holds. By now a
    // second question, for the restored address, has been raised.
    answers[0] (true);
    testing_support::pumpMessagesFor (300);
    EXPECT_FALSE (session->urlConfirmada) << "the yes was for another address";
    // Neither server has received any request.
    EXPECT_EQ (asked1.requests().size() + restored.requests().size(), 0);
    ASSERT_EQ (asked, juce::StringArray (asked1.address ("/v1"), restored.address ("/v1"))) << "the address now held is asked for";

    // Only the yes to the address now held sends the request, and only to that server.
    answers[1] (true);
    ASSERT_TRUE (pumpUntil ([&] { return status() == "1 modelos disponibles."; }, 10000)) << status();
    EXPECT_EQ (restored.requests().size(), 1);
    EXPECT_EQ (asked1.requests().size(), 0);
}

TEST_F (ChapterTab, ALooseChapterOpensWithoutTheBookRow)
{
    // writeChapter writes a plain text chapter with a title. Opening it as a loose chapter hides
    // the book's chapter box and the whole-book button.
    view->openChapterFile (capitulo_kit::writeChapter ("faro.txt", "El faro", paragraphs (5, 40)));
    EXPECT_EQ (status(), u8 ("Capítulo abierto. Elige una vía y pulsa «Analizar»."));
    EXPECT_FALSE (isRed (view->statusLabel));
    EXPECT_FALSE (view->bookChapterBox.isVisible());
    EXPECT_FALSE (view->wholeBookButton.isVisible());
    // The info label starts with the title, then on the next line the paragraph count, 5 here.
    EXPECT_TRUE (view->chapterInfoLabel.getText().startsWith ("El faro\n5 " + u8 ("párrafos, "))) << view->chapterInfoLabel.getText();
    EXPECT_TRUE (view->analysisLabel.getText().startsWith (u8 ("Aún no hay análisis")));
}


TEST_F (ChapterTab, ABookShowsItsChaptersOnceAndAChapterCanBeChosen)
{
    const auto book = capitulo_kit::testBooks().getChildFile ("tres.epub");
    ASSERT_TRUE (book.existsAsFile());
    view->openChapterFile (book);
    EXPECT_EQ (status(), u8 ("Libro abierto: 3 capítulos. Elige uno, una vía y pulsa «Analizar»."));
    ASSERT_TRUE (view->bookChapterBox.isVisible());
    EXPECT_TRUE (view->wholeBookButton.isVisible());
    ASSERT_EQ (view->bookChapterBox.getNumItems(), 3);
    EXPECT_EQ (view->bookChapterBox.getItemText (1), "2. El pescador");

    // The same book again: the box keeps its items (a mark put on one stays).
    view->bookChapterBox.changeItemText (3, "marca");
    view->openChapterFile (book);
    EXPECT_EQ (view->bookChapterBox.getItemText (2), "marca");

    const int chosen = session->libroCapitulo;
    // libroCapitulo is zero-based and the box's ids start at 1. Choosing chosen + 1 reselects the
    // current chapter, and id 2 then selects index 1.
    choose (view->bookChapterBox, chosen + 1);
    EXPECT_EQ (session->libroCapitulo, chosen) << "the chapter already chosen changes nothing";
    choose (view->bookChapterBox, 2);
    EXPECT_EQ (session->libroCapitulo, 1);
    EXPECT_EQ (status(), u8 ("Capítulo cambiado. Analízalo para ponerle música."));
    EXPECT_TRUE (view->chapterInfoLabel.getText().contains ("El pescador")) << view->chapterInfoLabel.getText();

    // A book that cannot be read leaves a red message and the book as it was.
    const auto broken = testing_support::freshFolder ("broken").getChildFile ("roto.epub");
    // A file named .epub that holds plain text cannot be read. The status turns red and
    // libroCapitulo stays at 1.
    broken.replaceWithText ("no es un zip");
    view->openChapterFile (broken);
    EXPECT_TRUE (isRed (view->statusLabel));
    EXPECT_EQ (session->libroCapitulo, 1);
}

TEST_F (ChapterTab, ARefusedAddressBlocksTheRequestAndNothingIsSent)
{
    LoopbackServer saved (juce::JSON::parse ("{\"/v1/chat/completions\": " + answer (200, "{}") + ", \"/v1/models\": "
                                             + answer (200, R"({"data":[{"id":"m1"}]})") + "}"));
    useChapter ("Corto", paragraphs (3, 40));
    choose (view->viaBox, 3);   // OpenRouter, with an earlier address of the user's
    typeAndReturn (view->serverEditor, saved.address ("/v1"));
    view->keyEditor.setText ("sk-x", false);

    // A private-network http address. It is accepted only for route 4 and refused for route 3.
    const auto lanAddress = juce::String ("http://192.168.1.5:1234/v1");
    for (auto* button : { &view->analyseButton, &view->modelsButton })
    {
        SCOPED_TRACE (button->getButtonText());
        view->serverEditor.setText (lanAddress, true);   // typed, not yet committed
        // Each button checks the address still in the field, not only the one committed earlier,
        // before anything is sent.
        click (*button);
        testing_support::pumpMessagesFor (300);
        EXPECT_TRUE (isRed (view->statusLabel)) << status();
        EXPECT_EQ (status(), u8 ("Solo se admite https, o http a este equipo (o a tu red local para LM Studio)."));
        // No analysis thread started and the saved server saw no request, so neither the chapter
        // nor the key left.
        EXPECT_FALSE (session->hiloAnalisis.isRunning());
        EXPECT_EQ (saved.requests().size(), 0) << "neither the chapter nor the key went to the older address";
    }

    // LM Studio on another computer of the user's network: accepted once typed
    // (nothing is sent here: that address is not ours to reach in a test).
    choose (view->viaBox, 4);
    // The status is cleared first, so an empty status after typing shows that the address raised
    // no complaint.
    view->statusLabel.setText ({}, juce::dontSendNotification);
    typeAndReturn (view->serverEditor, lanAddress);
    EXPECT_EQ (status(), "");
    EXPECT_EQ (capitulo::shown (session->url), lanAddress);
    // A private http address accepted on route 4 turns on privateHttpAllowed in the settings given
    // to the AI service.
    EXPECT_TRUE (session->aiSettings().privateHttpAllowed);
    EXPECT_EQ (session->aiSettings().baseUrl, lanAddress);
    // ...and the keyed route keeps its own address, not this one.
    choose (view->viaBox, 3);
    // Each route keeps its own address, so returning to route 3 restores the saved server.
    EXPECT_EQ (session->aiSettings().baseUrl, saved.address ("/v1"));
}

TEST_F (ChapterTab, AKeyTheSettingsFolderCannotForgetIsReportedWithItsPlace)
{
    choose (view->viaBox, 2);
    typeAndReturn (view->keyEditor, "sk-vieja");
    const auto file = session->claves.keyFile();
    ASSERT_TRUE (file.existsAsFile());

    // A read-only settings folder.
    const bool locked = testing_support::setReadOnlyWithFolder (file, true);
    view->statusLabel.setText ({}, juce::dontSendNotification);
    // An empty key asks for the stored one to be deleted, which the read-only folder prevents.
    typeAndReturn (view->keyEditor, "");   // "forget my key"
    const auto shown = status();
    const bool red = isRed (view->statusLabel);
    const auto field = view->keyEditor.getText();
    testing_support::setReadOnlyWithFolder (file, false);
    // Where the folder cannot be locked the checks would prove nothing, so the test is skipped
    // instead.
    if (! locked)
        GTEST_SKIP() << "no way to make the folder read-only here";

    EXPECT_TRUE (red);
    EXPECT_EQ (shown, u8 ("No se ha podido cambiar la clave guardada: la anterior sigue guardada en ") + file.getFullPathName());
    EXPECT_EQ (field, "sk-vieja");   // the field shows the key that is really kept
}

TEST_F (ChapterTab, ALocalNetworkAddressFromAProjectIsAskedForFirst)
{
    // LM Studio on another computer, as a restored project leaves it.
    choose (view->viaBox, 4);
    session->url = "http://192.168.1.5:1234/v1";
    session->urlConfirmada = false;
    view->refresh();
    // An unconfirmed project url adds nothing to aiSettings: baseUrl stays empty and private http
    // stays off.
    EXPECT_EQ (session->aiSettings().baseUrl, "");   // not used before the user confirms it
    EXPECT_FALSE (session->aiSettings().privateHttpAllowed);

    juce::String asked;
    std::function<void (bool)> answer;
    view->confirmServerAddress = [&] (const juce::String& address, std::function<void (bool)> reply) { asked = address; answer = reply; };
    click (view->modelsButton);
    EXPECT_EQ (asked, "http://192.168.1.5:1234/v1");
    ASSERT_TRUE (answer != nullptr);
    // Accepting it would send the request there; that network is not ours to
    // reach from a test, so only the question and the refusal are checked.
    answer (false);
    EXPECT_EQ (capitulo::shown (session->url), "");
    EXPECT_EQ (status(), u8 ("Dirección del proyecto descartada: se usa la de la vía."));
    testing_support::pumpMessagesFor (300);
    // The status is unchanged after pumping, so no request was started that would have replaced
    // it.
    EXPECT_EQ (status(), u8 ("Dirección del proyecto descartada: se usa la de la vía.")) << "nothing was asked of any server";
}

TEST_F (ChapterTab, CancelStopsAStalledModelLookupAtOnce)
{
    // LM Studio with its default model, and a server that takes a minute to
    // list its models: "Cancelar" two seconds in ends the analysis at once.
    LoopbackServer server (juce::JSON::parse ("{\"/v1/models\": " + answer (200, "{\"data\":[{\"id\":\"m\"}]}", 60.0) + "}"));
    useChapter ("C", paragraphs (6, 40));
    choose (view->viaBox, 4);
    typeAndReturn (view->serverEditor, server.address ("/v1"));
    click (view->analyseButton);
    ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 1; }, 30000)) << "the lookup is under way";
    ASSERT_TRUE (session->hiloAnalisis.isRunning());
    ASSERT_TRUE (view->cancelButton.isEnabled());

    // Cancel must return within one second and leave the analysis thread stopped, without waiting
    // for the stalled reply.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    click (view->cancelButton);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_FALSE (session->hiloAnalisis.isRunning());
    // The analyse button comes back once the view has handled the cancellation.
    EXPECT_TRUE (pumpUntil ([&] { return view->analyseButton.isEnabled(); }, 30000)) << "the tab is usable again";
    EXPECT_EQ (server.requests().size(), 1);   // the lookup only; no analysis was sent
}
