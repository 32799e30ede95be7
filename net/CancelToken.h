#pragma once

#include <juce_core/juce_core.h>

namespace net
{

/** A transfer in flight that another thread may abort: abort wakes the
    thread that waits on it, which then gives up at once. */
class AbortableTransfer
{
public:
    virtual ~AbortableTransfer() = default;
    /** [any thread] */
    virtual void abort() = 0;
};

/** Lets another thread abort a request that waits on the network. It stays
    cancelled, and every later request through it gives up at its first check,
    until reset. The stream in flight is registered under the lock for exactly
    the time it exists, so cancel never touches a destroyed stream. Any thread. */
class CancelToken
{
public:
    bool isCancelled() const;
    /** Marks the token cancelled and aborts the stream in flight, if any. */
    void cancel();
    void reset();

private:
    friend class StreamRegistration;
    mutable juce::CriticalSection lock;
    AbortableTransfer* current = nullptr;
    bool cancelled = false;
};

/** Registers a transfer in a token for its lifetime (no-op without a token). */
class StreamRegistration
{
public:
    StreamRegistration (CancelToken* token, AbortableTransfer& transfer);
    ~StreamRegistration();

private:
    CancelToken* token;
    JUCE_DECLARE_NON_COPYABLE (StreamRegistration)
};

} // namespace net
