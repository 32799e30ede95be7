#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/** 64-bit FNV-1a over bytes, with the published offset basis and prime. */
constexpr uint64_t fnv1a64 (std::string_view bytes) noexcept
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes)
    {
        h ^= static_cast<uint8_t> (c);
        h *= 0x100000001b3ull;
    }
    return h;
}

/** 32-bit FNV-1a over bytes, with the published offset basis and prime:
    the seed of a character's theme, so it must never change. */
constexpr uint32_t fnv1a32 (std::string_view bytes) noexcept
{
    uint32_t h = 0x811c9dc5u;
    for (char c : bytes)
    {
        h ^= static_cast<uint8_t> (c);
        h *= 16777619u;
    }
    return h;
}

struct Fnv1aHash
{
    size_t operator() (const std::string& key) const noexcept { return static_cast<size_t> (fnv1a64 (key)); }
};
