/*
 * Decides which proxy an https request uses and whether the no_proxy list exempts its host.
 * environmentProxyFor takes the first non-empty proxy variable and asks noProxyListNames about
 * no_proxy (or NO_PROXY). If the host is not exempt, it parses the proxy with libcurl's URL API
 * into a ProxyRoute whose URL always carries a port. noProxyListNames splits the list on spaces,
 * tabs and commas. It compares a numeric host bit by bit through addressMatches, and a name by
 * whole trailing labels, ignoring case.
 */
#include "net/EnvironmentProxy.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>

namespace net
{
namespace
{
    /** The variable's value, or an empty string when it is unset or empty. */
    std::string environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::string (value) : std::string();
    }

    bool sameIgnoringCase (const char* a, const char* b, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
        {
            // Only ASCII A to Z are folded; every other byte, UTF-8 included, must match exactly.
            const auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; };
            if (lower (a[i]) != lower (b[i]))
                return false;
        }
        return true;
    }

    /** An address's bytes (4 or 16), or none when the text is not one. */
    std::optional<std::string> addressBytes (const std::string& text)
    {
        // Sized for IPv6; an IPv4 parse fills only the first 4 bytes.
        unsigned char buffer[sizeof (in6_addr)];
        if (inet_pton (AF_INET, text.c_str(), buffer) == 1)
            return std::string (reinterpret_cast<const char*> (buffer), 4);
        if (inet_pton (AF_INET6, text.c_str(), buffer) == 1)
            return std::string (reinterpret_cast<const char*> (buffer), 16);
        return std::nullopt;
    }

    /** Whether the address lies in the network a token names ("a" or "a/bits"). */
    bool addressMatches (const std::string& address, std::string token)
    {
        int bits = -1;
        if (const auto slash = token.find ('/'); slash != std::string::npos)
        {
            bits = std::atoi (token.c_str() + slash + 1);
            token.resize (slash);
        }
        if (token.size() > 2 && token.front() == '[' && token.back() == ']')
            token = token.substr (1, token.size() - 2);
        const auto network = addressBytes (token);
        // Differing byte counts mean an IPv4 network never matches an IPv6 host, nor the reverse.
        if (! network || network->size() != address.size())
            return false;
        const int total = (int) address.size() * 8;
        if (bits < 0 || bits > total)
            bits = total;
        for (int bit = 0; bit < bits; ++bit)
        {
            // Bits run most significant first within each byte, so bit 9 is byte 1 with mask 0x40.
            const auto mask = static_cast<unsigned char> (0x80u >> (bit % 8));
            if ((static_cast<unsigned char> (address[(size_t) bit / 8]) & mask) != (static_cast<unsigned char> ((*network)[(size_t) bit / 8]) & mask))
                return false;
        }
        return true;
    }
}

bool noProxyListNames (const std::string& list, const std::string& host)
{
    if (list.empty() || host.empty())
        return false;
    if (list == "*")
        return true;

    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr (1, name.size() - 2);
    const auto address = addressBytes (name);
    // A trailing dot of a fully qualified name is dropped, so example.com. matches example.com.
    if (! address && name.back() == '.')
        name.pop_back();

    size_t at = 0;
    while (at < list.size())
    {
        // Separators are skipped first, so runs of commas and blanks yield no tokens; an empty
        // token arises only at the end of the list.
        while (at < list.size() && (list[at] == ' ' || list[at] == '\t' || list[at] == ','))
            ++at;
        const auto start = at;
        while (at < list.size() && list[at] != ' ' && list[at] != '\t' && list[at] != ',')
            ++at;
        std::string token = list.substr (start, at - start);
        if (token.empty())
            continue;
        // A numeric host is matched only by address tokens, because addressMatches rejects any
        // text that does not parse as an address.
        if (address)
        {
            if (addressMatches (*address, token))
                return true;
            continue;
        }
        if (token.back() == '.')
            token.pop_back();
        if (! token.empty() && token.front() == '.')
            token.erase (0, 1);
        if (token.empty())
            continue;
        // "example.com" names example.com and www.example.com, not nonexample.com.
        if (token.size() == name.size() && sameIgnoringCase (token.c_str(), name.c_str(), name.size()))
            return true;
        if (token.size() < name.size() && name[name.size() - token.size() - 1] == '.'
            && sameIgnoringCase (token.c_str(), name.c_str() + (name.size() - token.size()), token.size()))
            return true;
    }
    return false;
}

std::optional<ProxyRoute> environmentProxyFor (const std::string& host)
{
    std::string proxy;
    // A variable that is set but empty falls through to the next one.
    for (const char* variable : { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        if (proxy = environment (variable); ! proxy.empty())
            break;
    if (proxy.empty())
        return std::nullopt;
    auto exceptions = environment ("no_proxy");
    if (exceptions.empty())
        exceptions = environment ("NO_PROXY");
    if (noProxyListNames (exceptions, host))
        return std::nullopt;

    ProxyRoute route;
    CURLU* parsed = curl_url();
    // Without a URL handle the default route comes back with valid false, so the caller treats the
    // proxy as unusable.
    if (parsed == nullptr)
        return route;
    char* scheme = nullptr;
    char* name = nullptr;
    char* port = nullptr;
    char* url = nullptr;
    // GUESS_SCHEME lets a bare host:port parse; NON_SUPPORT_SCHEME lets socks schemes through, and
    // the known list then decides.
    if (curl_url_set (parsed, CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) == CURLUE_OK
        && curl_url_get (parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get (parsed, CURLUPART_HOST, &name, CURLU_PUNYCODE) == CURLUE_OK)
    {
        const std::string kind (scheme);
        const bool known = kind == "http" || kind == "https" || kind == "socks4" || kind == "socks4a" || kind == "socks5" || kind == "socks5h";
        // libcurl's own default ports for a proxy written without one.
        route.port = curl_url_get (parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK ? std::string (port)
                                                                                    : std::string (kind == "https" ? "443" : "1080");
        if (known && curl_url_set (parsed, CURLUPART_PORT, route.port.c_str(), 0) == CURLUE_OK
            && curl_url_get (parsed, CURLUPART_URL, &url, 0) == CURLUE_OK)
        {
            route.url = url;
            route.host = name;
            route.takesAddress = kind == "socks4" || kind == "socks5";
            // An unknown scheme or a failed step still returns a route with valid false, which the
            // caller can tell apart from no proxy at all.
            route.valid = ! route.host.empty();
        }
    }
    // Each part is freed whichever call failed, since curl_free accepts null.
    curl_free (scheme);
    curl_free (name);
    curl_free (port);
    curl_free (url);
    curl_url_cleanup (parsed);
    return route;
}

} // namespace net
