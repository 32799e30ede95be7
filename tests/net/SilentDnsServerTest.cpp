// A DNS server on this computer that takes every query and never answers, as
// the system's resolver meets it: each check runs in a program of its own,
// in a network of its own (only its loopback) whose resolver configuration
// names that server, so the real C library resolver and the real libcurl
// wait on it. A stop must answer within a second, and the program's exit
// must not wait for the resolver.

#include "net/HttpClient.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr const char* checkVariable = "QUILLMERE_SILENT_DNS_CHECK";

    /** The check's own part, in the program started for it: a UDP socket on
        port 53 of the loopback that nobody reads, a request to a name only
        that server could give, a stop after stopAfterMs, and the time from
        the stop to the request's return written to the output. Then exit. */
    [[noreturn]] void runCheck (int stopAfterMs)
    {
        const int silent = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (53);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (silent < 0 || ::bind (silent, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            std::printf ("no server\n");
            std::fflush (stdout);
            std::_Exit (3);
        }

        net::CancelToken token;
        std::atomic<double> stoppedAt { 0.0 };
        std::thread stopper ([&]
        {
            juce::Thread::sleep (stopAfterMs);
            stoppedAt = juce::Time::getMillisecondCounterHiRes();
            token.cancel();
        });
        net::HttpRequest request;
        request.url = "https://api.silencio.example/v1/messages";
        request.body = std::string ("{}");
        request.token = &token;
        net::sendRequest (request);
        const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
        stopper.join();
        std::printf ("stop %.1f\n", returnedAt - stoppedAt.load());
        std::fflush (stdout);
        std::exit (0);
    }

    struct Run
    {
        bool started = false;
        double stopMs = 0;       ///< from the stop to the request's return
        double exitMs = 0;       ///< from the report of the stop to the program's end
        bool ended = false;      ///< within 10 s of the report
        int status = 0;
        std::string said;
    };

    /** Runs this test program again for one check, in a mount and network
        namespace of its own whose /etc/resolv.conf names 127.0.0.1 with the
        given options. */
    Run runIsolated (const char* testName, const char* check, const juce::String& resolverOptions)
    {
        Run run;
        const auto folder = testing_support::freshFolder ("silent-dns");
        const auto configuration = folder.getChildFile ("resolv.conf");
        configuration.replaceWithText ("nameserver 127.0.0.1\noptions " + resolverOptions + "\n");
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        const auto script = "ip link set lo up && mount --bind '" + configuration.getFullPathName() + "' /etc/resolv.conf && exec '"
                          + self + "' --gtest_filter=" + testName;

        int fromChild[2];
        if (::pipe (fromChild) != 0)
            return run;
        const auto child = ::fork();
        if (child < 0)
            return run;
        if (child == 0)
        {
            ::dup2 (fromChild[1], 1);
            ::close (fromChild[0]);
            ::setenv (checkVariable, check, 1);
            ::execlp ("unshare", "unshare", "--mount", "--net", "--propagation", "private", "/bin/sh", "-c",
                     script.toRawUTF8(), (char*) nullptr);
            ::_exit (127);
        }
        ::close (fromChild[1]);
        run.started = true;
        char c = 0;
        while (run.said.find ("stop ") == std::string::npos || run.said.back() != '\n')
        {
            if (::read (fromChild[0], &c, 1) != 1)
                break;
            run.said += c;
        }
        // The read end stays open until the program has ended, so that a
        // last line of its output cannot end it by a broken pipe.
        const auto reportedAt = juce::Time::getMillisecondCounterHiRes();
        if (const auto at = run.said.find ("stop "); at != std::string::npos)
            run.stopMs = std::atof (run.said.c_str() + at + 5);
        else
            run.stopMs = 1e9;

        while (! (run.ended = ::waitpid (child, &run.status, WNOHANG) == child) && juce::Time::getMillisecondCounterHiRes() - reportedAt < 10000.0)
            juce::Thread::sleep (10);
        run.exitMs = juce::Time::getMillisecondCounterHiRes() - reportedAt;
        if (! run.ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &run.status, 0);
        }
        ::close (fromChild[0]);
        return run;
    }

    bool namespacesAvailable()
    {
        return std::system ("unshare --mount --net --propagation private /bin/sh -c "
                            "'ip link set lo up && mount --bind /etc/resolv.conf /etc/resolv.conf' >/dev/null 2>&1") == 0;
    }
}

TEST (SilentDnsServer, AStopAfterTheSystemResolverGaveUpAnswersAtOnce)
{
    if (const char* check = std::getenv (checkVariable); check != nullptr)
        runCheck (3500);
    if (! namespacesAvailable())
        GTEST_SKIP() << "no mount and network namespaces of a check's own here (unshare, ip and mount as root)";

    // The resolver gives up after 3 s; the stop comes half a second later,
    // when a name handed on to libcurl would keep its resolver busy 3 s more.
    const auto run = runIsolated ("SilentDnsServer.AStopAfterTheSystemResolverGaveUpAnswersAtOnce", "late", "timeout:3 attempts:1");
    ASSERT_TRUE (run.started);
    EXPECT_LT (run.stopMs, 1000.0) << run.said;
    EXPECT_TRUE (run.ended && WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0) << run.said;
    RecordProperty ("stop_ms", juce::String (run.stopMs, 1).toStdString());
}

TEST (SilentDnsServer, TheProgramEndsAtOnceWhileTheResolverStillWaits)
{
    if (const char* check = std::getenv (checkVariable); check != nullptr)
        runCheck (500);
    if (! namespacesAvailable())
        GTEST_SKIP() << "no mount and network namespaces of a check's own here (unshare, ip and mount as root)";

    // Stopped half a second into a lookup the resolver would wait 30 s for,
    // then the program exits.
    const auto run = runIsolated ("SilentDnsServer.TheProgramEndsAtOnceWhileTheResolverStillWaits", "exit", "timeout:30 attempts:1");
    ASSERT_TRUE (run.started);
    EXPECT_LT (run.stopMs, 1000.0) << run.said;
    EXPECT_TRUE (run.ended) << "still running 10 s after its request was stopped";
    EXPECT_TRUE (run.ended && WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0) << run.said;
    RecordProperty ("exit_ms", juce::String (run.exitMs, 1).toStdString());
}
