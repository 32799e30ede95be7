#pragma once

#include "platform/CriticalSection.h"

namespace corvel
{

/** Scoped hold of the owning processor's state lock (SessionHost::projectStateLock),
    which is re-entrant per thread. */
class SessionStateGuard
{
public:
    explicit SessionStateGuard (platform::CriticalSection& lockToTake) : section (lockToTake) { section.enter(); }
    ~SessionStateGuard() { section.exit(); }

    SessionStateGuard (const SessionStateGuard&) = delete;
    SessionStateGuard& operator= (const SessionStateGuard&) = delete;

private:
    platform::CriticalSection& section;
};

} // namespace corvel
