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

/** Looks a host name up on a thread of its own that nobody waits for: a
    resolver that never answers (a dead DNS server) cannot hold the caller
    past its next look at shouldStop, every 50 ms at most, nor past the
    deadline. The lookup thread finishes whenever the system resolver
    returns and then only drops its answer. "localhost" is this computer
    without a lookup. [any thread but the message and audio threads] */
ResolvedHost resolveHost (const std::string& host, std::function<bool()> shouldStop,
                          std::chrono::steady_clock::time_point deadline);

/** A stand-in for the system resolver while a test runs (empty: the system's
    getaddrinfo again). It is called on the lookup thread. [any thread] */
using HostLookup = std::function<std::vector<std::string> (const std::string& host)>;
void setHostLookupForTesting (HostLookup lookup);

} // namespace net
