#include "net/HttpClient.h"

#include "language/Translation.h"
#include "net/EnvironmentProxy.h"
#include "net/HostResolver.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>

#ifdef _WIN32
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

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

    /** The four octets of an IPv4 address in its one canonical form (four
        decimal numbers up to 255, no leading zeros), or false. */
    bool ipv4Octets (const juce::String& host, int (&octets)[4])
    {
        juce::StringArray parts;
        parts.addTokens (host, ".", {});
        if (parts.size() != 4)
            return false;
        for (int i = 0; i < 4; ++i)
        {
            const auto& part = parts[i];
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255
                || (part.length() > 1 && part[0] == '0'))
                return false;
            octets[i] = part.getIntValue();
        }
        return true;
    }

    /** True when the C library and libcurl would read the host as an IPv4
        address: one to four dot-separated numbers, each decimal, octal (a
        leading 0) or hexadecimal (0x). "010.0.0.1" is 8.0.0.1 to them and
        "2130706433" is 127.0.0.1, so only the canonical form can be judged
        by what it shows. */
    bool readsAsIpv4Number (const juce::String& host)
    {
        if (host.isEmpty() || host.endsWithChar ('.'))
            return false;
        juce::StringArray parts;
        parts.addTokens (host, ".", {});
        if (parts.size() < 1 || parts.size() > 4)
            return false;
        for (const auto& part : parts)
        {
            if (part.isEmpty())
                return false;
            const bool hex = part.startsWithIgnoreCase ("0x");
            if (hex ? ! part.substring (2).containsOnly ("0123456789abcdefABCDEF") : ! part.containsOnly ("0123456789"))
                return false;
        }
        return true;
    }

    bool isIpAddressHost (const juce::String& host)
    {
        int octets[4];
        return ipv4Octets (host, octets) || (host.startsWithChar ('[') && host.endsWithChar (']'));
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
    int octets[4];
    if (readsAsIpv4Number (parts.host) && ! ipv4Octets (parts.host, octets))
        return tr ("La dirección IP no está escrita en su forma habitual: cuatro números del 0 al 255 separados por puntos, sin ceros delante (por ejemplo 192.168.1.20).");
    if (parts.scheme == "https")
        return {};
    if (parts.scheme == "http" && isLoopbackHost (parts.host))
        return {};
    if (parts.scheme == "http" && privateHttpAllowed && isPrivateNetworkHost (parts.host))
        return {};
    if (parts.scheme == "http" && isPrivateNetworkHost (parts.host))
        return tr ("Solo se admite https, o http a este equipo (o a tu red local para LM Studio).");
    if (parts.scheme == "http" && privateHttpAllowed && ! isIpAddressHost (parts.host))
        return tr ("Solo se admite https, o http a este equipo o a la dirección IP de un equipo de tu red local (por ejemplo http://192.168.1.20:1234/v1), no a su nombre.");
    return tr ("Solo se admite https, o http a este equipo.");
}

bool isAllowedPlainHttpAddress (const std::string& numeric, bool privateHttpAllowed)
{
    const auto text = juce::String (numeric);
    const auto host = text.containsChar (':') ? "[" + text.toLowerCase() + "]" : text;
    return isLoopbackHost (host) || (privateHttpAllowed && isPrivateNetworkHost (host));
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
            if (resolveList != nullptr)
                curl_slist_free_all (resolveList);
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
        curl_slist* resolveList = nullptr;
        bool added = false;
        bool plainHttp = false;
        bool privateHttpAllowed = false;
        bool addressRefused = false;   ///< a connection was refused by the plain-http rule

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

    /** The numeric form of a socket address, or an empty string. */
    std::string numericAddress (const sockaddr* address)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address->sa_family == AF_INET)
            return inet_ntop (AF_INET, &reinterpret_cast<const sockaddr_in*> (address)->sin_addr, text, sizeof (text)) != nullptr ? text : "";
        if (address->sa_family == AF_INET6)
            return inet_ntop (AF_INET6, &reinterpret_cast<const sockaddr_in6*> (address)->sin6_addr, text, sizeof (text)) != nullptr ? text : "";
        return {};
    }

    /** Every connection libcurl opens goes through here: plain http only to
        an address the rule allows, whatever a name, a numeric spelling or a
        resolver made of the host. */
    curl_socket_t openCheckedSocket (void* user, curlsocktype, curl_sockaddr* address)
    {
        auto& transfer = *static_cast<CurlTransfer*> (user);
        if (transfer.plainHttp && ! isAllowedPlainHttpAddress (numericAddress (&address->addr), transfer.privateHttpAllowed))
        {
            transfer.addressRefused = true;
            return CURL_SOCKET_BAD;
        }
        return socket (address->family, address->socktype, address->protocol);
    }

    /** The host and port libcurl will use for an address, as its own URL
        parser reads them (a numeric host already in libcurl's normal form). */
    struct Target
    {
        std::string host;   ///< IPv6 in brackets
        std::string port;
        bool ok = false;
    };

    Target targetOf (const juce::String& url)
    {
        Target target;
        CURLU* parsed = curl_url();
        if (parsed == nullptr)
            return target;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_set (parsed, CURLUPART_URL, url.toRawUTF8(), 0) == CURLUE_OK
            && curl_url_get (parsed, CURLUPART_HOST, &host, CURLU_PUNYCODE) == CURLUE_OK
            && curl_url_get (parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        {
            target.host = host;
            target.port = port;
            target.ok = ! target.host.empty();
        }
        curl_free (host);
        curl_free (port);
        curl_url_cleanup (parsed);
        return target;
    }

    bool isNumericHost (const std::string& host)
    {
        unsigned char buffer[sizeof (in6_addr)];
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            return inet_pton (AF_INET6, host.substr (1, host.size() - 2).c_str(), buffer) == 1;
        return inet_pton (AF_INET, host.c_str(), buffer) == 1;
    }

    bool isCertificateFailure (CURLcode result)
    {
        return result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE
               || result == CURLE_SSL_CERTPROBLEM || result == CURLE_SSL_ISSUER_ERROR
               || result == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
    }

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

    const auto target = targetOf (request.url);
    if (! target.ok)
    {
        response.refusal = HttpRefusal::address;
        return response;
    }

    CurlTransfer transfer;
    if (transfer.easy == nullptr || transfer.multi == nullptr)
        return response;
    transfer.request = &request;
    transfer.response = &response;
    transfer.plainHttp = request.url.startsWithIgnoreCase ("http:");
    transfer.privateHttpAllowed = request.privateHttpAllowed;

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
    // Plain http never goes through a proxy: the proxy would read the key and
    // the chapter. https may take the environment's proxy, through a CONNECT
    // tunnel only, so TLS still runs end to end with the service. The proxy
    // is chosen here and given explicitly, so that every name libcurl will
    // meet is known before the transfer starts.
    const auto proxy = transfer.plainHttp ? std::nullopt : environmentProxyFor (target.host);
    if (proxy && ! proxy->valid)
        return response; // as libcurl fails on a proxy it cannot use: no connection
    curl_easy_setopt (easy, CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
    curl_easy_setopt (easy, CURLOPT_NOPROXY, "");
    if (proxy)
        curl_easy_setopt (easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt (easy, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
    curl_easy_setopt (easy, CURLOPT_OPENSOCKETDATA, &transfer);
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

    // Every name is looked up here, and libcurl is given only numeric
    // addresses or names tied to the addresses found (CURLOPT_RESOLVE), never
    // a name to look up itself: its resolver thread is joined when a transfer
    // is removed, so a stop during a lookup that never ends would hold this
    // thread (and the window waiting on it) for as long as the system
    // resolver takes. A name the lookup could not find ends the request as
    // a connection that failed.
    const auto connectDeadline = std::chrono::steady_clock::now()
                               + std::chrono::milliseconds (juce::jmin (timeoutMs, stallSeconds * 1000));
    juce::StringArray pinned;
    const auto lookUp = [&] (const std::string& host, const std::string& port)
    {
        if (isNumericHost (host))
            return true;
        const auto resolved = resolveHost (host, abandoned, connectDeadline);
        switch (resolved.outcome)
        {
            case ResolvedHost::Outcome::abandoned:
                giveUp (true, HttpRefusal::none);
                return false;
            case ResolvedHost::Outcome::timedOut:
                // As libcurl reports a connection that timed out.
                giveUp (false, HttpRefusal::timedOut);
                return false;
            case ResolvedHost::Outcome::failed:
                return false;
            case ResolvedHost::Outcome::found:
                break;
        }
        juce::StringArray usable;
        for (const auto& address : resolved.addresses)
            if (! transfer.plainHttp || isAllowedPlainHttpAddress (address, request.privateHttpAllowed))
                usable.add (juce::String (address).containsChar (':') ? "[" + juce::String (address) + "]" : juce::String (address));
        if (usable.isEmpty())
        {
            response.refusal = HttpRefusal::address;
            return false;
        }
        pinned.add (juce::String (host) + ":" + juce::String (port) + ":" + usable.joinIntoString (","));
        return true;
    };
    // A proxy that is given the service's name looks it up itself.
    if ((! proxy || proxy->takesAddress) && ! lookUp (target.host, target.port))
        return response;
    if (proxy && ! lookUp (proxy->host, proxy->port))
        return response;
    for (const auto& entry : pinned)
        transfer.resolveList = curl_slist_append (transfer.resolveList, entry.toRawUTF8());
    if (transfer.resolveList != nullptr)
        curl_easy_setopt (easy, CURLOPT_RESOLVE, transfer.resolveList);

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

    response.certificateFailed = isCertificateFailure (result);
    if (transfer.addressRefused && response.status == 0)
        giveUp (false, HttpRefusal::address);
    else if (transfer.tooLarge)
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
