// Where a request really goes: never through a proxy in plain http, never to
// an address spelt so that libcurl reads it otherwise than the rule did, never
// on past a certificate that fails, and never stuck behind a name lookup.

#include "net/EnvironmentProxy.h"
#include "net/HostResolver.h"
#include "net/HttpClient.h"
#include "tests/TestEnvironment.h"
#include "tests/net/DeadResolver.h"
#include "tests/net/LoopbackServer.h"
#include "tests/net/SilentSystemResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::LoopbackServer;

namespace
{
    // Builds the route table handed to a LoopbackServer: one path mapped to an object holding a
    // status and a body. Both raw DynamicObjects end up owned by the reference-counted vars that
    // wrap them.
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
        // The map is copied into the lookup hook, which outlives the constructor's argument. A
        // name not in it gets an empty list, as for a name with no address.
        explicit FixedResolver (Names names)
        {
            net::setHostLookupForTesting ([names] (const std::string& host)
            {
                const auto found = names.find (host);
                return found != names.end() ? found->second : std::vector<std::string>();
            });
        }
        // Takes the hook out when the scope ends, so it cannot answer lookups for a later test.
        ~FixedResolver() { net::setHostLookupForTesting ({}); }
    };

    /** Names the stand-in knows, each with how its lookup ends: its
        addresses at once, nothing after a while (the system resolver giving
        up on a server that never answered), or no answer at all until the
        scope ends. Other names: no such name. */
    class ScriptedResolver
    {
    public:
        struct Answer
        {
            // Used only when neither never nor giveUpAfterMs is set; the lookup then returns these
            // at once.
            std::vector<std::string> addresses;
            int giveUpAfterMs = 0;   ///< > 0: nothing, after this long
            bool never = false;      ///< no answer while the scope lasts
        };
        using Names = std::map<std::string, Answer>;

        // The hook holds its own copy of held, so a lookup still waiting in hold keeps the shared
        // state alive after this object is gone.
        explicit ScriptedResolver (Names names)
        {
            net::setHostLookupForTesting ([names, held = held] (const std::string& host)
            {
                const auto found = names.find (host);
                // An unscripted name is answered with no address and is not counted in asked.
                if (found == names.end())
                    return std::vector<std::string>();
                ++held->asked;
                const auto& answer = found->second;
                // A lookup that waits returns nothing either way, whether its time ran out or the
                // scope ended.
                if (answer.never || answer.giveUpAfterMs > 0)
                {
                    // never becomes a hold of 0, which waits only for the release at the scope's
                    // end.
                    held->hold (answer.never ? 0 : answer.giveUpAfterMs);
                    return std::vector<std::string>();
                }
                return answer.addresses;
            });
        }

        // Unhooks first, then releases. A lookup already held wakes and returns nothing, and any
        // lookup that reaches hold after the release returns at once.
        ~ScriptedResolver()
        {
            net::setHostLookupForTesting ({});
            held->release();
        }

        /** How many lookups of a scripted name it has been asked for. [any thread] */
        int asked() const { return held->asked.load(); }

    private:
        std::shared_ptr<testing_support::HeldLookups> held = std::make_shared<testing_support::HeldLookups>();
    };

    /** Sends the request, stops it through its token once the stand-in
        resolver has been asked and then waitMs more have passed, and gives
        how long after the stop the request returned (less than zero when it
        had ended before). */
    double msFromStopToReturn (net::HttpRequest request, const ScriptedResolver& names, int waitMs)
    {
        // The stopper reaches token by reference; the join below keeps token alive for its cancel.
        net::CancelToken token;
        request.token = &token;
        std::atomic<double> stoppedAt { 0.0 };
        // Waits until a scripted name has been asked for, so waitMs is counted from inside the
        // lookup, not from the call.
        std::thread stopper ([&]
        {
            while (names.asked() == 0)
                juce::Thread::sleep (5);
            juce::Thread::sleep (waitMs);
            stoppedAt = juce::Time::getMillisecondCounterHiRes();
            token.cancel();
        });
        // Runs on this thread while the stopper acts from its own.
        net::sendRequest (request);
        // Stamped before the join. A request that ended before the stop gets a stamp earlier than
        // stoppedAt, hence the negative result.
        const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
        stopper.join();
        // Read after the join, so the stopper's stamp is set. For example, a stop at 5000 ms and a
        // return at 5040 ms give 40.
        return returnedAt - stoppedAt.load();
    }
}

TEST (HttpClientRoute, PlainHttpNeverGoesThroughTheEnvironmentsProxy)
{
    // Two loopback servers: one plays the service, the other the proxy named in the environment.
    LoopbackServer server (scenario ("/v1/chat/completions", 200, "{\"ok\":true}"));
    LoopbackServer proxy (scenario ("/", 200, "proxy"));
    ASSERT_GT (server.port(), 0);
    ASSERT_GT (proxy.port(), 0);
    const std::string proxyAddress = proxy.address().toStdString();

    // Each variable is set alone with both spellings of no_proxy unset, so no exemption can hide a
    // proxy being used.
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
    // One request per variable gives four in all on the server.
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
    // The tunnel leads to no real service, so the answer is anything but 200; only what the proxy
    // saw matters.
    const auto response = net::sendRequest (tunnelled);
    EXPECT_NE (response.status, 200);
    const auto seen = proxy.requests();
    ASSERT_EQ (seen.size(), 1);
    // The one request seen is the tunnel's CONNECT to host:port. Its recorded text must hold
    // neither the bearer key nor the body.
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
    // Only the loopback spellings carry the server's port. If one were misread and connected, the
    // server count below would show it.
    const auto port = ":" + juce::String (server.port());
    struct Case { juce::String url; bool privateAllowed; };
    // privateAllowed is true for the private-network spellings, so their refusal comes from the
    // spelling, not from the address being private.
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
        // Both the check and sendRequest must refuse; sendRequest reports the address refusal
        // before connecting.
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

    // The canonical forms pass with private http allowed, as do https to a public address and
    // https to a name.
    for (const char* url : { "http://127.0.0.1:1234/v1", "http://10.0.0.1:1234/v1", "http://172.16.0.1/", "http://192.168.1.20:1234/v1",
                             "https://8.8.8.8/v1", "https://api.example.com/v1" })
        EXPECT_EQ (net::addressProblem (url, true), "") << url;

    // A name for LM Studio's computer: the text says an IP address of the
    // local network is what works.
    EXPECT_EQ (net::addressProblem ("http://estudio.local:1234/v1", true),
               juce::String::fromUTF8 ("Solo se admite https, o http a este equipo o a la dirección IP de un equipo de tu red local "
                                       "(por ejemplo http://192.168.1.20:1234/v1), no a su nombre."));
    // Without private http allowed, the text leaves out the local-network hint.
    EXPECT_EQ (net::addressProblem ("http://estudio.local:1234/v1", false), juce::String::fromUTF8 ("Solo se admite https, o http a este equipo."));
    // From here to the end of the test, the texts come in the language set by this scoped guard.
    const testing_support::ScopedLanguage english (1);
    EXPECT_EQ (net::addressProblem ("http://010.0.0.1:1234/v1", true),
               "The IP address is not written in its usual form: four numbers from 0 to 255 separated by dots, without leading zeros "
               "(for example 192.168.1.20).");
}

TEST (HttpClientRoute, ANameGoesToTheAddressItsLookupGave)
{
    LoopbackServer server (scenario ("/v1/models", 200, "{\"data\":[]}"));
    // localhost reaches the loopback server with no resolver hook installed.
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
    // Every lookup in this test is held until the test ends. asked counts them across all three
    // cases.
    const testing_support::DeadResolver dns;
    struct Case { const char* how; bool post; bool byToken; };
    // Two ways to stop: cancelling the token, or shouldExit turning true. GET and POST are both
    // tried with the token.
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

        // Taken per case because asked still counts the earlier cases' held lookups.
        const int askedBefore = dns.asked();
        double stoppedAt = 0;
        std::thread stopper ([&]
        {
            // The 200 ms wait starts once this case's lookup is asked, so the stop lands while the
            // lookup is held.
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
        // The stop must end the call within a second, although the lookup never returns while dns
        // lives.
        EXPECT_LT (returnedAt - stoppedAt, 1000.0);
        slowest = std::max (slowest, returnedAt - stoppedAt);
    }
    // The slowest of the three stops is kept as a test property.
    RecordProperty ("slowest_stop_ms", juce::String (slowest, 1).toStdString());

    // Without a stop, the connection limit ends the wait, as for a server
    // that never answers.
    net::HttpRequest request;
    request.url = "https://api.nunca-responde.example/v1/models";
    // With no stop, the two-second limit ends a call whose lookup never answers. Elapsed time must
    // fall between 1900 and 3000 ms, and the outcome is a time-out, not a cancel.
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

TEST (HttpClientRoute, AStopLongAfterTheLookupBeganReturnsAtOnceAndNoNameIsLeftToLibcurl)
{
    // A DNS server that never answers: the system resolver gives up after its
    // time-out (here 1.5 s for the program's own lookup), and libcurl's
    // resolver, were a name handed to it, would wait as long again.
    const testing_support::SilentSystemResolver system (".nunca-responde.example", 8000);
    // With the https and all-proxy variables unset, the first case goes straight, and the only
    // lookup is the service's own.
    const testing_support::ScopedEnvironment noProxy ({ { "https_proxy", std::nullopt }, { "HTTPS_PROXY", std::nullopt },
                                                        { "all_proxy", std::nullopt }, { "ALL_PROXY", std::nullopt } });
    {
        SCOPED_TRACE ("stopped after the program's own lookup gave up");
        // The lookup returns nothing after 1.5 s. The stop comes 2 s after the lookup began, 0.5 s
        // after it gave up, and the call must still return within a second.
        const ScriptedResolver names ({ { "api.nunca-responde.example", { {}, 1500, false } } });
        net::HttpRequest request;
        request.url = "https://api.nunca-responde.example/v1/messages";
        request.body = std::string ("{}");
        EXPECT_LT (msFromStopToReturn (request, names, 2000), 1000.0);
    }
    {
        // The service's name is known; the proxy's is the one that never
        // comes: its lookup is as much the program's own as the service's.
        SCOPED_TRACE ("stopped while the proxy's name was looked up");
        // The proxy's lookup is held until names ends, and the stop comes one second after it was
        // asked.
        const ScriptedResolver names ({ { "api.servicio.example", { { "127.0.0.1" } } },
                                        { "proxy.nunca-responde.example", { {}, 0, true } } });
        const testing_support::ScopedEnvironment proxy ({ { "https_proxy", "http://proxy.nunca-responde.example:3128" },
                                                          { "no_proxy", std::nullopt }, { "NO_PROXY", std::nullopt } });
        net::HttpRequest request;
        request.url = "https://api.servicio.example/v1/models";
        EXPECT_LT (msFromStopToReturn (request, names, 1000), 1000.0);
    }
    // Checked after both cases: neither may have handed a name to libcurl's own resolver.
    EXPECT_EQ (system.asked(), 0) << "libcurl's resolver, which a stop would wait for, looked a name up";
}

TEST (HttpClientRoute, TheEnvironmentsNoProxyListSendsARequestStraightToTheService)
{
    LoopbackServer proxy (scenario ("/", 200, "proxy"));
    LoopbackServer tls (scenario ("/v1/models", 200, "{\"data\":[]}"), true);
    ASSERT_GT (proxy.port(), 0);
    ASSERT_GT (tls.port(), 0);
    const FixedResolver names (FixedResolver::Names { { "api.servicio.example", { "127.0.0.1" } } });

    struct Case { const char* noProxy; bool straight; };
    // Matching ignores case and a leading dot. A suffix counts only at a dot, so "vicio.example"
    // misses, and a star alone exempts everything.
    const Case cases[] = { { "servicio.example", true }, { "otro.example, .servicio.example", true }, { "*", true },
                           { "API.SERVICIO.EXAMPLE", true }, { "vicio.example", false }, { "otro.example", false } };
    // Running count of cases sent through the proxy. The proxy's request list grows across cases,
    // so it is compared with this total.
    size_t throughProxy = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.noProxy);
        // NO_PROXY is unset, so only the lowercase list is in play.
        const testing_support::ScopedEnvironment environment ({ { "https_proxy", proxy.address().toStdString() },
                                                                { "no_proxy", std::string (c.noProxy) }, { "NO_PROXY", std::nullopt } });
        net::HttpRequest request;
        request.url = "https://api.servicio.example:" + juce::String (tls.port()) + "/v1/models";
        request.timeoutSeconds = 10;
        const auto response = net::sendRequest (request);
        if (! c.straight)
            ++throughProxy;
        EXPECT_EQ (response.certificateFailed, c.straight) << "the service's own (untrusted) certificate was met";
        EXPECT_EQ (proxy.requests().size(), throughProxy);
    }
}

TEST (HttpClientRoute, TheNoProxyListMatchesAsLibcurlReadsIt)
{
    struct Case { const char* list; const char* host; bool named; };
    // Lists split on commas or spaces. Names match whole labels from the right, and a trailing dot
    // on both sides still matches. Addresses match exactly or by prefix length, IPv6 ones against
    // the bracketed host.
    const Case cases[] = {
        { "*", "api.servicio.example", true },
        { "*, otro.example", "api.servicio.example", false },    // "*" counts only alone
        { "servicio.example", "api.servicio.example", true },
        { ".servicio.example", "api.servicio.example", true },
        { "servicio.example.", "api.servicio.example.", true },
        { "vicio.example", "api.servicio.example", false },       // a domain ends at a dot
        { "otro.example servicio.example", "api.servicio.example", true },
        { "", "api.servicio.example", false },
        { "10.0.0.0/8", "10.1.2.3", true },
        { "10.0.0.0/8", "11.1.2.3", false },
        { "192.168.1.20", "192.168.1.20", true },
        { "192.168.1.20", "192.168.1.21", false },
        { "fd00::/8", "[fd12::1]", true },
        { "::1", "[::1]", true },
        { "fd00::/8", "[fe80::1]", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (net::noProxyListNames (c.list, c.host), c.named) << "[" << c.list << "] " << c.host;
}

TEST (HttpClientRoute, OnlyAProxyThatTakesAnAddressHasTheServicesNameLookedUpHere)
{
    // No proxy listens at the port: each request ends at the connection,
    // after the lookups it needed.
    const testing_support::SilentSystemResolver system (".servicio.example", 8000);
    struct Case { const char* proxy; int lookups; };
    // socks5 and socks4 take an address, so the service's name is looked up here once. socks5h and
    // http take the name, so there is no lookup, and a proxy written with no scheme behaves
    // likewise.
    const Case cases[] = { { "socks5://127.0.0.1:9", 1 }, { "socks4://127.0.0.1:9", 1 }, { "socks5h://127.0.0.1:9", 0 },
                           { "http://127.0.0.1:9", 0 }, { "127.0.0.1:9", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proxy);
        // A fresh resolver per case, so asked starts at zero each time.
        const ScriptedResolver names ({ { "api.servicio.example", { { "127.0.0.1" } } } });
        const testing_support::ScopedEnvironment environment ({ { "https_proxy", std::string (c.proxy) },
                                                                { "no_proxy", std::nullopt }, { "NO_PROXY", std::nullopt } });
        net::HttpRequest request;
        request.url = "https://api.servicio.example/v1/models";
        request.timeoutSeconds = 10;
        const auto response = net::sendRequest (request);
        EXPECT_EQ (response.status, 0);
        EXPECT_EQ (names.asked(), c.lookups);
    }
    // A proxy libcurl could not use is no connection, and no name goes to libcurl.
    const testing_support::ScopedEnvironment unusable ({ { "https_proxy", std::string ("gopher://proxy.servicio.example:70") } });
    net::HttpRequest request;
    request.url = "https://api.servicio.example/v1/models";
    EXPECT_EQ (net::sendRequest (request).status, 0);
    // The service's name must not have reached the system resolver in this case or any case above.
    EXPECT_EQ (system.asked(), 0);
}

TEST (HttpClientRoute, ALookupThatNeverAnswersDoesNotHoldTheProgramsExit)
{
    // The check runs in a program of its own, which must end at once after
    // its request was stopped, with the lookup still unanswered.
    if (std::getenv ("QUILLMERE_EXIT_CHECK") != nullptr)
    {
        // Child branch: the request runs on its own thread while its lookup hangs; once the lookup
        // is asked, the token is cancelled and the thread joined.
        const testing_support::DeadResolver dns;
        net::CancelToken token;
        std::thread requester ([&token]
        {
            net::HttpRequest request;
            request.url = "https://api.nunca-responde.example/v1/models";
            request.token = &token;
            net::sendRequest (request);
        });
        while (dns.asked() == 0)
            juce::Thread::sleep (5);
        token.cancel();
        requester.join();
        // The line tells the parent the stop returned; the flush puts it in the pipe before the
        // exit.
        std::printf ("stopped\n");
        std::fflush (stdout);
        // std::exit runs the program's normal teardown, which is the part that must not wait on
        // the still-held lookup.
        std::exit (0);
    }

    int fromChild[2];
    ASSERT_EQ (::pipe (fromChild), 0);
    // The test program runs itself again, filtered to this one test, with the variable set so it
    // takes the branch above.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    // In the child, stdout goes to the pipe before exec; exit code 127 means the exec failed.
    if (child == 0)
    {
        ::dup2 (fromChild[1], 1);
        ::close (fromChild[0]);
        ::setenv ("QUILLMERE_EXIT_CHECK", "1", 1);
        ::execl (self.toRawUTF8(), self.toRawUTF8(), "--gtest_filter=HttpClientRoute.ALookupThatNeverAnswersDoesNotHoldTheProgramsExit",
                 (char*) nullptr);
        ::_exit (127);
    }
    ::close (fromChild[1]);
    std::string said;
    char c = 0;
    // Reads a byte at a time and stops at "stopped", so the exit clock starts as soon as the stop
    // is reported. End of file also ends the loop.
    while (said.find ("stopped") == std::string::npos && ::read (fromChild[0], &c, 1) == 1)
        said += c;
    const auto stoppedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_NE (said.find ("stopped"), std::string::npos) << said;

    int status = 0;
    bool ended = false;
    // Polls every 10 ms without blocking and gives up after 10 s.
    while (! (ended = ::waitpid (child, &status, WNOHANG) == child) && juce::Time::getMillisecondCounterHiRes() - stoppedAt < 10000.0)
        juce::Thread::sleep (10);
    const auto exitMs = juce::Time::getMillisecondCounterHiRes() - stoppedAt;
    // A child still running is killed and reaped, so no process outlives the test.
    if (! ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    ::close (fromChild[0]); // open until the end: a last line of output must not break its pipe
    EXPECT_TRUE (ended) << "still running 10 s after its request was stopped";
    EXPECT_TRUE (ended && WIFEXITED (status) && WEXITSTATUS (status) == 0);
    // The time from the report to the exit is kept as a test property.
    RecordProperty ("exit_ms", juce::String (exitMs, 1).toStdString());
}

TEST (HttpClientRoute, TheSystemsResolverAnswersANameThisComputerKnows)
{
    // A name of /etc/hosts other than localhost (which needs no lookup): the
    // C library's resolver threads answer it.
    std::string name, address;
    juce::StringArray lines;
    lines.addLines (juce::File ("/etc/hosts").loadFileAsString());
    for (const auto& line : lines)
    {
        // Text after '#' is dropped, and fields split on spaces or tabs.
        const auto fields = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("#", false, false), " \t", {});
        // Lines with fewer than two fields, or with an IPv6 address first, are skipped.
        if (fields.size() < 2 || fields[0].containsChar (':'))
            continue;
        // The first alias that is neither localhost nor a name beginning "localhost." is taken,
        // together with that line's address.
        for (int i = 1; i < fields.size() && name.empty(); ++i)
            if (! fields[i].equalsIgnoreCase ("localhost") && ! fields[i].startsWithIgnoreCase ("localhost."))
            {
                name = fields[i].toStdString();
                address = fields[0].toStdString();
            }
        if (! name.empty())
            break;
    }
    if (name.empty())
        GTEST_SKIP() << "/etc/hosts names nothing but localhost";

    // No resolver hook is installed, so this goes to the system resolver, with a 30-second
    // deadline.
    const auto resolved = net::resolveHost (name, {}, std::chrono::steady_clock::now() + std::chrono::seconds (30));
    ASSERT_EQ (resolved.outcome, net::ResolvedHost::Outcome::found) << name;
    // The address listed in the file must be among those given back.
    EXPECT_NE (std::find (resolved.addresses.begin(), resolved.addresses.end(), address), resolved.addresses.end()) << name;

    // The .invalid domain is reserved and never resolves, so any outcome but found is right.
    const auto unknown = net::resolveHost ("nombre-que-no-existe.invalid", {}, std::chrono::steady_clock::now() + std::chrono::seconds (30));
    EXPECT_NE (unknown.outcome, net::ResolvedHost::Outcome::found);
}
