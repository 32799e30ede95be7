#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

/** Opens the named shared-memory object of the current user, creating it
    zero-filled when it does not exist, and maps its first byteCount bytes
    read-write into this process (the Linux form of a page-file-backed
    CreateFileMapping followed by MapViewOfFile). objectName is a POSIX name
    ("/name"). The object is created with mode 0600; an object owned by
    another user, or one that cannot be grown to byteCount, is refused. The
    object is grown only when it is smaller, so racing openers agree on the
    size and nobody maps a zero-length object. The view stays mapped until
    the process ends; the object is never removed here. Null on any failure.
    Any thread. */
void* openSharedMemory (const std::string& objectName, size_t byteCount);

/** Removes the name of a shared-memory object (tests clean up the objects
    they made; the product never calls this). Any thread. */
bool removeSharedMemory (const std::string& objectName);

/** The effective user id of this process (numeric, for per-user names). */
uint32_t currentUserId();

} // namespace platform
