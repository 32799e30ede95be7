#pragma once

#include "net/CancelToken.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net
{

/** Why a request was not sent, or how it ended short of a whole answer. */
enum class HttpRefusal
{
    none,
    address,        ///< not https, or plain http to a host other than this computer (or an allowed local network), or a user name in it
    header,         ///< a header name or value holding control characters (a line end would add headers)
    tooLarge,       ///< the answer grew past maxBodyBytes; the transfer was stopped there
    sinkFailed,     ///< the receiver of the body refused a chunk (a failed write)
    timedOut        ///< the whole request took longer than its time-out
};

struct HttpRequest
{
    juce::String url;
    std::vector<std::pair<juce::String, juce::String>> headers; ///< sent in this order
    std::optional<std::string> body;       ///< with a body a POST, without one a GET
    int timeoutSeconds = 300;              ///< whole-request limit
    int stallSeconds = 0;                  ///< connection and stall limit; 0: timeoutSeconds
    juce::int64 maxBodyBytes = 16 << 20;   ///< answers longer than this are cut off and refused
    std::function<bool()> shouldExit;      ///< polled before connecting and before every read; may be empty
    CancelToken* token = nullptr;          ///< may be null
    /** Plain http may also go to a private-network address (a local model
        server on another machine): only for requests that carry no key, to
        an address the user confirmed. */
    bool privateHttpAllowed = false;
    /** When set, the body goes here chunk by chunk instead of into the
        response; returning false stops the transfer (sinkFailed). */
    std::function<bool (const char* data, size_t size)> sink;
};

struct HttpResponse
{
    int status = 0;               ///< 0 when no status came back
    std::string body;             ///< the answer's bytes (empty with a sink)
    juce::int64 bodyBytes = 0;    ///< bytes received
    bool cancelled = false;       ///< abandoned through shouldExit or the token
    bool certificateFailed = false; ///< the server's TLS certificate could not be verified: nothing was sent
    HttpRefusal refusal = HttpRefusal::none;
};

/** Why an address may not be used (a translated text for the user), or an
    empty string when it may: https anywhere; plain http only to this
    computer (127.0.0.0/8, localhost, [::1]), and with privateHttpAllowed to
    a private-network address too; never a user name or password, never an
    IPv4 address in any but its canonical dotted form. */
juce::String addressProblem (const juce::String& url, bool privateHttpAllowed = false);

/** Whether plain http may connect to a numeric address (IPv6 without
    brackets): this computer, or with privateHttpAllowed a private network. */
bool isAllowedPlainHttpAddress (const std::string& numeric, bool privateHttpAllowed);

/** True for 127.0.0.0/8, "localhost" and "[::1]". */
bool isLoopbackHost (const juce::String& host);

/** True for 10/8, 172.16/12, 192.168/16, [fe80::]/10 and [fc00::]/7. */
bool isPrivateNetworkHost (const juce::String& host);

/** True when a header name or value may be sent as it is. */
bool isSafeHeaderText (const juce::String& text);

/** The one client behind every request the program makes: libcurl with TLS
    verification on, no redirect followed (curl would carry custom key
    headers to the redirect's target; a 3xx comes back as its status), every
    answer capped, the whole-request time-out enforced within a tenth of a
    second, and a cancel through the token that wakes the transfer at once,
    so no thread ever has to be killed. A failed connection is not an error
    here: status 0 and an empty body. Blocking; any thread but the message
    and audio threads. */
HttpResponse sendRequest (const HttpRequest& request);

} // namespace net
