#include "meterlink/SteadyMillis.h"

#include "platform/MillisecondClock.h"

// platform::millisecondCounter reads std::chrono::steady_clock, which is
// CLOCK_MONOTONIC on Linux: one time base for every process of the machine.
uint32_t steadyMillis() noexcept { return platform::millisecondCounter(); }
