#include "platform/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
namespace
{
    constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP };
    constexpr int numWatched = static_cast<int> (sizeof (watchedSignals) / sizeof (watchedSignals[0]));

    // Read by the handler: set before the handlers go in, cleared after they
    // are taken out, so the handler never sees a closed descriptor.
    volatile sig_atomic_t writeEnd = -1;
    int readEnd = -1;
    struct sigaction previous[numWatched];
    std::function<void (int)> callback;

    extern "C" void onTerminationSignal (int signal)
    {
        const int savedErrno = errno;
        const unsigned char number = static_cast<unsigned char> (signal);
        if (writeEnd >= 0)
            [[maybe_unused]] const auto written = ::write (writeEnd, &number, 1); // a full pipe already holds a wake-up
        errno = savedErrno;
    }

    void readSignals (int fd)
    {
        unsigned char numbers[16];
        for (;;)
        {
            const auto got = ::read (fd, numbers, sizeof (numbers));
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i)
                if (callback)
                    callback (numbers[i]);
        }
    }
}

bool watchTerminationSignals (std::function<void (int)> onSignal)
{
    if (readEnd >= 0 || ! onSignal)
        return false;

    int ends[2];
    if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;

    callback = std::move (onSignal);
    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, readSignals);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < numWatched; ++i)
    {
        if (::sigaction (watchedSignals[i], &action, &previous[i]) != 0)
        {
            for (int j = 0; j < i; ++j)
                ::sigaction (watchedSignals[j], &previous[j], nullptr);
            juce::LinuxEventLoop::unregisterFdCallback (readEnd);
            ::close (ends[0]);
            ::close (ends[1]);
            readEnd = writeEnd = -1;
            callback = nullptr;
            return false;
        }
    }
    return true;
}

void stopWatchingTerminationSignals()
{
    if (readEnd < 0)
        return;
    for (int i = 0; i < numWatched; ++i)
        ::sigaction (watchedSignals[i], &previous[i], nullptr);
    const int write = writeEnd;
    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (readEnd);
    ::close (write);
    readEnd = -1;
    callback = nullptr;
}

} // namespace platform
