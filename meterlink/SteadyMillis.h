#pragma once

#include <cstdint>

// The one clock of the meter link: a monotonic millisecond count truncated
// to 32 bits, the same in every process of the machine, so a meter's
// heartbeat compares with the main plug-in's reading. It wraps every 49.7
// days; ages are signed 32-bit differences, so a heartbeat written just after
// the reader took its time (age -1) is young, not 4.29e9 ms old.

/** Milliseconds of the monotonic clock, truncated to 32 bits. Tests replace it
    through platform::setMillisecondCounterSource. Any thread. */
uint32_t steadyMillis() noexcept;

/** now - then as a signed difference in milliseconds. */
constexpr int32_t millisAge (uint32_t now, uint32_t then) noexcept
{
    return static_cast<int32_t> (now - then);
}

constexpr int32_t liveHeartbeatMillis = 3000;      ///< a slot is live while its heartbeat is younger
constexpr int32_t staleTakeOverMillis = 30000;     ///< a slot older than this may be taken over
constexpr int32_t heartbeatIntervalMillis = 500;   ///< how often a meter beats

/** A heartbeat younger than 3000 ms (one written after now counts as young). */
constexpr bool heartbeatIsLive (uint32_t now, uint32_t heartbeat) noexcept
{
    return millisAge (now, heartbeat) < liveHeartbeatMillis;
}

/** A heartbeat older than 30000 ms: its meter is gone. */
constexpr bool heartbeatIsStale (uint32_t now, uint32_t heartbeat) noexcept
{
    return millisAge (now, heartbeat) > staleTakeOverMillis;
}
