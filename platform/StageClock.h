#pragma once

#include <chrono>

namespace platform
{

/** Receives the duration of one named stage of a user action, in ms. */
using StageSink = void (*) (const char* stage, double milliseconds);

/** Installs the process's stage sink (null: none). The benchmark programs
    install one to break a click down into its stages; without one, a
    ScopedStage costs one atomic load. Message thread, while no stage runs. */
void setStageSink (StageSink sink) noexcept;
StageSink stageSink() noexcept;

/** Times the scope it lives in as the named stage, when a sink is installed.
    A stage that starts inside another on the same thread counts as part of
    the outer one, so the stages of one action add up. */
class ScopedStage
{
public:
    explicit ScopedStage (const char* name) noexcept;
    ~ScopedStage();
    ScopedStage (const ScopedStage&) = delete;
    ScopedStage& operator= (const ScopedStage&) = delete;

private:
    const char* stage;
    StageSink sink = nullptr;   ///< set on the outermost stage only
    bool counted = false;       ///< this stage is on the thread's count of open stages
    std::chrono::steady_clock::time_point start {};
};

} // namespace platform
