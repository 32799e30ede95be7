#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace testing_support
{

/** A scripted HTTP server on 127.0.0.1 (tests/net/loopback_server.py under
    Debian's Python), started for one test and stopped at the end of its
    scope. The scenario maps paths to answers; every request it received is
    read back from its log. */
class LoopbackServer
{
public:
    /** With tls, the server speaks https with a self-signed certificate
        (made by openssl for this server) that no client trusts. */
    explicit LoopbackServer (const juce::var& scenario, bool tls = false);
    ~LoopbackServer();

    int port() const { return listeningPort; }
    /** "http://127.0.0.1:port" + path ("https://" for a TLS server). */
    juce::String address (const juce::String& path = {}) const;

    /** The requests so far, oldest first: objects with method, path,
        headers ([name, value] pairs in order) and body. */
    juce::Array<juce::var> requests() const;

private:
    juce::File folder, log;
    pid_t child = -1;
    int stdinPipe = -1;
    int listeningPort = 0;
    bool https = false;
};

} // namespace testing_support
