#pragma once

#include <cstdint>
#include <functional>

namespace corvel
{

/** What the book session needs of the processor that owns it. The session's
    library sits below the processor's, so it reaches the processor only
    through these operations, which the processor implements. Message thread. */
class SessionHost
{
public:
    /** Offered every generation seed first; -1 means "nothing to recompose,
        go on", 1 a recomposition that succeeded, 0 one that failed. */
    using GenerationHook = std::function<int32_t (int32_t seed)>;

    virtual ~SessionHost() = default;

    /** Installs the hook the orchestration driver offers each seed to; an
        empty hook removes it. */
    virtual void setGenerationHook (GenerationHook hook) = 0;
};

} // namespace corvel
