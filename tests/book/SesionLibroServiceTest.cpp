/*
 * Drives a SesionLibro against a LoopbackServer whose answers are scripted per path with a status,
 * an optional delay and an optionally chunked body. The tests cover the AI analysis and model-list
 * requests: results are delivered on the message thread, and a stop or the session's destruction
 * ends the worker within a second. A chapter change, a scene edit or a fresh analysis makes a late
 * answer land nowhere. Keys and typed addresses stay with their own route, also across saved
 * state. Tests sleep until the server has logged a request, then pump messages so that posted
 * callbacks can run.
 */
#include "SessionTestHost.h"

#include "../TestEnvironment.h"
#include "../net/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace corvel;
using testing_support::LoopbackServer;
using testing_support::SessionTestHost;
using testing_support::twoSceneChapter;

namespace
{
    // Accented literals are UTF-8, so they must be decoded before they are compared with a
    // juce::String.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A session holding the two-scene chapter analysed without AI. */
    struct ServiceChapter : ::testing::Test
    {
        // The chapter is analysed without AI (no callback) so each test starts from a valid
        // analysis; the tests then choose a route themselves.
        void SetUp() override
        {
            session.setChapter (twoSceneChapter(), "Capitulo");
            session.analyseChapter ({});
            ASSERT_TRUE (session.analisis.ok);
        }

        // host is declared before session, so it already exists when session is built from it and
        // is destroyed after session.
        SessionTestHost host;
        SesionLibro session { host };
    };
}

TEST (BookSession, ARestoredAddressNeedsConfirmationBeforeAKeyGoesThere)
{
    SessionTestHost host;
    SesionLibro session (host);
    // The restored state names route 1 and a saved address. That address stays pending until
    // confirmUrl; only route 1 ever takes it.
    juce::ValueTree state ("Capitulo");
    state.setProperty ("texto", "Uno.\n\n", nullptr);
    state.setProperty ("via", 1, nullptr);
    state.setProperty ("url", "https://otro.example/v1", nullptr);
    session.readState (state);
    EXPECT_EQ (session.aiSettings().baseUrl, "");          // the route's own address
    session.setVia (3);                                     // another route never takes it: it has its own
    EXPECT_EQ (session.aiSettings().baseUrl, "");
    session.setVia (1);
    session.confirmUrl();
    EXPECT_EQ (session.aiSettings().baseUrl, "https://otro.example/v1");
    // With no effort or timeout in the state, the defaults are "medium" and 300 seconds.
    EXPECT_EQ (session.aiSettings().effort, "medium");
    EXPECT_EQ (session.aiSettings().timeoutSeconds, 300u);
}

TEST (BookSession, AModelListRequestIsCancelledAgainstASlowServer)
{
    // /v1/models answers only after 30 s. The loop below waits up to 1000 × 20 ms for the request
    // to show up.
    LoopbackServer server (juce::JSON::parse (R"({"/v1/models": {"status": 200, "delay": 30, "body": "{\"data\":[{\"id\":\"m1\"}]}"}})"));
    SessionTestHost host;
    int calls = 0;
    {
        SesionLibro session (host);
        session.setVia (3);
        session.setUrl (server.address ("/v1").toStdString());
        session.requestModelList ([&] (const juce::StringArray&, const juce::String&) { ++calls; });
        for (int i = 0; i < 1000 && server.requests().isEmpty(); ++i) // 20 s only catches a request never sent
            juce::Thread::sleep (20);
        ASSERT_EQ (server.requests().size(), 1);

        const auto started = juce::Time::getMillisecondCounter();
        // Joining must cancel the pending lookup, not sit out the 30 s delay, and must leave
        // hiloModelos joinable no longer.
        session.joinModelListThread();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u); // well before the server's 30 s
        EXPECT_FALSE (session.hiloModelos.joinable());
    }
    // The session is gone by now; pumping for 200 ms shows that nothing posted by the cancelled
    // lookup reaches the callback.
    testing_support::pumpMessagesFor (200);
    EXPECT_EQ (calls, 0);
}

TEST (BookSession, TheModelListArrivesOnTheMessageThread)
{
    LoopbackServer server (juce::JSON::parse (R"({"/v1/models": {"status": 200, "body": "{\"data\":[{\"id\":\"m1\"},{\"id\":\"m2\"}]}"}})"));
    SessionTestHost host;
    SesionLibro session (host);
    session.setVia (3);
    session.setUrl (server.address ("/v1").toStdString());
    juce::StringArray models;
    bool called = false;
    // The callback must run on the message thread, so the loop below pumps messages (up to 200 ×
    // 20 ms) instead of sleeping.
    session.requestModelList ([&] (const juce::StringArray& names, const juce::String& error)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_EQ (error, "");
        models = names;
        called = true;
    });
    for (int i = 0; i < 200 && ! called; ++i)
        testing_support::pumpMessagesFor (20);
    EXPECT_EQ (models, (juce::StringArray { "m1", "m2" }));
}

namespace
{
    /** An Anthropic reply whose answer is one scene with Ana covering the chapter. */
    juce::String anthropicSceneReply()
    {
        // Builds a reply in the Anthropic messages shape: one text block whose text is the
        // analysis JSON (one scene 1..5 with Ana and recipe suspense), ending with stop_reason
        // end_turn.
        auto* content = new juce::DynamicObject();
        content->setProperty ("type", "text");
        content->setProperty ("text", "{\"tono_general\":\"sombrio\",\"escenas\":[{\"desde\":1,\"hasta\":5,"
                                      "\"personajes\":[\"Ana\"],\"ambiente\":\"puerto\",\"receta\":\"suspense\"}]}");
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("content", juce::Array<juce::var> { juce::var (content) });
        reply->setProperty ("stop_reason", "end_turn");
        const auto body = juce::JSON::toString (juce::var (reply), true);
        // The reply body is JSON-escaped into the scenario's body string. DELAY is a textual
        // placeholder that scenario replaces with the seconds to wait.
        return "{\"status\": 200, \"delay\": DELAY, \"body\": " + juce::JSON::toString (body) + "}";
    }

    juce::var scenario (double delaySeconds)
    {
        return juce::JSON::parse ("{\"/v1/messages\": " + anthropicSceneReply().replace ("DELAY", juce::String (delaySeconds)) + "}");
    }
}

TEST_F (ServiceChapter, AServiceAnalysisArrivesOnTheMessageThreadAndTeachesTheNames)
{
    // With route 0 and key slot 0 filled, the analysis goes to /v1/messages. hayPlan must be
    // cleared when the answer is applied, and refrescoVista must be called exactly once.
    LoopbackServer server (scenario (0.0));
    session.setVia (0);
    session.claves.setKey (0, "k-1");
    session.setUrl (server.address ("/v1").toStdString());
    session.hayPlan = true;
    int refreshes = 0;
    session.refrescoVista = [&] { ++refreshes; };
    juce::String message = "sin llamar";
    session.analyseChapter ([&] (const juce::String& m) { message = m; });
    for (int i = 0; i < 250 && refreshes == 0; ++i)
        testing_support::pumpMessagesFor (20);

    // An empty message means success; the initial "sin llamar" would show that the callback never
    // ran.
    EXPECT_EQ (message, "");
    EXPECT_EQ (refreshes, 1);
    ASSERT_EQ (session.analisis.escenas.size(), 1u);
    EXPECT_FALSE (session.hayPlan);
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" });
    ASSERT_EQ (server.requests().size(), 1);
}

TEST_F (ServiceChapter, ChangingTheChapterAbandonsTheServiceAnalysis)
{
    // A 1 s delay leaves time to replace the chapter while the request is still in flight; pumping
    // for 1500 ms then outlasts the delay.
    LoopbackServer server (scenario (1.0));
    session.setVia (0);
    session.claves.setKey (0, "k-1");
    session.setUrl (server.address ("/v1").toStdString());
    juce::StringArray messages;
    session.analyseChapter ([&] (const juce::String& m) { messages.add (m); });
    for (int i = 0; i < 100 && server.requests().isEmpty(); ++i)
        juce::Thread::sleep (20);

    session.setChapter ("Otro capítulo.\n\n", "otro");
    testing_support::pumpMessagesFor (1500);
    EXPECT_FALSE (session.analisis.ok);             // nothing landed on the new chapter
    EXPECT_TRUE (session.nombresLibro.empty());
    // The thread's stop drops what it posted; were a result still delivered,
    // it would say the chapter changed.
    for (const auto& m : messages)
        EXPECT_EQ (m, utf8 ("El capítulo ha cambiado durante el análisis: vuelve a analizarlo."));
}

namespace
{
    // Wraps one path's scripted answer into a server scenario.
    juce::var stalledScenario (const char* path, const juce::String& answer)
    {
        return juce::JSON::parse ("{\"" + juce::String (path) + "\": " + answer + "}");
    }

    /** Waits until the server has received at least count requests. */
    void waitForRequests (const LoopbackServer& server, int count)
    {
        for (int i = 0; i < 250 && server.requests().size() < count; ++i)
            juce::Thread::sleep (20);
    }
}

TEST_F (ServiceChapter, AStopReturnsWithinASecondInEveryStateOfTheRequest)
{
    struct Case { const char* state; int via; const char* path; juce::String answer; };
    // Each case holds the request in another state: a 60 s wait on the model lookup (route 3) or
    // on the headers, a body sent in 10-byte chunks 60 s apart, and a one-byte trickle every 0.5 s
    // whose gaps stay shorter than a second.
    const Case cases[] = {
        { "looking up the models", 3, "/v1/models", "{\"status\": 200, \"delay\": 60, \"body\": \"{}\"}" },
        { "waiting for the headers", 0, "/v1/messages", "{\"status\": 200, \"delay\": 60, \"body\": \"{}\"}" },
        { "reading a stalled body", 0, "/v1/messages", "{\"status\": 200, \"body_bytes\": 1000, \"chunk\": 10, \"chunk_delay\": 60}" },
        { "reading a trickle", 0, "/v1/messages", "{\"status\": 200, \"body_bytes\": 1000, \"chunk\": 1, \"chunk_delay\": 0.5}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        LoopbackServer server (stalledScenario (c.path, c.answer));
        session.setVia (c.via);
        session.claves.setKey (0, "k-1");
        session.setUrl (server.address ("/v1").toStdString());
        // Clears the model chosen by an earlier case, so each case starts alike.
        session.setModelo ({});
        juce::StringArray messages;
        session.analyseChapter ([&] (const juce::String& m) { messages.add (m); });
        waitForRequests (server, 1);
        // The 600 ms wait lets the request settle into the state under test before the stop.
        juce::Thread::sleep (600);
        ASSERT_TRUE (session.hiloAnalisis.isRunning());

        const auto started = juce::Time::getMillisecondCounterHiRes();
        // cancelAnalysis must return in under 1000 ms with the thread stopped, and the pump
        // afterwards confirms that no message is delivered.
        session.cancelAnalysis();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT (elapsed, 1000.0);
        EXPECT_FALSE (session.hiloAnalisis.isRunning());
        testing_support::pumpMessagesFor (100);
        EXPECT_TRUE (messages.isEmpty());   // a stopped analysis reports nothing
    }
}

TEST_F (ServiceChapter, TheSessionsEndStopsAStalledModelLookupAtOnce)
{
    // The session's end (a closed window, a host unloading the plug-in) waits
    // for the analysis thread: it must end at once, not be killed.
    LoopbackServer server (stalledScenario ("/v1/models", "{\"status\": 200, \"delay\": 60, \"body\": \"{}\"}"));
    // A separate session lets the test destroy it with reset() and time the destruction, while the
    // fixture's session is left as it is.
    SessionTestHost otherHost;
    auto other = std::make_unique<SesionLibro> (otherHost);
    other->setChapter (twoSceneChapter(), "Capitulo");
    other->setVia (3);
    other->setUrl (server.address ("/v1").toStdString());
    other->analyseChapter ({});
    waitForRequests (server, 1);
    ASSERT_TRUE (other->hiloAnalisis.isRunning());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    other.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (elapsed, 1000.0);
}

TEST_F (ServiceChapter, ANulInTheTextNeverCutsTheRequestOrTheSavedChapter)
{
    LoopbackServer server (scenario (0.0));
    std::string text;
    for (int i = 1; i <= 6; ++i)
        text += "Párrafo " + std::to_string (i) + (i == 2 ? std::string ("con un\0cero", 11) : std::string ("entero")) + " y su final.\n\n";
    session.setChapter (text, "Capitulo");
    ASSERT_EQ (session.capitulo.parrafos.size(), 6u);
    session.setVia (0);
    session.claves.setKey (0, "k-1");
    session.setUrl (server.address ("/v1").toStdString());
    session.analyseChapter ({});
    waitForRequests (server, 1);
    for (int i = 0; i < 100 && session.hiloAnalisis.isRunning(); ++i)
        testing_support::pumpMessagesFor (20);

    ASSERT_EQ (server.requests().size(), 1);
    const auto body = server.requests()[0]["body"].toString();
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE (body.contains (juce::String::fromUTF8 ("Párrafo ") + juce::String (i))) << i;
    EXPECT_TRUE (body.contains ("con un cero"));

    // The saved state keeps the whole chapter too.
    SessionTestHost otherHost;
    SesionLibro restored { otherHost };
    // A writeState/readState round trip must keep all six paragraphs and the text up to the sixth.
    restored.readState (session.writeState());
    EXPECT_EQ (restored.capitulo.parrafos.size(), 6u);
    EXPECT_NE (restored.texto.find ("Párrafo 6"), std::string::npos);
}

TEST_F (ServiceChapter, AKeyGoesOnlyToTheAddressGivenForItsOwnRoute)
{
    LoopbackServer openRouter (scenario (0.0));
    // Keys sit in per-route slots 1 and 2. The address typed while route 2 is active belongs to
    // route 2 only, so route 1 shows an empty address (its own default).
    session.claves.setKey (1, "clave-openai");
    session.claves.setKey (2, "clave-openrouter");
    session.setVia (2);
    session.setUrl (openRouter.address ("/v1").toStdString());
    session.setVia (1);
    EXPECT_EQ (session.aiSettings().apiKey, "clave-openai");
    EXPECT_EQ (session.aiSettings().baseUrl, "");     // OpenAI's own default, not the address typed for OpenRouter
    session.setVia (2);
    EXPECT_EQ (session.aiSettings().baseUrl, openRouter.address ("/v1"));

    // Saved and restored, each route keeps its own; an older project's single
    // address belongs to the route it was saved with.
    SessionTestHost otherHost;
    SesionLibro restored { otherHost };
    restored.readState (session.writeState());
    restored.confirmUrl();
    EXPECT_EQ (restored.aiSettings().baseUrl, openRouter.address ("/v1"));
    restored.setVia (1);
    EXPECT_EQ (restored.aiSettings().baseUrl, "");

    // This imitates an older project: no url_2, and a single "url" saved with via 1. After
    // confirmUrl that address goes to route 1, and route 2 stays empty.
    auto older = session.writeState();
    older.removeProperty ("url_2", nullptr);
    older.setProperty ("via", 1, nullptr);
    older.setProperty ("url", "https://mio.example.com/v1", nullptr);
    SesionLibro fromOlder { otherHost };
    fromOlder.readState (older);
    fromOlder.confirmUrl();
    EXPECT_EQ (fromOlder.aiSettings().baseUrl, "https://mio.example.com/v1");
    fromOlder.setVia (2);
    EXPECT_EQ (fromOlder.aiSettings().baseUrl, "");
}

TEST_F (ServiceChapter, AnEditOrAnotherRouteWinsOverALateAnswer)
{
    // The 1 s late answer is overtaken either by a scene edit reported through scenesEdited or by
    // switching to route 5 and analysing again. The 2000 ms pump outlasts the delay, and the
    // scenes must stay as copied into mine.
    for (const bool edit : { true, false })
    {
        SCOPED_TRACE (edit ? "scenes edited" : "analysed without AI");
        LoopbackServer server (scenario (1.0));
        session.setVia (0);
        session.claves.setKey (0, "k-1");
        session.setUrl (server.address ("/v1").toStdString());
        session.analyseChapter ({});
        waitForRequests (server, 1);

        if (edit)
        {
            session.analisis.escenas[0].resumen = "mi resumen";
            session.scenesEdited();
        }
        else
        {
            session.setVia (5);
            session.analyseChapter ({});
        }
        const auto mine = session.analisis;
        testing_support::pumpMessagesFor (2000);
        EXPECT_EQ (session.analisis.escenas, mine.escenas);
        EXPECT_TRUE (session.nombresLibro.empty());   // the late answer's "Ana" never arrived
    }
}
