#include "net/HttpClient.h"

#include "language/Translation.h"

#include <curl/curl.h>

#include <atomic>

namespace net
{
namespace
{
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

    /** The four octets of a dotted IPv4 address, or false. */
    bool ipv4Octets (const juce::String& host, int (&octets)[4])
    {
        juce::StringArray parts;
        parts.addTokens (host, ".", {});
        if (parts.size() != 4)
            return false;
        for (int i = 0; i < 4; ++i)
        {
            const auto& part = parts[i];
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;
            octets[i] = part.getIntValue();
        }
        return true;
    }

    /** The first 16-bit group of a bracketed IPv6 address, or -1. */
    int firstIpv6Group (const juce::String& host)
    {
        if (! host.startsWithChar ('[') || ! host.endsWithChar (']'))
            return -1;
        const auto group = host.substring (1, host.length() - 1).upToFirstOccurrenceOf (":", false, false);
        if (group.isEmpty() || group.length() > 4 || ! group.containsOnly ("0123456789abcdef"))
            return -1;
        return group.getHexValue32();
    }
}

bool isLoopbackHost (const juce::String& host)
{
    const auto h = host.toLowerCase();
    if (h == "localhost" || h == "[::1]")
        return true;
    int octets[4];
    return ipv4Octets (h, octets) && octets[0] == 127;
}

bool isPrivateNetworkHost (const juce::String& host)
{
    const auto h = host.toLowerCase();
    int octets[4];
    if (ipv4Octets (h, octets))
        return octets[0] == 10 || (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31)
               || (octets[0] == 192 && octets[1] == 168);
    const int group = firstIpv6Group (h);
    return (group >= 0xfe80 && group <= 0xfebf) || (group >= 0xfc00 && group <= 0xfdff);
}

bool isSafeHeaderText (const juce::String& text)
{
    return ! hasControlCharacters (text);
}

juce::String addressProblem (const juce::String& url, bool privateHttpAllowed)
{
    if (hasControlCharacters (url) || url.containsChar (' '))
        return tr ("La dirección tiene espacios o caracteres de control.");

    const auto parts = splitAddress (url);
    if (parts.scheme.isEmpty() || parts.host.isEmpty())
        return tr ("La dirección no es completa: empieza por https://");
    if (parts.authority.containsChar ('@'))
        return tr ("La dirección no puede llevar un usuario ni una contraseña.");
    if (parts.scheme == "https")
        return {};
    if (parts.scheme == "http" && isLoopbackHost (parts.host))
        return {};
    if (parts.scheme == "http" && privateHttpAllowed && isPrivateNetworkHost (parts.host))
        return {};
    if (parts.scheme == "http" && isPrivateNetworkHost (parts.host))
        return tr ("Solo se admite https, o http a este equipo (o a tu red local para LM Studio).");
    return tr ("Solo se admite https, o http a este equipo.");
}

namespace
{
    /** One libcurl transfer driven by a multi handle, so that a cancel from
        another thread wakes the waiting thread at once (curl_multi_wakeup)
        and the whole-request deadline is checked at least every tenth of a
        second, whatever the server does. */
    class CurlTransfer final : public AbortableTransfer
    {
    public:
        CurlTransfer() : easy (curl_easy_init()), multi (curl_multi_init()) {}

        ~CurlTransfer() override
        {
            if (multi != nullptr && easy != nullptr && added)
                curl_multi_remove_handle (multi, easy);
            if (headerList != nullptr)
                curl_slist_free_all (headerList);
            if (easy != nullptr)
                curl_easy_cleanup (easy);
            if (multi != nullptr)
                curl_multi_cleanup (multi);
        }

        void abort() override
        {
            aborted.store (true);
            if (multi != nullptr)
                curl_multi_wakeup (multi);
        }

        bool wasAborted() const { return aborted.load(); }

        CURL* easy;
        CURLM* multi;
        curl_slist* headerList = nullptr;
        bool added = false;

        // Filled by the write callback on the requesting thread.
        const HttpRequest* request = nullptr;
        HttpResponse* response = nullptr;
        bool sinkFailed = false;
        bool tooLarge = false;

    private:
        std::atomic<bool> aborted { false };
        JUCE_DECLARE_NON_COPYABLE (CurlTransfer)
    };

    size_t receiveBody (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<CurlTransfer*> (user);
        const auto bytes = size * count;
        auto& response = *transfer.response;
        if (response.bodyBytes + (juce::int64) bytes > transfer.request->maxBodyBytes)
        {
            transfer.tooLarge = true;
            return 0; // stops the transfer
        }
        response.bodyBytes += (juce::int64) bytes;
        if (transfer.request->sink)
        {
            if (! transfer.request->sink (data, bytes))
            {
                transfer.sinkFailed = true;
                return 0;
            }
        }
        else
        {
            response.body.append (data, bytes);
        }
        return bytes;
    }

    size_t ignoreHeader (char*, size_t size, size_t count, void*) { return size * count; }

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}

HttpResponse sendRequest (const HttpRequest& request)
{
    HttpResponse response;
    if (addressProblem (request.url, request.privateHttpAllowed).isNotEmpty())
    {
        response.refusal = HttpRefusal::address;
        return response;
    }
    for (const auto& [name, value] : request.headers)
    {
        if (name.isEmpty() || ! isSafeHeaderText (name) || name.containsChar (':') || ! isSafeHeaderText (value))
        {
            response.refusal = HttpRefusal::header;
            return response;
        }
    }

    const auto timeoutMs = (long) juce::jlimit (1, 24 * 3600, request.timeoutSeconds) * 1000;
    const auto stallSeconds = request.stallSeconds > 0 ? (long) juce::jlimit (1, 3600, request.stallSeconds) : timeoutMs / 1000;
    const auto deadline = nowMs() + (double) timeoutMs;

    CurlTransfer transfer;
    if (transfer.easy == nullptr || transfer.multi == nullptr)
        return response;
    transfer.request = &request;
    transfer.response = &response;

    for (const auto& [name, value] : request.headers)
        transfer.headerList = curl_slist_append (transfer.headerList, (name + ": " + value).toRawUTF8());
    // No "Expect: 100-continue" round trip before a large body.
    transfer.headerList = curl_slist_append (transfer.headerList, "Expect:");

    auto* easy = transfer.easy;
    curl_easy_setopt (easy, CURLOPT_URL, request.url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as its status: curl would carry the key headers
    // to the redirect's target.
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, transfer.headerList);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, ignoreHeader);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, juce::jmin (timeoutMs, stallSeconds * 1000));
    curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    if (request.body.has_value())
    {
        curl_easy_setopt (easy, CURLOPT_POST, 1L);
        curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body->size());
        curl_easy_setopt (easy, CURLOPT_POSTFIELDS, request.body->data());
    }
    else
    {
        curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
    }

    const StreamRegistration registration (request.token, transfer);

    const auto abandoned = [&]
    {
        return transfer.wasAborted()
               || (request.shouldExit && request.shouldExit())
               || (request.token != nullptr && request.token->isCancelled());
    };

    const auto giveUp = [&] (bool cancelled, HttpRefusal refusal)
    {
        response.cancelled = cancelled;
        response.refusal = refusal;
        if (! request.sink)
            response.body.clear();
    };

    if (abandoned())
    {
        giveUp (true, HttpRefusal::none);
        return response;
    }

    if (curl_multi_add_handle (transfer.multi, easy) != CURLM_OK)
        return response;
    transfer.added = true;

    CURLcode result = CURLE_OK;
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform (transfer.multi, &running) != CURLM_OK)
        {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (abandoned())
        {
            giveUp (true, HttpRefusal::none);
            return response;
        }
        if (running == 0)
        {
            int left = 0;
            while (auto* message = curl_multi_info_read (transfer.multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            break;
        }
        if (nowMs() > deadline)
        {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll (transfer.multi, nullptr, 0, 100, nullptr);
    }

    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = (int) status;

    if (transfer.tooLarge)
        giveUp (false, HttpRefusal::tooLarge);
    else if (transfer.sinkFailed)
        response.refusal = HttpRefusal::sinkFailed;
    else if (result == CURLE_OPERATION_TIMEDOUT)
        giveUp (false, HttpRefusal::timedOut);
    else if (result != CURLE_OK && response.bodyBytes == 0 && ! request.sink)
        response.body.clear();
    return response;
}

} // namespace net
