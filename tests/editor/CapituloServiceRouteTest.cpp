// The chapter tab's requests go where the user chose and its messages say
// what really happened: no proxy in plain http, no address spelt to mean
// another, no window held by a name lookup, and failures told as they are.

#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "tests/TestEnvironment.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/net/DeadResolver.h"
#include "tests/net/LoopbackServer.h"
#include "tests/net/SilentSystemResolver.h"

using capitulo_kit::ChapterTab;
using capitulo_kit::typeAndReturn;
using editor_kit::click;
using editor_kit::pumpUntil;
using testing_support::LoopbackServer;

namespace
{
    // Strings with accents or other non-ASCII text go through this, so the source's UTF-8 bytes
    // are read as UTF-8 and not as the platform's narrow encoding.
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Builds count numbered one-sentence paragraphs, so a chapter of any length can be made. With
    // count 4, the last paragraph ends in "4.".
    juce::StringArray paragraphs (int count)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("Julia camina por la playa al amanecer y piensa en el faro apagado " + juce::String (i + 1) + ".");
        return list;
    }

    // One canned reply for a LoopbackServer path: a status code, a body and a delay. The delay is
    // zero by default, and the slow-server test sets it to 30 so its request is still open while a
    // scene is edited.
    juce::var answer (int status, const juce::String& body, double delay = 0.0)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("status", status);
        object->setProperty ("body", body);
        object->setProperty ("delay", delay);
        return juce::var (object);
    }

    // Maps request paths to canned replies. An empty list gives a server with no routes, which the
    // proxy and the no-model-list server rely on; the latter must answer the models path with 404.
    juce::var paths (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [path, value] : members)
            object->setProperty (path, value);
        return juce::var (object);
    }

    /** A chat-completions answer whose content is one scene for the chapter. */
    juce::String chatReply()
    {
        // The scene list is itself JSON text placed inside the message content, as a chat answer
        // carries it. Its one scene runs from 1 to 100000.
        const juce::String scenes ("{\"tono_general\":\"sombrio\",\"escenas\":[{\"desde\":1,\"hasta\":100000,\"resumen\":\"Playa\","
                                   "\"ambiente\":\"calle\",\"tension\":0.5,\"receta\":\"suspense\",\"modo\":\"menor\"}]}");
        auto* message = new juce::DynamicObject();
        message->setProperty ("content", scenes);
        auto* choice = new juce::DynamicObject();
        choice->setProperty ("message", juce::var (message));
        choice->setProperty ("finish_reason", "stop");
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("choices", juce::Array<juce::var> { juce::var (choice) });
        // The true argument asks JUCE for the compact single-line JSON form.
        return juce::JSON::toString (juce::var (reply), true);
    }

    // Only the fixed ending is compared, because the message begins with a scene count that
    // depends on the answer.
    bool isScenesMessage (const juce::String& text)
    {
        return text.endsWith (u8 (" escenas. Revísalas y pulsa «Generar la música»."));
    }
}

// Both spellings of the proxy variables point at a second loopback server, and the no-proxy
// variables are given no value. Any request that honoured the environment would land there, so
// that server's request count must stay zero.
TEST_F (ChapterTab, AnalysesNeverGoThroughTheEnvironmentsProxy)
{
    LoopbackServer server (paths ({ { "/v1/models", answer (200, R"({"data":[{"id":"m1"}]})") },
                                    { "/v1/chat/completions", answer (200, chatReply()) } }));
    LoopbackServer proxy (paths ({}));
    const auto proxyAddress = proxy.address().toStdString();
    const testing_support::ScopedEnvironment environment ({ { "http_proxy", proxyAddress }, { "HTTP_PROXY", proxyAddress },
                                                            { "ALL_PROXY", proxyAddress }, { "all_proxy", proxyAddress },
                                                            { "no_proxy", std::nullopt }, { "NO_PROXY", std::nullopt } });
    useChapter ("Playa", paragraphs (4));

    struct Route { int id; const char* key; };
    // The first route sends no key and the second sends one, so both a keyless request and a
    // bearer-key request are checked against the proxy.
    for (const auto& route : { Route { 4, "" }, Route { 2, "sk-secreta" } })   // LM Studio, then OpenAI at this computer
    {
        SCOPED_TRACE (route.id);
        choose (view->viaBox, route.id);
        typeAndReturn (view->serverEditor, server.address ("/v1"));
        view->keyEditor.setText (route.key, false);
        click (view->analyseButton);
        // Waits up to 20 s for the analysis thread to end and for the status to leave its
        // "Analizando" form; only then is the scenes message expected.
        ASSERT_TRUE (pumpUntil ([&] { return ! session->hiloAnalisis.isRunning() && ! status().startsWith ("Analizando"); }, 20000));
        EXPECT_TRUE (isScenesMessage (status())) << status();
    }
    const auto received = server.requests();
    ASSERT_EQ (received.size(), 3);   // LM Studio's model list, its analysis, OpenAI's analysis
    // The third request is the second route's analysis. The recorded request is serialised to JSON
    // text and searched for the bearer header built from the typed key.
    EXPECT_TRUE (juce::JSON::toString (received[2]).contains ("Bearer sk-secreta"));
    EXPECT_EQ (proxy.requests().size(), 0) << "neither the chapter nor the key went to the proxy";
}

// An accepted address becomes the one in use. Each rejected spelling must turn the status red with
// its own message and leave that address unchanged: zero-padded octets and a host name under plain
// http are each refused.
TEST_F (ChapterTab, AnAddressSpeltToMeanAnotherIsRefusedWhereItIsTyped)
{
    choose (view->viaBox, 4);   // LM Studio, where local-network addresses are allowed
    typeAndReturn (view->serverEditor, "http://192.168.1.20:1234/v1");
    // Without a valid address already in use, the "stays" assertion in the loop would prove
    // nothing.
    ASSERT_EQ (capitulo::shown (session->url), "http://192.168.1.20:1234/v1");

    struct Case { const char* typed; const char* message; };
    const Case cases[] = {
        { "http://010.0.0.1:1234/v1", "La dirección IP no está escrita en su forma habitual: cuatro números del 0 al 255 separados por "
                                      "puntos, sin ceros delante (por ejemplo 192.168.1.20)." },
        { "http://172.017.0.1/v1", "La dirección IP no está escrita en su forma habitual: cuatro números del 0 al 255 separados por "
                                   "puntos, sin ceros delante (por ejemplo 192.168.1.20)." },
        { "http://estudio.local:1234/v1", "Solo se admite https, o http a este equipo o a la dirección IP de un equipo de tu red local "
                                          "(por ejemplo http://192.168.1.20:1234/v1), no a su nombre." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typeAndReturn (view->serverEditor, c.typed);
        EXPECT_TRUE (isRed (view->statusLabel));
        EXPECT_EQ (status(), u8 (c.message));
        EXPECT_EQ (capitulo::shown (session->url), "http://192.168.1.20:1234/v1") << "the address in use stays";
    }
}

// The DeadResolver counts lookups and never answers. Two stops are timed while a lookup is
// pending: the cancel button and a chapter change. Each must return within a second and leave the
// analysis thread stopped.
TEST_F (ChapterTab, AStopDuringANameLookupReturnsAtOnce)
{
    const testing_support::DeadResolver dns;
    useBook (2, "dos.epub");
    choose (view->viaBox, 1);   // Claude, at an address whose name never resolves
    typeAndReturn (view->serverEditor, "https://api.nunca-responde.example/v1");
    view->keyEditor.setText ("sk-x", false);

    // Used before each stop. It waits for the analyse button to come back after the previous stop,
    // clicks it, then waits until the resolver has a new lookup and the thread is running, so the
    // stop lands during that lookup.
    const auto startAndWaitForTheLookup = [&]
    {
        const int before = dns.asked();
        if (! pumpUntil ([&] { return view->analyseButton.isEnabled(); }, 5000))
            return false;
        click (view->analyseButton);
        return pumpUntil ([&] { return dns.asked() > before; }, 10000) && session->hiloAnalisis.isRunning();
    };

    ASSERT_TRUE (startAndWaitForTheLookup()) << status();
    // The time is measured around a synchronous click, so it includes whatever the stop waits for
    // before returning.
    auto started = juce::Time::getMillisecondCounterHiRes();
    click (view->cancelButton);
    const auto cancelMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (cancelMs, 1000.0) << "\"Cancelar\"";
    EXPECT_FALSE (session->hiloAnalisis.isRunning());

    ASSERT_TRUE (startAndWaitForTheLookup()) << status();
    started = juce::Time::getMillisecondCounterHiRes();
    choose (view->bookChapterBox, 2);
    const auto changeMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (changeMs, 1000.0) << "a chapter change";
    EXPECT_FALSE (session->hiloAnalisis.isRunning());
    // Both durations are recorded as test properties, so they appear in the test report.
    RecordProperty ("cancel_ms", juce::String (cancelMs, 1).toStdString());
    RecordProperty ("chapter_change_ms", juce::String (changeMs, 1).toStdString());
}

// Lookups here time out after 1.5 s, and each stop comes 2 s after its lookup began. The
// SilentSystemResolver on the same name suffix counts lookups made by the other resolver, and that
// count must be zero at the end.
TEST_F (ChapterTab, AStopLongAfterANameLookupBeganReturnsAtOnce)
{
    // A DNS server that never answers: the program's own lookup gives up
    // after the system's time-out (1.5 s here), and libcurl's resolver, had
    // the name gone to it, would wait as long again.
    const testing_support::DeadResolver dns (1500);
    const testing_support::SilentSystemResolver system (".nunca-responde.example", 8000);
    useBook (2, "dos.epub");
    choose (view->viaBox, 1);   // Claude, at an address whose name never resolves
    typeAndReturn (view->serverEditor, "https://api.nunca-responde.example/v1");
    view->keyEditor.setText ("sk-x", false);
    // Audio is switched off without a notification, so no change handler runs for it.
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);

    /** Starts what the stop will end, then waits until the lookup has been
        going for two seconds, half a second past the time-out. */
    const auto startAndWaitPastTheLookup = [&] (const std::function<void()>& start)
    {
        const int before = dns.asked();
        start();
        // Returns false when no lookup arrives within 10 s; each call site's ASSERT then reports
        // the status.
        if (! pumpUntil ([&] { return dns.asked() > before; }, 10000))
            return false;
        testing_support::pumpMessagesFor (2000);
        return true;
    };
    const auto analyse = [&]
    {
        // Unlike the previous test's helper, this one does not fail when the button stays
        // disabled; it clicks anyway.
        pumpUntil ([&] { return view->analyseButton.isEnabled(); }, 5000);
        click (view->analyseButton);
    };
    // Times one stop action in milliseconds with the high-resolution counter.
    const auto msFor = [] (const std::function<void()>& stop)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        stop();
        return juce::Time::getMillisecondCounterHiRes() - started;
    };

    ASSERT_TRUE (startAndWaitPastTheLookup (analyse)) << status();
    const auto cancelMs = msFor ([&] { click (view->cancelButton); });
    EXPECT_LT (cancelMs, 1000.0) << "\"Cancelar\"";
    EXPECT_FALSE (session->hiloAnalisis.isRunning());

    ASSERT_TRUE (startAndWaitPastTheLookup (analyse)) << status();
    const auto changeMs = msFor ([&] { choose (view->bookChapterBox, 2); });
    EXPECT_LT (changeMs, 1000.0) << "a chapter change";
    EXPECT_FALSE (session->hiloAnalisis.isRunning());

    ASSERT_TRUE (startAndWaitPastTheLookup (analyse)) << status();
    // Closing destroys the editor. It is reopened at once so the whole-book run below has a view
    // to drive.
    const auto closeMs = msFor ([&] { closeEditor(); });
    EXPECT_LT (closeMs, 1000.0) << "closing the window";
    openEditor();

    // The button is clicked twice before the lookup is awaited. The check after the wait needs its
    // label to read as the stop action, which shows the book run is underway.
    ASSERT_TRUE (startAndWaitPastTheLookup ([&]
    {
        click (view->wholeBookButton);
        click (view->wholeBookButton);
    })) << status();
    ASSERT_EQ (view->wholeBookButton.getButtonText(), "Parar el libro");
    const auto bookMs = msFor ([&] { click (view->wholeBookButton); });
    EXPECT_LT (bookMs, 1000.0) << "\"Parar el libro\"";
    // The click returns quickly, but the book flag may clear only afterwards, so up to one more
    // second of message pumping is allowed.
    EXPECT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha; }, 1000));

    EXPECT_EQ (system.asked(), 0) << "libcurl's resolver, which a stop waits for, looked the name up";
    RecordProperty ("cancel_ms", juce::String (cancelMs, 1).toStdString());
    RecordProperty ("chapter_change_ms", juce::String (changeMs, 1).toStdString());
    RecordProperty ("close_ms", juce::String (closeMs, 1).toStdString());
    RecordProperty ("stop_book_ms", juce::String (bookMs, 1).toStdString());
}

// Three failures, each with its exact message: a TLS server whose certificate the client rejects,
// a 400 reply whose error detail carries control and direction-changing characters, and a local
// server with no model list.
TEST_F (ChapterTab, ServiceFailuresSayWhatReallyHappened)
{
    useChapter ("Playa", paragraphs (4));

    // A certificate that fails: said so, not "no connection".
    LoopbackServer tls (paths ({ { "/v1/chat/completions", answer (200, chatReply()) } }), true);
    ASSERT_GT (tls.port(), 0);
    choose (view->viaBox, 2);
    typeAndReturn (view->serverEditor, tls.address ("/v1"));
    view->keyEditor.setText ("sk-x", false);
    click (view->analyseButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! status().startsWith ("Analizando"); }, 20000));
    EXPECT_TRUE (view->analyseButton.isEnabled()) << "Analizar comes back with the answer that ends the analysis";
    EXPECT_EQ (status(), u8 ("No se ha podido comprobar el certificado de seguridad de OpenAI (") + tls.address ("/v1")
                             + u8 ("): la conexión no es segura y no se ha enviado nada. Comprueba la dirección del servicio y la fecha y la hora del equipo."));
    // Zero requests at the TLS server shows that nothing was sent before the certificate check
    // failed.
    EXPECT_EQ (tls.requests().size(), 0);

    // A service's error detail: no control character or direction override reaches the screen.
    LoopbackServer failing (paths ({ { "/v1/chat/completions",
        answer (400, u8 ("{\"error\":{\"message\":\"mal\\u0007 \\u202eodatluser\\u2028\\u200ffin\\u001b[31m\"}}")) } }));
    typeAndReturn (view->serverEditor, failing.address ("/v1"));
    click (view->analyseButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! status().startsWith ("Analizando"); }, 20000));
    // The readable part of the error detail must survive the filtering; only the unwanted
    // characters go.
    EXPECT_TRUE (status().contains ("odatluser")) << status();
    // Each character of the status is checked: none below 0x20, no DEL, and none of the three code
    // points the reply contained. A failure prints the offending code point in hex.
    for (auto c : status())
        EXPECT_FALSE (c < 0x20 || c == 0x7f || c == 0x202e || c == 0x2028 || c == 0x200f) << "U+" << juce::String::toHexString ((int) c);

    // LM Studio at an address with no model list: about the address, not about a model "".
    LoopbackServer noList (paths ({}));
    choose (view->viaBox, 4);
    typeAndReturn (view->serverEditor, noList.address ("/v1"));
    const auto expected = u8 ("No hay una lista de modelos en ") + noList.address ("/v1")
                        + u8 ("/models (error 404). Comprueba la dirección del servicio.");
    // The same message must appear when models are listed explicitly and again when analysis is
    // started on this route.
    click (view->modelsButton);
    ASSERT_TRUE (pumpUntil ([&] { return isRed (view->statusLabel); }, 20000));
    EXPECT_EQ (status(), expected);
    click (view->analyseButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! status().startsWith ("Analizando"); }, 20000));
    EXPECT_EQ (status(), expected);
}

// Route 6 is analysed first, and its status is checked right after the click, which gives the
// session a scene to edit. A slow server then keeps a second analysis open while that scene is
// edited, and mark-only names are checked in both an edit and a pasted reply.
TEST_F (ChapterTab, AnEditThatStopsAnAnalysisSaysSoAndNamesOfNothingAreDropped)
{
    useChapter ("Playa", paragraphs (4));
    choose (view->viaBox, 6);
    click (view->analyseButton);
    ASSERT_TRUE (isScenesMessage (status())) << status();

    LoopbackServer slow (paths ({ { "/v1/chat/completions", answer (200, chatReply(), 30.0) } }));
    choose (view->viaBox, 2);
    typeAndReturn (view->serverEditor, slow.address ("/v1"));
    view->keyEditor.setText ("sk-x", false);
    click (view->analyseButton);
    ASSERT_TRUE (status().startsWith (u8 ("Analizando con OpenAI"))) << status();
    // Waiting until the server holds the request makes the edit happen mid-request, not before the
    // request is sent.
    ASSERT_TRUE (pumpUntil ([&] { return slow.requests().size() == 1; }, 10000));

    // The user edits a scene meanwhile: the edit wins, and the status says the analysis stopped.
    view->showSceneEditor (0);
    auto& editor = view->sceneEditor;
    ASSERT_TRUE (editor.isVisible());
    // Both fields begin with a name made only of marks; the characters field adds a real name
    // after a comma.
    editor.charactersEditor.setText (u8 ("\xe2\x80\x8f\xe2\x80\xa8, Ana"), false);
    editor.placeEditor.setText (u8 ("\xe2\x80\x8f\xe2\x80\xa8"), false);
    click (editor.doneButton);
    EXPECT_FALSE (session->hiloAnalisis.isRunning());
    EXPECT_EQ (status(), u8 ("Análisis detenido: has editado las escenas y tus cambios se quedan."));
    // After 300 ms of pumping, a late message from the stopped thread must not have overwritten
    // the status.
    testing_support::pumpMessagesFor (300);
    EXPECT_FALSE (status().startsWith ("Analizando")) << status();
    {
        // Analysis fields are read under the processor's state lock, the same lock useBook takes
        // to write session fields.
        const StateLock lock (p.stateLock);
        EXPECT_EQ (session->analisis.escenas[0].personajes, (std::vector<std::string> { "Ana" })) << "a name of only marks is no name";
        EXPECT_EQ (session->analisis.escenas[0].lugar, "");
    }

    // ...and so in an answer.
    const auto reply = u8 ("{\"tono_general\":\"calma\",\"escenas\":[{\"desde\":1,\"hasta\":4,\"resumen\":\"Playa\","
                           "\"personajes\":[\"\xe2\x80\x8f\xe2\x80\xa8\",\"Luis\"],\"lugar\":\"\xe2\x80\x8f\xe2\x80\xa8\"}]}");
    std::string error;
    // On failure, applyPastedReply fills error, which the assertion prints. A reply must drop
    // mark-only names just as an edit does.
    ASSERT_TRUE (session->applyPastedReply (reply.toStdString(), error)) << error;
    const StateLock lock (p.stateLock);
    EXPECT_EQ (session->analisis.escenas[0].personajes, (std::vector<std::string> { "Luis" }));
    EXPECT_EQ (session->analisis.escenas[0].lugar, "");
}
