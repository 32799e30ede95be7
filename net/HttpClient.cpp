#include "net/HttpClient.h"

namespace net
{
namespace
{
    constexpr int readChunkBytes = 8192;

    struct AddressParts
    {
        juce::String scheme, authority, host;
    };

    AddressParts splitAddress (const juce::String& url)
    {
        AddressParts parts;
        const int schemeEnd = url.indexOf ("://");
        if (schemeEnd <= 0)
            return parts;
        parts.scheme = url.substring (0, schemeEnd).toLowerCase();
        const auto rest = url.substring (schemeEnd + 3);
        int end = rest.length();
        for (auto stop : { '/', '?', '#' })
        {
            const int at = rest.indexOfChar (stop);
            if (at >= 0)
                end = juce::jmin (end, at);
        }
        parts.authority = rest.substring (0, end);

        if (parts.authority.startsWithChar ('['))
            parts.host = parts.authority.upToFirstOccurrenceOf ("]", true, false);
        else
            parts.host = parts.authority.upToFirstOccurrenceOf (":", false, false);
        parts.host = parts.host.toLowerCase();
        return parts;
    }

    bool hasControlCharacters (const juce::String& text)
    {
        for (auto c : text)
            if (c < 0x20 || c == 0x7f)
                return true;
        return false;
    }
}

bool isLoopbackHost (const juce::String& host)
{
    const auto h = host.toLowerCase();
    if (h == "localhost" || h == "[::1]")
        return true;

    juce::StringArray octets;
    octets.addTokens (h, ".", {});
    if (octets.size() != 4 || octets[0] != "127")
        return false;
    for (const auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789") || octet.getIntValue() > 255)
            return false;
    return true;
}

bool isSafeHeaderText (const juce::String& text)
{
    return ! hasControlCharacters (text);
}

juce::String addressProblem (const juce::String& url)
{
    if (hasControlCharacters (url) || url.containsChar (' '))
        return "address holds control characters or blanks";

    const auto parts = splitAddress (url);
    if (parts.scheme.isEmpty() || parts.host.isEmpty())
        return "not an absolute address";
    if (parts.authority.containsChar ('@'))
        return "a user name or password in the address";
    if (parts.scheme == "https")
        return {};
    if (parts.scheme == "http" && isLoopbackHost (parts.host))
        return {};
    return "only https, or plain http to this computer";
}

HttpResponse sendRequest (const HttpRequest& request)
{
    HttpResponse response;
    if (addressProblem (request.url).isNotEmpty())
    {
        response.refusal = HttpRefusal::address;
        return response;
    }

    juce::String headerText;
    for (const auto& [name, value] : request.headers)
    {
        if (name.isEmpty() || ! isSafeHeaderText (name) || name.containsChar (':') || ! isSafeHeaderText (value))
        {
            response.refusal = HttpRefusal::header;
            return response;
        }
        headerText << name << ": " << value << "\r\n";
    }

    const auto timeoutMs = juce::jlimit (1, 24 * 3600, request.timeoutSeconds) * 1000;
    const auto stallMs = request.stallSeconds > 0 ? juce::jlimit (1, 3600, request.stallSeconds) * 1000 : timeoutMs;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    juce::URL url (request.url);
    if (request.body.has_value())
        url = url.withPOSTData (juce::MemoryBlock (request.body->data(), request.body->size()));

    juce::WebInputStream stream (url, request.body.has_value());
    stream.withExtraHeaders (headerText)
          .withConnectionTimeout (stallMs)
          .withNumRedirectsToFollow (0);
    if (! request.body.has_value())
        stream.withCustomRequestCommand ("GET");

    const StreamRegistration registration (request.token, stream);

    const auto abandoned = [&]
    {
        return (request.shouldExit && request.shouldExit())
               || (request.token != nullptr && request.token->isCancelled());
    };

    if (abandoned())
    {
        response.cancelled = true;
        return response;
    }

    const bool connected = stream.connect (nullptr);
    response.status = stream.getStatusCode();
    if (abandoned())
    {
        response.cancelled = true;
        return response;
    }
    if (! connected || stream.isError())
        return response;

    std::vector<char> chunk (readChunkBytes);
    while (! stream.isExhausted())
    {
        if (abandoned())
        {
            response.cancelled = true;
            response.body.clear();
            return response;
        }
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            response.refusal = HttpRefusal::timedOut;
            response.body.clear();
            return response;
        }

        const int read = stream.read (chunk.data(), readChunkBytes);
        if (read <= 0)
            break;

        if (response.bodyBytes + read > request.maxBodyBytes)
        {
            response.refusal = HttpRefusal::tooLarge;
            response.body.clear();
            return response;
        }
        response.bodyBytes += read;

        if (request.sink)
        {
            if (! request.sink (chunk.data(), (size_t) read))
            {
                response.refusal = HttpRefusal::sinkFailed;
                return response;
            }
        }
        else
        {
            response.body.append (chunk.data(), (size_t) read);
        }
    }

    if (abandoned())
    {
        response.cancelled = true;
        response.body.clear();
    }
    return response;
}

} // namespace net
