#pragma once

#include <cstdint>

namespace testing_support
{

/** What the calling thread did between start and stop: heap calls (malloc,
    calloc, realloc, free, and through them new and delete) and mutex locks
    (lock and try-lock, whoever's mutex). Only the thread that started the
    count is counted, so the message thread and the test framework around it
    stay out of the figures.

    The counters replace the C library's entry points in the test program and
    forward to it; under a sanitizer, which replaces the same entry points,
    they are off and available() is false. */
struct AudioThreadCounts
{
    int64_t mallocs = 0;
    int64_t reallocs = 0;
    int64_t frees = 0;
    int64_t locks = 0;

    int64_t allocations() const noexcept { return mallocs + reallocs + frees; }
};

class AudioThreadCounter
{
public:
    AudioThreadCounter() noexcept;  ///< starts counting on this thread
    ~AudioThreadCounter() noexcept; ///< stops counting

    AudioThreadCounts counts() const noexcept;

    static bool available() noexcept;

private:
    AudioThreadCounter (const AudioThreadCounter&) = delete;
    AudioThreadCounter& operator= (const AudioThreadCounter&) = delete;
};

} // namespace testing_support
