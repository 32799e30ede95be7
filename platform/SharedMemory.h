#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

/** Why a shared-memory object was not mapped, or was given up later. */
enum class SharedMemoryProblem
{
    none,
    cannotOpen,     ///< shm_open failed (for instance: created by another user without access for us)
    otherOwner,     ///< the object exists and belongs to another user
    openMode,       ///< the object's permissions are not 0600: others could read or change it
    cannotGrow,     ///< it could not be grown to the size asked for
    cannotMap,      ///< mmap failed
    shrunk          ///< it was cut below the mapped size after mapping (detected by sharedMemoryIntact)
};

/** Opens the named shared-memory object of the current user, creating it
    zero-filled when it does not exist, and maps its first byteCount bytes
    read-write into this process (the Linux form of a page-file-backed
    CreateFileMapping followed by MapViewOfFile). objectName is a POSIX name
    ("/name"). The object is created with mode 0600; an object owned by
    another user, one whose mode is not exactly 0600, or one that cannot be
    grown to byteCount, is refused. The object is grown only when it is
    smaller, so racing openers agree on the size and nobody maps a
    zero-length object. The view stays mapped until the process ends; the
    object is never removed here. Null on any failure, with the reason in
    *problem when given. Any thread. */
void* openSharedMemory (const std::string& objectName, size_t byteCount, SharedMemoryProblem* problem = nullptr);

/** Whether the object behind a view from openSharedMemory still holds the
    mapped size. Touching a page that another process has cut off the object
    (a truncate of the shared-memory file) raises SIGBUS and kills the
    process, so every user of a view asks this before touching it. When the
    object has shrunk, the view is replaced in place by private zeroed
    memory (nothing that still holds a pointer into it can fault any more)
    and every later call answers false. One fstat of a memory-backed object
    and a few atomic loads: no allocation, no lock, no wait; safe on the
    audio thread. False for a view this module did not map. */
bool sharedMemoryIntact (const void* view) noexcept;

/** Removes the name of a shared-memory object (tests clean up the objects
    they made; the product never calls this). Any thread. */
bool removeSharedMemory (const std::string& objectName);

/** The effective user id of this process (numeric, for per-user names). */
uint32_t currentUserId();

} // namespace platform
