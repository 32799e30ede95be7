#pragma once

#include "net/HostResolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testing_support
{

/** For one scope, a name lookup that never answers, as a DNS server that
    drops every query; the lookups it holds end with the scope. With
    giveUpAfterMs, each lookup ends after that long with no address, as the
    system resolver gives up on such a server after its time-out. */
class DeadResolver
{
public:
    explicit DeadResolver (int giveUpAfterMs = 0)
    {
        net::setHostLookupForTesting ([state = state, giveUpAfterMs] (const std::string&)
        {
            ++state->asked;
            std::unique_lock<std::mutex> guard (state->lock);
            if (giveUpAfterMs > 0)
                state->released.wait_for (guard, std::chrono::milliseconds (giveUpAfterMs), [&state] { return state->over; });
            else
                state->released.wait (guard, [&state] { return state->over; });
            return std::vector<std::string>();
        });
    }

    ~DeadResolver()
    {
        net::setHostLookupForTesting ({});
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->over = true;
        }
        state->released.notify_all();
    }

    /** How many lookups it has been asked for. [any thread] */
    int asked() const { return state->asked.load(); }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable released;
        bool over = false;
        std::atomic<int> asked { 0 };
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace testing_support
