#include "net/HostResolver.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netdb.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

namespace net
{
namespace
{
    std::mutex lookupLock;
    HostLookup testLookup;

    /** Lookups whose thread still runs. When the library is unloaded (a host
        dropping the plug-in), its code must outlive them: the unload waits
        for them, up to 30 s, rather than let a late answer return into code
        that is gone. Only a resolver that has not answered for that long is
        left behind. */
    std::atomic<int> lookupsInFlight { 0 };

    struct LookupsDrain
    {
        ~LookupsDrain()
        {
            if (lookupsInFlight.load() == 0)
                return;
            for (int i = 0; i < 3000 && lookupsInFlight.load() > 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            // The last thread still frees its copies after it counted itself out.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    } drainOnUnload;

    std::vector<std::string> systemLookup (const std::string& host)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<std::string> addresses;
        if (getaddrinfo (host.c_str(), nullptr, &hints, &found) != 0)
            return addresses;
        for (auto* entry = found; entry != nullptr; entry = entry->ai_next)
        {
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw = nullptr;
            if (entry->ai_family == AF_INET)
                raw = &reinterpret_cast<const sockaddr_in*> (entry->ai_addr)->sin_addr;
            else if (entry->ai_family == AF_INET6)
                raw = &reinterpret_cast<const sockaddr_in6*> (entry->ai_addr)->sin6_addr;
            if (raw != nullptr && inet_ntop (entry->ai_family, raw, text, sizeof (text)) != nullptr)
            {
                const std::string address (text);
                bool seen = false;
                for (const auto& a : addresses)
                    seen = seen || a == address;
                if (! seen)
                    addresses.push_back (address);
            }
        }
        freeaddrinfo (found);
        return addresses;
    }

    /** What the lookup thread and the waiting caller share; whoever leaves
        last frees it. */
    struct Lookup
    {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
        std::vector<std::string> addresses;
    };
}

void setHostLookupForTesting (HostLookup lookup)
{
    const std::lock_guard<std::mutex> guard (lookupLock);
    testLookup = std::move (lookup);
}

ResolvedHost resolveHost (const std::string& host, std::function<bool()> shouldStop,
                          std::chrono::steady_clock::time_point deadline)
{
    ResolvedHost result;
    std::string lowered;
    for (char c : host)
        lowered += (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    if (lowered == "localhost" || lowered == "localhost.")
    {
        result.outcome = ResolvedHost::Outcome::found;
        result.addresses = { "127.0.0.1", "::1" };
        return result;
    }

    HostLookup lookup;
    {
        const std::lock_guard<std::mutex> guard (lookupLock);
        lookup = testLookup;
    }
    if (! lookup)
        lookup = systemLookup;

    auto shared = std::make_shared<Lookup>();
    ++lookupsInFlight;
    try
    {
        std::thread ([shared, lookup, host]
        {
            {
                auto addresses = lookup (host);
                const std::lock_guard<std::mutex> guard (shared->lock);
                shared->addresses = std::move (addresses);
                shared->done = true;
                shared->answered.notify_all();
            }
            --lookupsInFlight;
        }).detach();
    }
    catch (const std::system_error&)
    {
        --lookupsInFlight;
        return result; // no thread to spare: as if the name were unknown
    }

    std::unique_lock<std::mutex> guard (shared->lock);
    for (;;)
    {
        if (shared->done)
        {
            result.addresses = shared->addresses;
            result.outcome = result.addresses.empty() ? ResolvedHost::Outcome::failed : ResolvedHost::Outcome::found;
            return result;
        }
        if (shouldStop && shouldStop())
        {
            result.outcome = ResolvedHost::Outcome::abandoned;
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            result.outcome = ResolvedHost::Outcome::timedOut;
            return result;
        }
        shared->answered.wait_for (guard, std::chrono::milliseconds (50));
    }
}

} // namespace net
