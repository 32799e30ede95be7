// Where a request really goes: never through a proxy in plain http, never to
// an address spelt so that libcurl reads it otherwise than the rule did, never
// on past a certificate that fails, and never stuck behind a name lookup.

#include "net/HostResolver.h"
#include "net/HttpClient.h"
#include "tests/TestEnvironment.h"
#include "tests/net/DeadResolver.h"
#include "tests/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using testing_support::LoopbackServer;

namespace
{
    juce::var scenario (const char* path, int status, const juce::String& body)
    {
        auto* answer = new juce::DynamicObject();
        answer->setProperty ("status", status);
        answer->setProperty ("body", body);
        auto* paths = new juce::DynamicObject();
        paths->setProperty (path, juce::var (answer));
        return juce::var (paths);
    }

    /** Names the stand-in knows: each to the given numeric addresses. */
    struct FixedResolver
    {
        using Names = std::map<std::string, std::vector<std::string>>;
        explicit FixedResolver (Names names)
        {
            net::setHostLookupForTesting ([names] (const std::string& host)
            {
                const auto found = names.find (host);
                return found != names.end() ? found->second : std::vector<std::string>();
            });
        }
        ~FixedResolver() { net::setHostLookupForTesting ({}); }
    };
}

TEST (HttpClientRoute, PlainHttpNeverGoesThroughTheEnvironmentsProxy)
{
    LoopbackServer server (scenario ("/v1/chat/completions", 200, "{\"ok\":true}"));
    LoopbackServer proxy (scenario ("/", 200, "proxy"));
    ASSERT_GT (server.port(), 0);
    ASSERT_GT (proxy.port(), 0);
    const std::string proxyAddress = proxy.address().toStdString();

    for (const char* variable : { "http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy" })
    {
        SCOPED_TRACE (variable);
        const testing_support::ScopedEnvironment environment ({ { variable, proxyAddress }, { "no_proxy", std::nullopt },
                                                                { "NO_PROXY", std::nullopt } });
        net::HttpRequest request;
        request.url = server.address ("/v1/chat/completions");
        request.headers = { { "Authorization", "Bearer sk-secreta" } };
        request.body = std::string ("{\"texto\":\"el capitulo\"}");
        const auto response = net::sendRequest (request);
        EXPECT_EQ (response.status, 200);
        EXPECT_EQ (response.body, "{\"ok\":true}");
    }
    EXPECT_EQ (server.requests().size(), 4) << "the server got every request";
    EXPECT_EQ (proxy.requests().size(), 0) << "the proxy got nothing: no key, no chapter";

    // https may take the proxy, through a tunnel only: the proxy sees where
    // the tunnel goes, never the key or the chapter.
    const FixedResolver unknownHere (FixedResolver::Names {});
    const testing_support::ScopedEnvironment environment ({ { "https_proxy", proxyAddress }, { "HTTPS_PROXY", proxyAddress },
                                                            { "no_proxy", std::nullopt }, { "NO_PROXY", std::nullopt } });
    net::HttpRequest tunnelled;
    tunnelled.url = "https://api.servicio.example:443/v1/chat/completions";
    tunnelled.headers = { { "Authorization", "Bearer sk-secreta" } };
    tunnelled.body = std::string ("{\"texto\":\"el capitulo\"}");
    tunnelled.timeoutSeconds = 10;
    const auto response = net::sendRequest (tunnelled);
    EXPECT_NE (response.status, 200);
    const auto seen = proxy.requests();
    ASSERT_EQ (seen.size(), 1);
    EXPECT_EQ (seen[0]["method"].toString(), "CONNECT");
    EXPECT_EQ (seen[0]["path"].toString(), "api.servicio.example:443");
    EXPECT_FALSE (juce::JSON::toString (seen[0]).contains ("sk-secreta"));
    EXPECT_FALSE (juce::JSON::toString (seen[0]).contains ("capitulo"));
}

TEST (HttpClientRoute, OnlyTheCanonicalFormOfAnIpv4AddressIsAccepted)
{
    // The C library and libcurl read a leading 0 as octal and 0x as hex, and
    // take fewer than four parts or one big number: 010.0.0.1 is 8.0.0.1.
    LoopbackServer server (scenario ("/v1/models", 200, "{\"data\":[]}"));
    const auto port = ":" + juce::String (server.port());
    struct Case { juce::String url; bool privateAllowed; };
    const Case refused[] = {
        { "http://010.0.0.1:1234/v1", true },
        { "http://172.017.0.1/", true },
        { "http://192.168.001.20/v1", true },
        { "http://0x7f.0.0.1" + port + "/v1/models", false },
        { "http://0177.0.0.1" + port + "/v1/models", false },
        { "http://127.1" + port + "/v1/models", false },
        { "http://127.0.1" + port + "/v1/models", false },
        { "http://2130706433" + port + "/v1/models", false },
        { "http://0x7f000001" + port + "/v1/models", false },
        { "http://127.0.0.01" + port + "/v1/models", false },
        { "https://010.0.0.1/v1", false },
        { "https://0x7f.1/v1", false },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (net::addressProblem (c.url, c.privateAllowed),
                   juce::String::fromUTF8 ("La dirección IP no está escrita en su forma habitual: cuatro números del 0 al 255 "
                                           "separados por puntos, sin ceros delante (por ejemplo 192.168.1.20)."));
        net::HttpRequest request;
        request.url = c.url;
        request.privateHttpAllowed = c.privateAllowed;
        request.timeoutSeconds = 5;
        EXPECT_EQ (net::sendRequest (request).refusal, net::HttpRefusal::address);
    }
    EXPECT_EQ (server.requests().size(), 0) << "every spelling of 127.0.0.1 above was refused before connecting";

    for (const char* url : { "http://127.0.0.1:1234/v1", "http://10.0.0.1:1234/v1", "http://172.16.0.1/", "http://192.168.1.20:1234/v1",
                             "https://8.8.8.8/v1", "https://api.example.com/v1" })
        EXPECT_EQ (net::addressProblem (url, true), "") << url;

    // A name for LM Studio's computer: the text says an IP address of the
    // local network is what works.
    EXPECT_EQ (net::addressProblem ("http://estudio.local:1234/v1", true),
               juce::String::fromUTF8 ("Solo se admite https, o http a este equipo o a la dirección IP de un equipo de tu red local "
                                       "(por ejemplo http://192.168.1.20:1234/v1), no a su nombre."));
    EXPECT_EQ (net::addressProblem ("http://estudio.local:1234/v1", false), juce::String::fromUTF8 ("Solo se admite https, o http a este equipo."));
    const testing_support::ScopedLanguage english (1);
    EXPECT_EQ (net::addressProblem ("http://010.0.0.1:1234/v1", true),
               "The IP address is not written in its usual form: four numbers from 0 to 255 separated by dots, without leading zeros "
               "(for example 192.168.1.20).");
}

TEST (HttpClientRoute, ANameGoesToTheAddressItsLookupGave)
{
    LoopbackServer server (scenario ("/v1/models", 200, "{\"data\":[]}"));
    net::HttpRequest local;
    local.url = "http://localhost:" + juce::String (server.port()) + "/v1/models";
    EXPECT_EQ (net::sendRequest (local).status, 200);
    EXPECT_EQ (server.requests().size(), 1);

    // https to a name that resolves here: the lookup's address is the one used.
    const FixedResolver names (FixedResolver::Names { { "servicio.example", { "127.0.0.1" } } });
    LoopbackServer tls (scenario ("/v1/models", 200, "{\"data\":[]}"), true);
    ASSERT_GT (tls.port(), 0);
    net::HttpRequest named;
    named.url = "https://servicio.example:" + juce::String (tls.port()) + "/v1/models";
    named.headers = { { "Authorization", "Bearer sk-secreta" } };
    const auto response = net::sendRequest (named);
    EXPECT_TRUE (response.certificateFailed) << "reached the server, which holds no certificate for that name";
    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (tls.requests().size(), 0) << "nothing was sent past the failed certificate";
}

TEST (HttpClientRoute, AStopDuringANameLookupThatNeverEndsReturnsAtOnce)
{
    const testing_support::DeadResolver dns;
    struct Case { const char* how; bool post; bool byToken; };
    const Case cases[] = { { "GET, token", false, true }, { "POST, token", true, true }, { "POST, shouldExit", true, false } };
    double slowest = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        net::CancelToken token;
        std::atomic<bool> exit { false };
        net::HttpRequest request;
        request.url = "https://api.nunca-responde.example/v1/messages";
        request.headers = { { "x-api-key", "sk-secreta" } };
        if (c.post)
            request.body = std::string ("{}");
        if (c.byToken)
            request.token = &token;
        else
            request.shouldExit = [&exit] { return exit.load(); };

        const int askedBefore = dns.asked();
        double stoppedAt = 0;
        std::thread stopper ([&]
        {
            while (dns.asked() == askedBefore)
                juce::Thread::sleep (5);
            juce::Thread::sleep (200);
            stoppedAt = juce::Time::getMillisecondCounterHiRes();
            if (c.byToken)
                token.cancel();
            else
                exit.store (true);
        });
        const auto response = net::sendRequest (request);
        const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
        stopper.join();

        EXPECT_TRUE (response.cancelled);
        EXPECT_LT (returnedAt - stoppedAt, 1000.0);
        slowest = std::max (slowest, returnedAt - stoppedAt);
    }
    RecordProperty ("slowest_stop_ms", juce::String (slowest, 1).toStdString());

    // Without a stop, the connection limit ends the wait, as for a server
    // that never answers.
    net::HttpRequest request;
    request.url = "https://api.nunca-responde.example/v1/models";
    request.timeoutSeconds = 2;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto response = net::sendRequest (request);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (response.refusal, net::HttpRefusal::timedOut);
    EXPECT_FALSE (response.cancelled);
    EXPECT_GE (elapsed, 1900.0);
    EXPECT_LT (elapsed, 3000.0);
}
