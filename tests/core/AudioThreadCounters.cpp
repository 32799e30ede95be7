#include "tests/core/AudioThreadCounters.h"

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUILLMERE_COUNTERS 0
#else
 #define QUILLMERE_COUNTERS 1
#endif

namespace
{
    thread_local bool counting = false;
    thread_local testing_support::AudioThreadCounts current;
}

namespace testing_support
{

AudioThreadCounter::AudioThreadCounter() noexcept
{
    current = {};
    counting = true;
}

AudioThreadCounter::~AudioThreadCounter() noexcept
{
    counting = false;
}

AudioThreadCounts AudioThreadCounter::counts() const noexcept
{
    const bool was = counting;
    counting = false;
    const auto copy = current;
    counting = was;
    return copy;
}

bool AudioThreadCounter::available() noexcept
{
    return QUILLMERE_COUNTERS != 0;
}

} // namespace testing_support

#if QUILLMERE_COUNTERS
// The C library's own allocator and lock, reached under their internal names
// (malloc) or looked up once behind this program's definitions (the locks).
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (counting)
            ++current.mallocs;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (counting)
            ++current.mallocs;
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size)
    {
        if (counting)
            ++current.reallocs;
        return __libc_realloc (block, size);
    }

    void free (void* block)
    {
        if (counting && block != nullptr)
            ++current.frees;
        __libc_free (block);
    }
}

namespace
{
    using LockFunction = int (*) (pthread_mutex_t*);

    // Found on first use; every thread finds the same function, so a race
    // between two first uses is harmless. Plain pointers: no static
    // initialisation that could itself take a lock.
    LockFunction realLock = nullptr;
    LockFunction realTryLock = nullptr;

    LockFunction nextLock (LockFunction& cached, const char* name)
    {
        if (cached == nullptr)
            cached = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        return cached;
    }
}

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (counting)
            ++current.locks;
        return nextLock (realLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (counting)
            ++current.locks;
        return nextLock (realTryLock, "pthread_mutex_trylock") (mutex);
    }
}
#endif
