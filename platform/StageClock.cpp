#include "platform/StageClock.h"

#include <atomic>

namespace platform
{

namespace
{
    std::atomic<StageSink> installedSink { nullptr };
    thread_local int openStages = 0;
}

void setStageSink (StageSink sink) noexcept
{
    installedSink.store (sink, std::memory_order_release);
}

StageSink stageSink() noexcept
{
    return installedSink.load (std::memory_order_acquire);
}

ScopedStage::ScopedStage (const char* name) noexcept
    : stage (name)
{
    const auto installed = stageSink();
    if (installed == nullptr)
        return;
    counted = true;
    if (openStages++ == 0)
    {
        sink = installed;
        start = std::chrono::steady_clock::now();
    }
}

ScopedStage::~ScopedStage()
{
    if (! counted)
        return;
    --openStages;
    if (sink != nullptr)
        sink (stage, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
}

} // namespace platform
