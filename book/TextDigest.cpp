/*
 * Writes the 64-bit FNV-1a hash of the text's bytes as 16 lowercase hex digits, most significant
 * nibble first, zero-padded.
 */
#include "book/TextDigest.h"

#include "language/Fnv1a.h"

namespace corvel
{

std::string textDigest (const std::string& text)
{
    uint64_t hash = fnv1a64 (text);
    static const char* digits = "0123456789abcdef";
    std::string out (16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<size_t> (i)] = digits[hash & 0xf];
    return out;
}

} // namespace corvel
