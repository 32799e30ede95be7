#include "platform/SharedMemory.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <string>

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

namespace
{
    /** The file of a POSIX shared-memory object: Linux keeps them in /dev/shm. */
    std::string objectFile (const std::string& objectName) { return "/dev/shm" + objectName; }

    constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
    constexpr mode_t groupOrOthers = S_IRWXG | S_IRWXO;

    /** Opens the object, creating it with mode 0600. An object of ours that
        does not let us open it, and that nobody else may use either (a
        chmod 0400, say), gets its mode put right first. */
    int openObject (const std::string& objectName, SharedMemoryProblem& why)
    {
        const int fd = ::shm_open (objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ownerReadWrite);
        if (fd >= 0 || errno != EACCES)
        {
            why = fd >= 0 ? SharedMemoryProblem::none : SharedMemoryProblem::cannotOpen;
            return fd;
        }
        struct stat info {};
        if (::stat (objectFile (objectName).c_str(), &info) != 0)
        {
            why = SharedMemoryProblem::cannotOpen;
            return -1;
        }
        if (info.st_uid != ::geteuid())
        {
            why = SharedMemoryProblem::otherOwnerClosed;
            return -1;
        }
        if ((info.st_mode & groupOrOthers) != 0)
        {
            why = SharedMemoryProblem::openMode;
            return -1;
        }
        if (::chmod (objectFile (objectName).c_str(), ownerReadWrite) != 0)
        {
            why = SharedMemoryProblem::ownModeClosed;
            return -1;
        }
        const int again = ::shm_open (objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
        why = again >= 0 ? SharedMemoryProblem::none : SharedMemoryProblem::ownModeClosed;
        return again;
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

    auto why = SharedMemoryProblem::none;
    const int fd = openObject (objectName, why);
    if (fd < 0)
    {
        report (problem, why);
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
    // Another user's: opened only because it lets others write (or we are
    // the administrator).
    if (info.st_uid != ::geteuid())
        return fail ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? SharedMemoryProblem::otherOwner
                                                               : SharedMemoryProblem::otherOwnerClosed);
    // Somebody else may read or change it, and may hold it open already:
    // taking the permissions back would not take that away.
    if ((info.st_mode & groupOrOthers) != 0)
        return fail (SharedMemoryProblem::openMode);
    // Nobody else can use it: only its owner's bits are off (0700, say).
    if ((info.st_mode & 07777) != ownerReadWrite && ::fchmod (fd, ownerReadWrite) != 0)
        return fail (SharedMemoryProblem::ownModeClosed);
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

namespace
{
    MappedView* findView (const void* view) noexcept
    {
        if (view == nullptr)
            return nullptr;
        for (auto& entry : mappedViews)
            if (entry.view.load() == view)
                return &entry;
        return nullptr;
    }

    /** The view and its range when both are usable: registered, not given
        up, the range inside the view and the object still whole. */
    MappedView* usableRange (const void* view, size_t offset, size_t count) noexcept
    {
        auto* entry = findView (view);
        if (entry == nullptr || offset > entry->bytes || count > entry->bytes - offset)
            return nullptr;
        return sharedMemoryIntact (view) ? entry : nullptr;
    }
}

bool readSharedMemory (const void* view, size_t offset, void* out, size_t count) noexcept
{
    auto* entry = usableRange (view, offset, count);
    if (entry == nullptr)
        return false;
    auto* to = static_cast<char*> (out);
    size_t done = 0;
    while (done < count)
    {
        const auto got = ::pread (entry->fd, to + done, count - done, static_cast<off_t> (offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            sharedMemoryIntact (view); // cut short meanwhile: given up for good
            return false;
        }
        done += static_cast<size_t> (got);
    }
    return true;
}

bool writeSharedMemory (const void* view, size_t offset, const void* in, size_t count) noexcept
{
    auto* entry = usableRange (view, offset, count);
    if (entry == nullptr)
        return false;
    const auto* from = static_cast<const char*> (in);
    size_t done = 0;
    while (done < count)
    {
        const auto put = ::pwrite (entry->fd, from + done, count - done, static_cast<off_t> (offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t> (put);
    }
    // Cut short while writing: the object may have grown back under this
    // write, but the view is given up all the same.
    return sharedMemoryIntact (view);
}

bool sharedMemoryIsNamed (const void* view, const std::string& objectName) noexcept
{
    const auto* entry = findView (view);
    if (entry == nullptr)
        return false;
    struct stat held {}, named {};
    char file[256];
    if (std::snprintf (file, sizeof file, "/dev/shm%s", objectName.c_str()) >= (int) sizeof file)
        return false;
    return ::fstat (entry->fd, &held) == 0 && ::stat (file, &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::pair<uint64_t, uint64_t> sharedMemoryNameIdentity (const std::string& objectName) noexcept
{
    char file[256];
    struct stat named {};
    if (std::snprintf (file, sizeof file, "/dev/shm%s", objectName.c_str()) >= (int) sizeof file
        || ::stat (file, &named) != 0)
        return { 0, 0 };
    return { static_cast<uint64_t> (named.st_dev), static_cast<uint64_t> (named.st_ino) };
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
