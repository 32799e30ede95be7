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
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A session holding the two-scene chapter analysed without AI. */
    struct ServiceChapter : ::testing::Test
    {
        void SetUp() override
        {
            session.setChapter (twoSceneChapter(), "Capitulo");
            session.analyseChapter ({});
            ASSERT_TRUE (session.analisis.ok);
        }

        SessionTestHost host;
        SesionLibro session { host };
    };
}

TEST (BookSession, ARestoredAddressNeedsConfirmationBeforeAKeyGoesThere)
{
    SessionTestHost host;
    SesionLibro session (host);
    juce::ValueTree state ("Capitulo");
    state.setProperty ("texto", "Uno.\n\n", nullptr);
    state.setProperty ("via", 1, nullptr);
    state.setProperty ("url", "https://otro.example/v1", nullptr);
    session.readState (state);
    EXPECT_EQ (session.aiSettings().baseUrl, "");          // the route's own address
    session.setVia (3);                                     // a keyless local route takes it as it is
    EXPECT_EQ (session.aiSettings().baseUrl, "https://otro.example/v1");
    session.setVia (1);
    session.confirmUrl();
    EXPECT_EQ (session.aiSettings().baseUrl, "https://otro.example/v1");
    EXPECT_EQ (session.aiSettings().effort, "medium");
    EXPECT_EQ (session.aiSettings().timeoutSeconds, 300u);
}

TEST (BookSession, AModelListRequestIsCancelledAgainstASlowServer)
{
    LoopbackServer server (juce::JSON::parse (R"({"/v1/models": {"status": 200, "delay": 30, "body": "{\"data\":[{\"id\":\"m1\"}]}"}})"));
    SessionTestHost host;
    int calls = 0;
    {
        SesionLibro session (host);
        session.setVia (3);
        session.setUrl (server.address ("/v1").toStdString());
        session.requestModelList ([&] (const juce::StringArray&, const juce::String&) { ++calls; });
        for (int i = 0; i < 100 && server.requests().isEmpty(); ++i)
            juce::Thread::sleep (20);
        ASSERT_EQ (server.requests().size(), 1);

        const auto started = juce::Time::getMillisecondCounter();
        session.joinModelListThread();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u); // well before the server's 30 s
        EXPECT_FALSE (session.hiloModelos.joinable());
    }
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
        auto* content = new juce::DynamicObject();
        content->setProperty ("type", "text");
        content->setProperty ("text", "{\"tono_general\":\"sombrio\",\"escenas\":[{\"desde\":1,\"hasta\":5,"
                                      "\"personajes\":[\"Ana\"],\"ambiente\":\"puerto\",\"receta\":\"suspense\"}]}");
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("content", juce::Array<juce::var> { juce::var (content) });
        reply->setProperty ("stop_reason", "end_turn");
        const auto body = juce::JSON::toString (juce::var (reply), true);
        return "{\"status\": 200, \"delay\": DELAY, \"body\": " + juce::JSON::toString (body) + "}";
    }

    juce::var scenario (double delaySeconds)
    {
        return juce::JSON::parse ("{\"/v1/messages\": " + anthropicSceneReply().replace ("DELAY", juce::String (delaySeconds)) + "}");
    }
}

TEST_F (ServiceChapter, AServiceAnalysisArrivesOnTheMessageThreadAndTeachesTheNames)
{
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

    EXPECT_EQ (message, "");
    EXPECT_EQ (refreshes, 1);
    ASSERT_EQ (session.analisis.escenas.size(), 1u);
    EXPECT_FALSE (session.hayPlan);
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" });
    ASSERT_EQ (server.requests().size(), 1);
}

TEST_F (ServiceChapter, ChangingTheChapterAbandonsTheServiceAnalysis)
{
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
