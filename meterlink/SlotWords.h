#pragma once

#include <cstdint>

// Interlocked access to the words of the shared block. Other processes use
// the same words at the same time: every write is an atomic exchange,
// compare-and-exchange or increment, every read one atomic 32-bit load.
// Floats travel as their bit patterns. Lock-free; any thread, the audio
// thread included.

uint32_t loadWord (const uint32_t& word) noexcept;
void storeWord (uint32_t& word, uint32_t value) noexcept;
/** True when word held expected and now holds desired; otherwise expected
    receives the value found. */
bool compareExchangeWord (uint32_t& word, uint32_t& expected, uint32_t desired) noexcept;
/** Adds 1 and returns the new value (wrapping). */
uint32_t incrementWord (uint32_t& word) noexcept;

inline int32_t loadInt (const uint32_t& word) noexcept { return static_cast<int32_t> (loadWord (word)); }
inline void storeInt (uint32_t& word, int32_t value) noexcept { storeWord (word, static_cast<uint32_t> (value)); }

/** The float whose bits the word holds, NaN and infinities included: the
    caller checks std::isfinite before using it. */
float loadFloat (const uint32_t& word) noexcept;
void storeFloat (uint32_t& word, float value) noexcept;
