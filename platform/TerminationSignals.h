#pragma once

#include <functional>

// The requests to end the program that come as signals on Linux: SIGTERM
// (logout, shutdown, a service manager), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal closed). The handler does nothing but write the
// signal's number into a pipe, which is async-signal-safe; the message
// thread reads the pipe through its own event loop and answers there, where
// the program may lock, allocate and write files.

namespace platform
{

/** From now on each of the three signals calls onSignal (with the signal's
    number) on the message thread instead of ending the process. Replaces
    any handler set before (JUCE's own for SIGINT among them). False when the
    pipe or a handler could not be set up; then nothing changed. Message
    thread, after the message manager exists; one watch at a time. */
bool watchTerminationSignals (std::function<void (int)> onSignal);

/** Puts back the handlers that were there before the watch, and closes the
    pipe. Nothing happens without a watch. Message thread. */
void stopWatchingTerminationSignals();

} // namespace platform
