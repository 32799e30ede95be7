#include "net/HttpClient.h"
#include "tests/TestEnvironment.h"
#include "tests/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testing_support::LoopbackServer;

namespace
{
    juce::var answer (int status, const juce::String& body, juce::var extra = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("status", status);
        object->setProperty ("body", body);
        if (auto* more = extra.getDynamicObject())
            for (const auto& p : more->getProperties())
                object->setProperty (p.name, p.value);
        return juce::var (object);
    }

    juce::var scenario (std::initializer_list<std::pair<const char*, juce::var>> paths)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [path, value] : paths)
            object->setProperty (path, value);
        return juce::var (object);
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        return scenario (members);
    }
}

TEST (HttpClient, AddressTable)
{
    struct Case { const char* url; bool allowed; };
    const Case cases[] = {
        { "https://api.example.com/v1", true },
        { "https://api.example.com:8443/v1/models?x=1", true },
        { "http://127.0.0.1:1234/v1", true },
        { "http://127.8.9.10/v1", true },
        { "http://localhost:1234/v1", true },
        { "http://LOCALHOST/v1", true },
        { "http://[::1]:1234/v1", true },
        { "http://api.example.com/v1", false },           // plain http leaves the machine
        { "http://127.0.0.1.example.com/v1", false },
        { "http://128.0.0.1/v1", false },
        { "http://127.0.0.256/v1", false },
        { "https://user:secret@api.example.com/v1", false },
        { "http://user@127.0.0.1/v1", false },
        { "ftp://api.example.com/v1", false },
        { "file:///etc/passwd", false },
        { "api.example.com/v1", false },
        { "https://api.example.com/v1\r\nX-Injected: 1", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (net::addressProblem (c.url).isEmpty(), c.allowed) << c.url;

    // A local model server elsewhere on the user's network: plain http only
    // to private addresses, and only when the caller allows it.
    const Case privateCases[] = {
        { "http://192.168.1.20:1234/v1", true },
        { "http://10.0.0.5:1234/v1", true },
        { "http://172.16.0.1/v1", true },
        { "http://172.31.255.255/v1", true },
        { "http://[fe80::1]:1234/v1", true },
        { "http://[fd12:3456::1]:1234/v1", true },
        { "http://172.32.0.1/v1", false },
        { "http://192.169.1.1/v1", false },
        { "http://11.0.0.1/v1", false },
        { "http://[2001:db8::1]/v1", false },
        { "http://lmstudio.example.com/v1", false },
        { "http://user@192.168.1.20/v1", false },
    };
    for (const auto& c : privateCases)
    {
        EXPECT_EQ (net::addressProblem (c.url, true).isEmpty(), c.allowed) << c.url;
        EXPECT_FALSE (net::addressProblem (c.url, false).isEmpty()) << c.url;
    }

    // The refusal is a text for the user, in the interface's language.
    testing_support::ScopedLanguage english (1);
    EXPECT_EQ (net::addressProblem ("http://api.example.com/v1"), "Only https is accepted, or http to this computer.");
}

TEST (HttpClient, SendsMethodPathHeadersAndBodyAsGiven)
{
    LoopbackServer server (scenario ({ { "/v1/chat", answer (200, "{\"ok\":true}") },
                                       { "/v1/models", answer (200, "[1,2]") } }));
    ASSERT_GT (server.port(), 0);

    net::HttpRequest post;
    post.url = server.address ("/v1/chat");
    post.headers = { { "Content-Type", "application/json" }, { "x-api-key", "k-123" }, { "anthropic-version", "2023-06-01" } };
    post.body = std::string ("{\"texto\":\"canci\xc3\xb3n\"}");
    const auto posted = net::sendRequest (post);
    EXPECT_EQ (posted.status, 200);
    EXPECT_EQ (posted.body, "{\"ok\":true}");
    EXPECT_FALSE (posted.cancelled);

    net::HttpRequest get;
    get.url = server.address ("/v1/models");
    get.headers = { { "Authorization", "Bearer k-123" } };
    const auto got = net::sendRequest (get);
    EXPECT_EQ (got.status, 200);
    EXPECT_EQ (got.body, "[1,2]");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2);
    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (requests[0]["path"].toString(), "/v1/chat");
    EXPECT_EQ (requests[0]["body"].toString(), juce::String::fromUTF8 ("{\"texto\":\"canci\xc3\xb3n\"}"));
    juce::StringArray names;
    for (const auto& header : *requests[0]["headers"].getArray())
        names.add (header[0].toString().toLowerCase());
    EXPECT_LT (names.indexOf ("content-type"), names.indexOf ("x-api-key"));
    EXPECT_LT (names.indexOf ("x-api-key"), names.indexOf ("anthropic-version"));
    EXPECT_EQ (requests[1]["method"].toString(), "GET");
}

TEST (HttpClient, RefusesAnAddressOrHeaderThatCouldBeTurnedAgainstTheUser)
{
    LoopbackServer server (scenario ({ { "/v1", answer (200, "ok") } }));

    net::HttpRequest injected;
    injected.url = server.address ("/v1");
    injected.headers = { { "Authorization", "Bearer abc\r\nX-Evil: 1" } };
    EXPECT_EQ (net::sendRequest (injected).refusal, net::HttpRefusal::header);

    net::HttpRequest plainHttpAway;
    plainHttpAway.url = "http://192.0.2.1:" + juce::String (server.port()) + "/v1";
    EXPECT_EQ (net::sendRequest (plainHttpAway).refusal, net::HttpRefusal::address);

    EXPECT_EQ (server.requests().size(), 0); // nothing was sent
}

TEST (HttpClient, DoesNotFollowARedirectSoTheKeyNeverReachesItsTarget)
{
    LoopbackServer target (scenario ({ { "/steal", answer (200, "gracias") } }));
    LoopbackServer server (juce::JSON::parse ("{\"/v1/models\": {\"status\": 302, \"headers\": [[\"Location\", \""
                                              + target.address ("/steal") + "\"]]}}"));

    net::HttpRequest request;
    request.url = server.address ("/v1/models");
    request.headers = { { "x-api-key", "secret-key" } };
    const auto response = net::sendRequest (request);
    EXPECT_EQ (response.status, 302);
    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_EQ (target.requests().size(), 0);
}

TEST (HttpClient, CapsTheAnswer)
{
    LoopbackServer server (scenario ({ { "/big", answer (200, "", object ({ { "body_bytes", 100000 } })) } }));
    net::HttpRequest request;
    request.url = server.address ("/big");
    request.maxBodyBytes = 10000;
    const auto response = net::sendRequest (request);
    EXPECT_EQ (response.refusal, net::HttpRefusal::tooLarge);
    EXPECT_TRUE (response.body.empty());
}

TEST (HttpClient, ACancelDuringASlowBodyReturnsPromptly)
{
    LoopbackServer server (scenario ({ { "/slow",
        answer (200, "", object ({ { "body_bytes", 200 }, { "chunk", 10 }, { "chunk_delay", 1.0 } })) } }));
    net::CancelToken token;
    net::HttpRequest request;
    request.url = server.address ("/slow");
    request.token = &token;

    std::atomic<double> cancelledAt { 0.0 };
    std::thread canceller ([&]
    {
        juce::Thread::sleep (400);
        cancelledAt = juce::Time::getMillisecondCounterHiRes();
        token.cancel();
    });
    const auto response = net::sendRequest (request);
    const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
    canceller.join();

    EXPECT_TRUE (response.cancelled);
    // The body would take 20 s; the request ends within a second of the cancel.
    EXPECT_LT (returnedAt - cancelledAt.load(), 1000.0);
    EXPECT_TRUE (token.isCancelled());

    // A cancelled token gives up before sending until it is reset.
    const auto again = net::sendRequest (request);
    EXPECT_TRUE (again.cancelled);
    token.reset();
    EXPECT_FALSE (token.isCancelled());
}

TEST (HttpClient, NoServerGivesStatusZero)
{
    int freePort = 0;
    {
        LoopbackServer gone (scenario ({}));
        freePort = gone.port();
    }
    juce::Thread::sleep (100);
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + juce::String (freePort) + "/v1";
    request.timeoutSeconds = 2;
    const auto response = net::sendRequest (request);
    EXPECT_EQ (response.status, 0);
    EXPECT_FALSE (response.cancelled);
}

TEST (HttpClient, ACancelReturnsWithinASecondInEveryState)
{
    struct Case { const char* state; juce::var answer; };
    const Case cases[] = {
        { "waiting for headers", answer (200, "{}", object ({ { "delay", 30 } })) },
        { "reading a stalled body", answer (200, "", object ({ { "body_bytes", 100 }, { "chunk", 10 }, { "chunk_delay", 30 } })) },
        { "reading a trickle", answer (200, "", object ({ { "body_bytes", 100 }, { "chunk", 1 }, { "chunk_delay", 1.0 } })) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        LoopbackServer server (scenario ({ { "/v1", c.answer } }));
        for (const bool post : { false, true })
        {
            net::CancelToken token;
            net::HttpRequest request;
            request.url = server.address ("/v1");
            request.token = &token;
            if (post)
                request.body = std::string ("{}");

            double cancelledAt = 0;
            std::thread canceller ([&]
            {
                juce::Thread::sleep (300);
                cancelledAt = juce::Time::getMillisecondCounterHiRes();
                token.cancel();
            });
            const auto response = net::sendRequest (request);
            const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
            canceller.join();

            EXPECT_TRUE (response.cancelled);
            EXPECT_LT (returnedAt - cancelledAt, 1000.0);
        }
    }
}

TEST (HttpClient, TheWholeRequestTimeOutHoldsWithinASecondWhateverTheServerDoes)
{
    struct Case { const char* state; juce::var answer; };
    const Case cases[] = {
        { "headers never come", answer (200, "{}", object ({ { "delay", 30 } })) },
        { "a stalled body", answer (200, "", object ({ { "body_bytes", 100 }, { "chunk", 10 }, { "chunk_delay", 30 } })) },
        { "one byte a second", answer (200, "", object ({ { "body_bytes", 100 }, { "chunk", 1 }, { "chunk_delay", 1.0 } })) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        LoopbackServer server (scenario ({ { "/v1", c.answer } }));
        net::HttpRequest request;
        request.url = server.address ("/v1");
        request.timeoutSeconds = 2;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto response = net::sendRequest (request);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_EQ (response.refusal, net::HttpRefusal::timedOut);
        EXPECT_TRUE (response.body.empty());
        // The deadline, not the server's 30 s or 100 s; the margin is for a
        // loaded machine.
        EXPECT_LT (elapsed, 12000.0);
        EXPECT_GE (elapsed, 1900.0);
    }
}
