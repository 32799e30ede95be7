#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace platform
{

/** Why a shared-memory object was not mapped, or was given up later. */
enum class SharedMemoryProblem
{
    none,
    cannotOpen,     ///< shm_open failed for another reason than the object's owner or mode
    otherOwner,     ///< the object belongs to another user, who lets others change it
    otherOwnerClosed, ///< the object belongs to another user, who does not let us open it
    openMode,       ///< our object, but its group or others may read or change it
    ownModeClosed,  ///< our object, without read and write for us, and its mode cannot be put right
    cannotGrow,     ///< it could not be grown to the size asked for
    cannotMap,      ///< mmap failed
    shrunk          ///< it was cut below the mapped size after mapping (detected by sharedMemoryIntact)
};

/** Opens the named shared-memory object of the current user, creating it
    zero-filled when it does not exist, and maps its first byteCount bytes
    read-write into this process (the Linux form of a page-file-backed
    CreateFileMapping followed by MapViewOfFile). objectName is a POSIX name
    ("/name"). The object is created with mode 0600. An object of another
    user is refused (whether or not it lets us open it), and so is one of
    ours that its group or others may read or change (someone else may hold
    it already); one of ours that nobody else may use but whose mode is not
    0600 (0700, 0400 after a chmod) is put back to 0600 and used. One that
    cannot be grown to byteCount is refused. The object is grown only when it is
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

/** Copies count bytes at offset of the object behind a view from
    openSharedMemory into out, through the object's descriptor (pread) rather
    than the view: a read of an object that another process has cut short
    fails instead of raising SIGBUS. False, and the view given up as
    sharedMemoryIntact gives it up, when the object no longer holds the
    mapped size; false for a view this module did not map or a range beyond
    it. A system call: not for the audio thread. */
bool readSharedMemory (const void* view, size_t offset, void* out, size_t count) noexcept;

/** Writes count bytes from in at offset of the object behind a view, through
    its descriptor (pwrite), after checking that the object still holds the
    mapped size (a write past a cut end would grow the object again, never
    fault). False as for readSharedMemory. Not interlocked: a peer may see
    a word half written, so what must come after something else (a command's
    sequence after its values) is written by a later call. Not for the
    audio thread. */
bool writeSharedMemory (const void* view, size_t offset, const void* in, size_t count) noexcept;

/** Whether objectName still opens the object behind a view from
    openSharedMemory: the same file (device and inode) in /dev/shm as the
    view's descriptor. False once the name was removed, or removed and made
    again (another host or a cleaner): the view then holds an object nobody
    who opens the name will see. Two stat calls; no allocation. Not for the
    audio thread. */
bool sharedMemoryIsNamed (const void* view, const std::string& objectName) noexcept;

/** The identity (device, inode) of the object objectName opens now, or
    {0, 0} when there is none. One stat call. */
std::pair<uint64_t, uint64_t> sharedMemoryNameIdentity (const std::string& objectName) noexcept;

/** Removes the name of a shared-memory object (tests clean up the objects
    they made; the product never calls this). Any thread. */
bool removeSharedMemory (const std::string& objectName);

/** The effective user id of this process (numeric, for per-user names). */
uint32_t currentUserId();

} // namespace platform
