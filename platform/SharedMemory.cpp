#include "platform/SharedMemory.h"

#include <array>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{
    /** The views this process mapped, with the descriptor kept open to
        check the object's size. A fixed table (a process maps one or two
        blocks), filled once per view and never emptied, so readers need no
        lock. */
    struct MappedView
    {
        std::atomic<const void*> view { nullptr };
        int fd = -1;
        size_t bytes = 0;
        std::atomic<bool> gone { false };
    };

    constexpr size_t maxViews = 64;
    std::array<MappedView, maxViews> mappedViews;
    std::mutex registerMutex;

    bool registerView (void* view, int fd, size_t bytes)
    {
        const std::lock_guard<std::mutex> lock (registerMutex);
        for (auto& entry : mappedViews)
        {
            if (entry.view.load() == nullptr)
            {
                entry.fd = fd;
                entry.bytes = bytes;
                entry.view.store (view); // published last
                return true;
            }
        }
        return false;
    }

    void report (SharedMemoryProblem* problem, SharedMemoryProblem what)
    {
        if (problem != nullptr)
            *problem = what;
    }
}

void* openSharedMemory (const std::string& objectName, size_t byteCount, SharedMemoryProblem* problem)
{
    report (problem, SharedMemoryProblem::none);
    if (objectName.size() < 2 || objectName[0] != '/' || byteCount == 0)
    {
        report (problem, SharedMemoryProblem::cannotOpen);
        return nullptr;
    }

    const int fd = ::shm_open (objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        report (problem, SharedMemoryProblem::cannotOpen);
        return nullptr;
    }

    struct stat info {};
    auto fail = [fd, problem] (SharedMemoryProblem what) -> void* {
        ::close (fd);
        report (problem, what);
        return nullptr;
    };
    if (::fstat (fd, &info) != 0)
        return fail (SharedMemoryProblem::cannotOpen);
    if (info.st_uid != ::geteuid())
        return fail (SharedMemoryProblem::otherOwner);
    // Another mode means somebody else made it readable or writable by
    // others (the creation mode is 0600, less the umask).
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        return fail (SharedMemoryProblem::openMode);
    if (static_cast<uint64_t> (info.st_size) < byteCount)
    {
        // Never shrink: a racing opener may already have grown it.
        if (::ftruncate (fd, static_cast<off_t> (byteCount)) != 0 || ::fstat (fd, &info) != 0
            || static_cast<uint64_t> (info.st_size) < byteCount)
            return fail (SharedMemoryProblem::cannotGrow);
    }

    void* view = ::mmap (nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail (SharedMemoryProblem::cannotMap);
    if (! registerView (view, fd, byteCount))
    {
        ::munmap (view, byteCount);
        return fail (SharedMemoryProblem::cannotMap);
    }
    // The descriptor stays open for the size checks; the view stays mapped.
    return view;
}

bool sharedMemoryIntact (const void* view) noexcept
{
    if (view == nullptr)
        return false;
    for (auto& entry : mappedViews)
    {
        if (entry.view.load() != view)
            continue;
        if (entry.gone.load())
            return false;
        struct stat info {};
        if (::fstat (entry.fd, &info) == 0 && static_cast<uint64_t> (info.st_size) >= entry.bytes)
            return true;
        // Cut short under us: swap the pages for private zeroes at the same
        // address, so a reader racing with this check cannot fault later.
        if (! entry.gone.exchange (true))
            ::mmap (const_cast<void*> (view), entry.bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return false;
    }
    return false;
}

bool removeSharedMemory (const std::string& objectName)
{
    return ::shm_unlink (objectName.c_str()) == 0;
}

uint32_t currentUserId()
{
    return static_cast<uint32_t> (::geteuid());
}

} // namespace platform
