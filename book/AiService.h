#pragma once

#include "net/CancelToken.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace ia
{

/** The analysis routes: 0 Anthropic's messages interface, 1 OpenAI, 2
    OpenRouter, 3 a local LM Studio server, 4 an outside chat by copy and
    paste, 5 no AI. Any other value has no name, no network and no defaults. */
using Via = int32_t;

using CancelToken = net::CancelToken;

struct ServiceSettings
{
    Via via = 5;
    juce::String model;            ///< empty: the route's default model
    juce::String baseUrl;          ///< empty: the route's default address
    juce::String apiKey;
    juce::String effort = "medium";
    uint32_t timeoutSeconds = 300;
    /** Plain http may go to baseUrl on the user's local network: set by the
        session only for the route that sends no key, once the user has
        confirmed that address. */
    bool privateHttpAllowed = false;
};

struct ServiceRequest
{
    juce::String url;
    juce::StringPairArray headers; ///< in insertion order
    juce::String body;
};

struct HttpResponse
{
    int32_t status = 0;            ///< 0 when none was received
    std::string body;
    bool cancelled = false;
    bool refused = false;          ///< the address or a header could not be sent safely
    bool timedOut = false;         ///< the whole request took longer than its limit
    bool tooLarge = false;         ///< the answer grew past the cap and was dropped
    bool certificateFailed = false; ///< the service's TLS certificate could not be verified
};

struct ServiceReply
{
    bool ok = false;
    juce::String text;             ///< the model's answer
    juce::String error;            ///< user-facing, already translated
    bool schemaRefused = false;    ///< the service rejected the structured-output part
};

const char* serviceName (Via via);
bool needsApiKey (Via via);
bool usesNetwork (Via via);
juce::String defaultModel (Via via);
juce::String defaultBaseUrl (Via via);
int32_t segmentCharLimit (Via via);

/** The override when set, else the route's default, without trailing '/'. */
juce::String baseUrl (const ServiceSettings& settings);

/** One analysis request; with structured, the answer schema goes with it. */
ServiceRequest buildRequest (const ServiceSettings& settings, const juce::String& prompt, bool structured);

/** A POST with a body, else a GET, through the program's one hardened HTTP
    client (https, or plain http to this computer only; no redirects; a
    capped answer). [any thread but the message and audio threads] */
HttpResponse httpRequest (const juce::String& url, const juce::StringPairArray& headers,
                          const std::optional<juce::String>& body, int timeoutSeconds,
                          std::function<bool()> shouldExit, CancelToken* token,
                          bool privateHttpAllowed = false);

/** The answer text or a message the user can act on. */
ServiceReply parseServiceReply (const ServiceSettings& settings, int32_t status, const std::string& body);

/** The reply to a response: a time-out, an over-size answer, a certificate
    that fails verification and a refused address get their own message;
    anything else is parseServiceReply's. */
ServiceReply replyOf (const ServiceSettings& settings, const HttpResponse& response, int timeoutSeconds);

/** One analysis call, with one retry without the schema when a service
    refuses structured output. [analysis thread] */
ServiceReply callService (const ServiceSettings& settings, const juce::String& prompt,
                          std::function<bool()> shouldExit, CancelToken* token);

/** The route's model identifiers; route 0 answers from a fixed list without
    a request. [worker thread; message thread for route 0 only] */
juce::StringArray listModels (const ServiceSettings& settings, juce::String& error, CancelToken* token);

/** Longest answer a route takes from a service, in bytes; a pasted
    answer keeps to the same (an analysis answer is a few hundred KB). */
constexpr juce::int64 maxReplyBytes = juce::int64 { 8 } << 20;

/** Longest service error detail shown, in characters: enough for a
    sentence, never a page. */
constexpr int maxErrorDetailChars = 300;

/** A JSON text of a var tree, on one line, with every string escaped so the
    text is valid JSON whatever it holds (control characters included). */
juce::String toJsonText (const juce::var& value);

} // namespace ia
