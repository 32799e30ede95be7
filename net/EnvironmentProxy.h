#pragma once

#include <optional>
#include <string>

namespace net
{

/** The proxy the environment names for an https request, as libcurl reads
    the environment: https_proxy, else HTTPS_PROXY, all_proxy, ALL_PROXY
    (the first that is not empty), unless no_proxy (else NO_PROXY) names
    the host: "*" alone, the host itself, a domain it lies in (a leading dot
    or none), or for a numeric host its address or a network (a/bits). The
    request is then given this proxy explicitly and no exception list, so
    libcurl goes exactly where this says. */
struct ProxyRoute
{
    std::string url;             ///< as libcurl takes it, the port always written out
    std::string host;            ///< IPv6 in brackets
    std::string port;
    bool valid = false;          ///< false: a proxy variable libcurl could not use (no host, an unknown scheme)
    /** A SOCKS4 or SOCKS5 proxy is given the service's address, so the
        service's name is looked up here; the others (http, https, socks4a,
        socks5h) are given the name and look it up themselves. */
    bool takesAddress = false;
};

/** [any thread] host: as libcurl's URL parser gives it (IPv6 in brackets). */
std::optional<ProxyRoute> environmentProxyFor (const std::string& host);

/** Whether a no_proxy list names the host, as libcurl matches it. */
bool noProxyListNames (const std::string& list, const std::string& host);

} // namespace net
