#pragma once

#include <juce_core/juce_core.h>

namespace net
{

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
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
};

/** Registers a stream in a token for its lifetime (no-op without a token). */
class StreamRegistration
{
public:
    StreamRegistration (CancelToken* token, juce::WebInputStream& stream);
    ~StreamRegistration();

private:
    CancelToken* token;
    JUCE_DECLARE_NON_COPYABLE (StreamRegistration)
};

} // namespace net
