// The test programs' own getaddrinfo: the dynamic linker binds libcurl's
// calls to it ahead of the C library's, so a test can make the system
// resolver fall silent for a few names without touching the machine's DNS.

#include "tests/net/SilentSystemResolver.h"

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace
{
    struct Silence
    {
        std::mutex lock;
        std::condition_variable ended;
        std::string suffix;     ///< empty: nothing is silenced
        int giveUpMs = 0;
        int generation = 0;     ///< a new scope releases the lookups of the last one
        int asked = 0;
    };

    Silence& silence()
    {
        static Silence* shared = new Silence(); // never freed: resolver threads may outlive main
        return *shared;
    }

    bool endsWith (const std::string& name, const std::string& suffix)
    {
        return name.size() >= suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
}

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** found) noexcept
{
    auto& s = silence();
    {
        std::unique_lock<std::mutex> guard (s.lock);
        if (node != nullptr && ! s.suffix.empty() && endsWith (node, s.suffix))
        {
            ++s.asked;
            const int generation = s.generation;
            s.ended.wait_for (guard, std::chrono::milliseconds (s.giveUpMs), [&] { return s.generation != generation; });
            return EAI_AGAIN;
        }
    }
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return real != nullptr ? real (node, service, hints, found) : EAI_FAIL;
}

namespace testing_support
{

SilentSystemResolver::SilentSystemResolver (std::string suffix, int giveUpMs)
{
    auto& s = silence();
    const std::lock_guard<std::mutex> guard (s.lock);
    s.suffix = std::move (suffix);
    s.giveUpMs = giveUpMs;
    s.asked = 0;
}

SilentSystemResolver::~SilentSystemResolver()
{
    auto& s = silence();
    {
        const std::lock_guard<std::mutex> guard (s.lock);
        s.suffix.clear();
        ++s.generation;
    }
    s.ended.notify_all();
}

int SilentSystemResolver::asked() const
{
    auto& s = silence();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.asked;
}

} // namespace testing_support
