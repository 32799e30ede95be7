#pragma once

#include "net/HostResolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testing_support
{

/** What a stand-in name lookup shares with the scope that installed it: how
    many lookups it was asked for, and the end of the scope, which lets go of
    every lookup it holds. Kept in a shared_ptr, as a held lookup may still be
    waking when the scope has ended. */
struct HeldLookups
{
    /** Holds the calling lookup until the scope ends or, with giveUpAfterMs
        above zero, until that long has passed (the system resolver giving up
        on a server that never answers). [lookup thread] */
    void hold (int giveUpAfterMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        if (giveUpAfterMs > 0)
            released.wait_for (guard, std::chrono::milliseconds (giveUpAfterMs), [this] { return over; });
        else
            released.wait (guard, [this] { return over; });
    }

    /** Lets go of every held lookup, and of every later one. [scope's thread] */
    void release()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            over = true;
        }
        released.notify_all();
    }

    std::atomic<int> asked { 0 };

private:
    std::mutex lock;
    std::condition_variable released;
    bool over = false;
};

/** For one scope, a name lookup that never answers, as a DNS server that
    drops every query; the lookups it holds end with the scope. With
    giveUpAfterMs, each lookup ends after that long with no address, as the
    system resolver gives up on such a server after its time-out. */
class DeadResolver
{
public:
    explicit DeadResolver (int giveUpAfterMs = 0)
    {
        net::setHostLookupForTesting ([held = held, giveUpAfterMs] (const std::string&)
        {
            ++held->asked;
            held->hold (giveUpAfterMs);
            return std::vector<std::string>();
        });
    }

    ~DeadResolver()
    {
        net::setHostLookupForTesting ({});
        held->release();
    }

    /** How many lookups it has been asked for. [any thread] */
    int asked() const { return held->asked.load(); }

private:
    std::shared_ptr<HeldLookups> held = std::make_shared<HeldLookups>();
};

} // namespace testing_support
