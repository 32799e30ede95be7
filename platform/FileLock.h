#pragma once

#include <string>

namespace platform
{

/** An advisory lock between processes (and between threads of one
    process), held on a small lock file for the life of the object: flock on
    its own open file, so two holders in one process exclude each other too.
    Waits up to timeoutMs for another holder to let go, then gives up
    (isLocked false). The lock file is created when missing and never
    removed. Not for the audio thread. */
class ScopedFileLock
{
public:
    ScopedFileLock (const std::string& lockFilePath, int timeoutMs);
    ~ScopedFileLock();

    bool isLocked() const noexcept { return locked; }
    /** The system's reason when the lock file could not be opened or
        created (a read-only folder, a full disk); empty when it was opened,
        whether or not the lock was then had within the wait. */
    const std::string& openError() const noexcept { return openFailure; }

    ScopedFileLock (const ScopedFileLock&) = delete;
    ScopedFileLock& operator= (const ScopedFileLock&) = delete;

private:
    int fd = -1;
    bool locked = false;
    std::string openFailure;
};

} // namespace platform
