/*
 * Checks and converts UTF-8. utf8SequenceLength decodes one sequence at a position and returns 0
 * for anything ill-formed, and isValidUtf8 steps through the buffer by those lengths, failing at
 * the first 0. appendUtf16AsUtf8 joins surrogate pairs, turns lone surrogates into U+FFFD, and
 * encodes each code point through appendUtf8.
 */
#include "textguard/TextGuard.h"

#include <cstdint>

namespace textguard
{

size_t utf8SequenceLength (const char* bytes, size_t size, size_t i) noexcept
{
    const auto lead = static_cast<uint8_t> (bytes[i]);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t code = 0, smallest = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up would
    // exceed U+10FFFF, so they keep length 0 and are refused.
    if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; code = lead & 0x1Fu; smallest = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0Fu; smallest = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07u; smallest = 0x10000; }
    // size - i cannot underflow because the caller keeps i < size.
    if (length == 0 || length > size - i)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<uint8_t> (bytes[i + k]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // For example, E0 80 80 decodes to 0, below the smallest three-byte value 0x800, so this
    // overlong form is refused.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isValidUtf8 (const char* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const auto length = utf8SequenceLength (bytes, size, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

void appendUtf16AsUtf8 (std::string& out, const unsigned char* b, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t i) -> uint32_t
    {
        return bigEndian ? (uint32_t) ((b[i] << 8) | b[i + 1]) : (uint32_t) (b[i] | (b[i + 1] << 8));
    };
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        uint32_t c = unitAt (i);
        // i + 3 < size ensures both bytes of the low unit exist.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size)
        {
            const uint32_t low = unitAt (i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8 (out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A high surrogate without a low one, or a stray low one, becomes U+FFFD, which keeps
        // appendUtf8's rule that no surrogate is passed.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        appendUtf8 (out, c);
    }
}

} // namespace textguard
