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
    if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; code = lead & 0x1Fu; smallest = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0Fu; smallest = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07u; smallest = 0x10000; }
    if (length == 0 || length > size - i)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<uint8_t> (bytes[i + k]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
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

} // namespace textguard
