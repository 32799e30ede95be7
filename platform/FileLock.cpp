#include "platform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{

ScopedFileLock::ScopedFileLock (const std::string& lockFilePath, int timeoutMs)
{
    fd = ::open (lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        openFailure = std::strerror (errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

ScopedFileLock::~ScopedFileLock()
{
    if (fd >= 0)
    {
        if (locked)
            ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

} // namespace platform
