#include "net/HostResolver.h"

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
 #include <signal.h>
 #include <sys/socket.h>
#endif

namespace net
{
namespace
{
    std::mutex lookupLock;
    HostLookup testLookup;

    /** The numeric addresses of a lookup's answer, each once, in its order. */
    std::vector<std::string> addressesOf (const addrinfo* found)
    {
        std::vector<std::string> addresses;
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
        return addresses;
    }

#if ! QUILLMERE_SYSTEM_LOOKUP_ON_OWN_THREAD
    /** A lookup by the C library's own resolver threads (getaddrinfo_a):
        nothing of this program runs while the resolver waits, so a lookup
        that is given up needs nobody to wait for it, neither at exit nor when
        the library is unloaded. The request's memory belongs to the C library
        until it answers: one given up is kept aside and freed by a later
        lookup once it has answered. */
    struct SystemLookup
    {
        std::string host;
        addrinfo hints {};
        gaicb request {};
    };

    std::mutex abandonedLock;
    std::vector<SystemLookup*> abandoned;

    void release (SystemLookup* lookup)
    {
        if (lookup->request.ar_result != nullptr)
            freeaddrinfo (lookup->request.ar_result);
        delete lookup;
    }

    void abandon (SystemLookup* lookup)
    {
        if (gai_cancel (&lookup->request) != EAI_NOTCANCELED)
        {
            release (lookup);
            return;
        }
        const std::lock_guard<std::mutex> guard (abandonedLock);
        abandoned.push_back (lookup);
    }

    void freeAnsweredAbandonedLookups()
    {
        const std::lock_guard<std::mutex> guard (abandonedLock);
        for (auto it = abandoned.begin(); it != abandoned.end();)
        {
            if (gai_error (&(*it)->request) != EAI_INPROGRESS)
            {
                release (*it);
                it = abandoned.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    ResolvedHost systemResolve (const std::string& host, const std::function<bool()>& shouldStop,
                                std::chrono::steady_clock::time_point deadline)
    {
        freeAnsweredAbandonedLookups();
        ResolvedHost result;
        auto* lookup = new SystemLookup();
        lookup->host = host;
        lookup->hints.ai_family = AF_UNSPEC;
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->request.ar_name = lookup->host.c_str();
        lookup->request.ar_request = &lookup->hints;
        gaicb* list[] = { &lookup->request };
        sigevent none {};
        none.sigev_notify = SIGEV_NONE;
        if (getaddrinfo_a (GAI_NOWAIT, list, 1, &none) != 0)
        {
            delete lookup;
            return result; // the resolver takes no more requests: as if the name were unknown
        }

        for (;;)
        {
            const int state = gai_error (&lookup->request);
            if (state != EAI_INPROGRESS)
            {
                if (state == 0)
                    result.addresses = addressesOf (lookup->request.ar_result);
                result.outcome = result.addresses.empty() ? ResolvedHost::Outcome::failed : ResolvedHost::Outcome::found;
                release (lookup);
                return result;
            }
            if (shouldStop && shouldStop())
            {
                result.outcome = ResolvedHost::Outcome::abandoned;
                abandon (lookup);
                return result;
            }
            if (std::chrono::steady_clock::now() >= deadline)
            {
                result.outcome = ResolvedHost::Outcome::timedOut;
                abandon (lookup);
                return result;
            }
            const timespec wait { 0, 50 * 1000 * 1000 };
            gai_suspend (list, 1, &wait);
        }
    }
#else
    /** The system's lookup as a plain blocking getaddrinfo, for a thread of
        the program's own. ThreadSanitizer never sees the C library's resolver
        threads start and crashes when they allocate, so its builds take this
        path: the caller still waits on nobody (the thread is detached), but
        a lookup given up keeps its thread until the resolver answers. */
    std::vector<std::string> blockingSystemLookup (const std::string& host)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<std::string> addresses;
        if (getaddrinfo (host.c_str(), nullptr, &hints, &found) == 0)
            addresses = addressesOf (found);
        if (found != nullptr)
            freeaddrinfo (found);
        return addresses;
    }
#endif

    /** What a lookup thread of the program's own and the waiting caller
        share; whoever leaves last frees it. */
    struct Lookup
    {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
        std::vector<std::string> addresses;
    };

    /** A lookup on a detached thread of the program's own, waited for with
        the caller's stop and deadline. */
    ResolvedHost resolveOnOwnThread (const HostLookup& lookup, const std::string& host, const std::function<bool()>& shouldStop,
                                     std::chrono::steady_clock::time_point deadline)
    {
        ResolvedHost result;
        auto shared = std::make_shared<Lookup>();
        try
        {
            std::thread ([shared, lookup, host]
            {
                auto addresses = lookup (host);
                const std::lock_guard<std::mutex> guard (shared->lock);
                shared->addresses = std::move (addresses);
                shared->done = true;
                shared->answered.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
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
    if (lookup)
        return resolveOnOwnThread (lookup, host, shouldStop, deadline);
#if QUILLMERE_SYSTEM_LOOKUP_ON_OWN_THREAD
    return resolveOnOwnThread (blockingSystemLookup, host, shouldStop, deadline);
#else
    return systemResolve (host, shouldStop, deadline);
#endif
}

} // namespace net
