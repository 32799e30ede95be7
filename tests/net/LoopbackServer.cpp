/*
 * Starts a Python HTTP or HTTPS server as a child process for the life of the object and reports
 * what it received. The constructor writes the scenario and a log path into a fresh folder, forks
 * python3 on the script and reads the listening port from the child's first output line. address()
 * builds URLs from that port, and requests() reads back the log the script writes. The destructor
 * closes the child's stdin and then signals it, so it must run before the folder's log is no
 * longer needed.
 */
#include "tests/net/LoopbackServer.h"

#include "tests/TestEnvironment.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{

LoopbackServer::LoopbackServer (const juce::var& scenario, bool tls) : https (tls)
{
    folder = freshFolder ("loopback");
    const auto scenarioFile = folder.getChildFile ("scenario.json");
    scenarioFile.replaceWithText (juce::JSON::toString (scenario));
    log = folder.getChildFile ("requests.jsonl");

    const auto certificate = folder.getChildFile ("certificate.pem");
    const auto key = folder.getChildFile ("key.pem");
    if (tls)
    {
        juce::ChildProcess openssl;
        if (! openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                                 "-nodes", "-keyout", key.getFullPathName(), "-out", certificate.getFullPathName(),
                                                 "-subj", "/CN=127.0.0.1", "-days", "2" })
            || ! openssl.waitForProcessToFinish (30000) || ! certificate.existsAsFile())
            return;
    }

    int toChild[2], fromChild[2];
    if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
        return;

    const auto script = juce::File (QUILLMERE_TEST_DATA).getSiblingFile ("net").getChildFile ("loopback_server.py");
    child = ::fork();
    // In the child, the pipes become stdin and stdout; execl only returns on failure, and then
    // _exit(127) ends the child without exit handlers.
    if (child == 0)
    {
        ::dup2 (toChild[0], 0);
        ::dup2 (fromChild[1], 1);
        ::close (toChild[1]);
        ::close (fromChild[0]);
        if (tls)
            ::execl ("/usr/bin/python3", "python3", script.getFullPathName().toRawUTF8(),
                     scenarioFile.getFullPathName().toRawUTF8(), log.getFullPathName().toRawUTF8(),
                     certificate.getFullPathName().toRawUTF8(), key.getFullPathName().toRawUTF8(), (char*) nullptr);
        else
            ::execl ("/usr/bin/python3", "python3", script.getFullPathName().toRawUTF8(),
                     scenarioFile.getFullPathName().toRawUTF8(), log.getFullPathName().toRawUTF8(), (char*) nullptr);
        ::_exit (127);
    }
    ::close (toChild[0]);
    ::close (fromChild[1]);
    stdinPipe = toChild[1];

    // The port is read a byte at a time up to the newline; if the child dies first, the line stays
    // empty and atoi gives 0.
    std::string line;
    char c = 0;
    while (::read (fromChild[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close (fromChild[0]);
    listeningPort = std::atoi (line.c_str());
}

LoopbackServer::~LoopbackServer()
{
    if (stdinPipe >= 0)
        ::close (stdinPipe); // the server stops when its input closes
    if (child > 0)
    {
        ::kill (child, SIGTERM);
        // Fifty polls 20 ms apart give the server about one second after SIGTERM before SIGKILL
        // and a blocking reap.
        for (int i = 0; i < 50; ++i)
        {
            if (::waitpid (child, nullptr, WNOHANG) == child)
                return;
            juce::Thread::sleep (20);
        }
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }
}

juce::String LoopbackServer::address (const juce::String& path) const
{
    return juce::String (https ? "https" : "http") + "://127.0.0.1:" + juce::String (listeningPort) + path;
}

juce::Array<juce::var> LoopbackServer::requests() const
{
    juce::Array<juce::var> result;
    juce::StringArray lines;
    // The log holds one JSON object per line, so blank lines are skipped, and a missing log gives
    // an empty array.
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
        if (line.isNotEmpty())
            result.add (juce::JSON::parse (line));
    return result;
}

} // namespace testing_support
