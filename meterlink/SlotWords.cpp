#include "meterlink/SlotWords.h"

#include <atomic>
#include <bit>

static_assert (std::atomic_ref<uint32_t>::is_always_lock_free,
               "the shared block needs lock-free 32-bit words: other processes use them");

namespace
{
    // The mapped words are written through, never copied: the const of a
    // reader's reference is dropped only to build the atomic view of a load.
    std::atomic_ref<uint32_t> view (const uint32_t& word) noexcept
    {
        return std::atomic_ref<uint32_t> (const_cast<uint32_t&> (word));
    }
}

uint32_t loadWord (const uint32_t& word) noexcept { return view (word).load (std::memory_order_seq_cst); }

void storeWord (uint32_t& word, uint32_t value) noexcept { view (word).exchange (value, std::memory_order_seq_cst); }

bool compareExchangeWord (uint32_t& word, uint32_t& expected, uint32_t desired) noexcept
{
    return view (word).compare_exchange_strong (expected, desired, std::memory_order_seq_cst);
}

uint32_t incrementWord (uint32_t& word) noexcept { return view (word).fetch_add (1u, std::memory_order_seq_cst) + 1u; }

float loadFloat (const uint32_t& word) noexcept { return std::bit_cast<float> (loadWord (word)); }

void storeFloat (uint32_t& word, float value) noexcept { storeWord (word, std::bit_cast<uint32_t> (value)); }
