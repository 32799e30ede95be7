#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace net
{

/** How a name lookup ended. */
struct ResolvedHost
{
    enum class Outcome
    {
        found,       ///< addresses holds at least one numeric address
        failed,      ///< the resolver answered: no such name, or no address
        abandoned,   ///< shouldStop said so before an answer came
        timedOut     ///< no answer before the deadline
    };
    Outcome outcome = Outcome::failed;
    std::vector<std::string> addresses; ///< numeric, IPv6 without brackets
};

/** Looks a host name up without the caller ever waiting on the resolver:
    a resolver that never answers (a dead DNS server) cannot hold the caller
    past its next look at shouldStop, every 50 ms at most, nor past the
    deadline. The system's lookup runs on the C library's own resolver
    threads, so a lookup given up holds neither the program's exit nor the
    unloading of the library; it is freed once the resolver answers. (The
    ThreadSanitizer builds look up on a detached thread of the program's own,
    which the sanitizer sees start.)
    "localhost" is this computer without a lookup. [any thread but the
    message and audio threads] */
ResolvedHost resolveHost (const std::string& host, std::function<bool()> shouldStop,
                          std::chrono::steady_clock::time_point deadline);

/** A stand-in for the system resolver while a test runs (empty: the system's
    resolver again). It is called on a thread of its own for each lookup,
    which nobody waits for. [any thread] */
using HostLookup = std::function<std::vector<std::string> (const std::string& host)>;
void setHostLookupForTesting (HostLookup lookup);

} // namespace net
