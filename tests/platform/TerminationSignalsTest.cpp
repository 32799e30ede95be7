#include "platform/TerminationSignals.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace
{
    /** Runs the message loop until the count is reached or about ten seconds passed. */
    void pumpUntil (const std::vector<int>& received, size_t count)
    {
        for (int i = 0; i < 2000 && received.size() < count; ++i)
            testing_support::pumpMessagesFor (5);
    }
}

TEST (TerminationSignals, EachSignalReachesTheMessageThreadAndTheOldHandlersComeBack)
{
    struct sigaction before {};
    ASSERT_EQ (::sigaction (SIGHUP, nullptr, &before), 0);

    std::vector<int> received;
    ASSERT_TRUE (platform::watchTerminationSignals ([&received] (int signal) { received.push_back (signal); }));
    EXPECT_FALSE (platform::watchTerminationSignals ([] (int) {})); // one watch at a time

    // Raised here the process would end without the watch; with it the
    // numbers arrive in order, from the loop rather than the handler.
    ASSERT_EQ (::raise (SIGTERM), 0);
    ASSERT_EQ (::raise (SIGHUP), 0);
    ASSERT_EQ (::raise (SIGINT), 0);
    EXPECT_TRUE (received.empty());
    pumpUntil (received, 3);
    EXPECT_EQ (received, (std::vector<int> { SIGTERM, SIGHUP, SIGINT }));

    platform::stopWatchingTerminationSignals();
    struct sigaction after {};
    ASSERT_EQ (::sigaction (SIGHUP, nullptr, &after), 0);
    EXPECT_EQ (after.sa_handler, before.sa_handler);

    // A new watch after the end works again.
    ASSERT_TRUE (platform::watchTerminationSignals ([&received] (int signal) { received.push_back (signal); }));
    ASSERT_EQ (::raise (SIGTERM), 0);
    pumpUntil (received, 4);
    EXPECT_EQ (received.size(), 4u);
    platform::stopWatchingTerminationSignals();
}
