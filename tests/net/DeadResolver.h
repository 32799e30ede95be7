#pragma once

#include "net/HostResolver.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testing_support
{

/** For one scope, a name lookup that never answers, as a DNS server that
    drops every query; the lookups it holds end with the scope. */
class DeadResolver
{
public:
    DeadResolver()
    {
        net::setHostLookupForTesting ([state = state] (const std::string&)
        {
            ++state->asked;
            std::unique_lock<std::mutex> guard (state->lock);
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
