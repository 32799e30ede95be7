#pragma once

#include <string>

namespace corvel
{

/** A short fingerprint of a text (16 lowercase hexadecimal digits: 64-bit
    FNV-1a of its bytes), for telling one chapter's text, analysis or music
    from another's; not a protection against anyone. Any thread. */
std::string textDigest (const std::string& text);

} // namespace corvel
