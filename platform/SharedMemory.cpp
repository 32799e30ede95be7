#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

void* openSharedMemory (const std::string& objectName, size_t byteCount)
{
    if (objectName.size() < 2 || objectName[0] != '/' || byteCount == 0)
        return nullptr;

    const int fd = ::shm_open (objectName.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;

    struct stat info {};
    bool usable = ::fstat (fd, &info) == 0 && info.st_uid == ::geteuid();
    if (usable && static_cast<uint64_t> (info.st_size) < byteCount)
    {
        // Never shrink: a racing opener may already have grown it.
        usable = ::ftruncate (fd, static_cast<off_t> (byteCount)) == 0
              && ::fstat (fd, &info) == 0
              && static_cast<uint64_t> (info.st_size) >= byteCount;
    }

    void* view = nullptr;
    if (usable)
    {
        view = ::mmap (nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED)
            view = nullptr;
    }
    ::close (fd); // the mapping keeps the object alive
    return view;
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
