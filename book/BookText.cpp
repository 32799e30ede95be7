#include "book/BookText.h"

#include "book/TextHelpers.h"
#include "textguard/TextGuard.h"

#include <array>

namespace corvel
{

namespace
{
    constexpr uint32_t replacementCharacter = 0xFFFD;

    // Code points of the bytes 80..9F in Windows-1252; the five unassigned
    // bytes keep their own value, as Windows' own conversion does.
    constexpr std::array<uint16_t, 32> windows1252High {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

    struct NamedEntity
    {
        const char* name;
        uint32_t codePoint;
    };

    constexpr std::array<NamedEntity, 39> namedEntities { {
        { "amp", 38 }, { "lt", 60 }, { "gt", 62 }, { "quot", 34 }, { "apos", 39 },
        { "nbsp", 160 }, { "mdash", 8212 }, { "ndash", 8211 }, { "hellip", 8230 },
        { "laquo", 171 }, { "raquo", 187 }, { "iexcl", 161 }, { "iquest", 191 },
        { "lsquo", 8216 }, { "rsquo", 8217 }, { "ldquo", 8220 }, { "rdquo", 8221 },
        { "aacute", 225 }, { "eacute", 233 }, { "iacute", 237 }, { "oacute", 243 }, { "uacute", 250 },
        { "Aacute", 193 }, { "Eacute", 201 }, { "Iacute", 205 }, { "Oacute", 211 }, { "Uacute", 218 },
        { "ntilde", 241 }, { "Ntilde", 209 }, { "uuml", 252 }, { "Uuml", 220 },
        { "agrave", 224 }, { "egrave", 232 }, { "ograve", 242 }, { "ccedil", 231 },
        { "ordf", 170 }, { "ordm", 186 }, { "middot", 183 }, { "shy", 173 } } };

    /** The value of an entity name between "&" and ";", or 0 when the name
        is neither a number nor one of the named entities. At most 9
        characters reach here, so a number fits 32 bits. */
    uint32_t entityValue (const std::string& name) noexcept
    {
        if (name.size() < 2 || name[0] != '#')
            return namedEntityCodePoint (name);
        const bool hexadecimal = name[1] == 'x' || name[1] == 'X';
        const size_t first = hexadecimal ? 2 : 1;
        if (first >= name.size())
            return 0;
        uint32_t value = 0;
        for (size_t i = first; i < name.size(); ++i)
        {
            const char c = name[i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t> (c - '0');
            else if (hexadecimal && c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t> (c - 'a' + 10);
            else if (hexadecimal && c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t> (c - 'A' + 10);
            else
                return 0;
            value = value * (hexadecimal ? 16u : 10u) + digit;
        }
        return value;
    }

    /** The text an entity's code point stands for in a book's text. */
    void appendEntity (std::string& out, uint32_t codePoint)
    {
        if (codePoint == 173)                       // soft hyphen: only a hint where a word may break
            return;
        if (codePoint == 160 || codePoint < 0x20)   // no-break space, and C0 controls that a page may not hold
            out += ' ';
        else if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            appendUtf8 (out, replacementCharacter);
        else
            appendUtf8 (out, codePoint);
    }
}

std::string windows1252ToUtf8 (const char* bytes, size_t size)
{
    std::string out;
    out.reserve (size + size / 4);
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = static_cast<uint8_t> (bytes[i]);
        if (byte < 0x80)
            out += static_cast<char> (byte);
        else if (byte <= 0x9F)
            appendUtf8 (out, windows1252High[byte - 0x80u]);
        else
            appendUtf8 (out, byte);
    }
    return out;
}

namespace
{
    /** UTF-16 bytes after their byte-order mark as UTF-8; a lone surrogate
        and an odd last byte become U+FFFD. */
    std::string utf16ToUtf8 (const unsigned char* bytes, size_t size, bool bigEndian)
    {
        std::string out;
        out.reserve (size);
        textguard::appendUtf16AsUtf8 (out, bytes, size, bigEndian);
        if (size % 2 != 0)
            appendUtf8 (out, replacementCharacter);
        return out;
    }
}

std::string decodeTextBytes (const char* bytes, size_t size)
{
    const auto* u = reinterpret_cast<const unsigned char*> (bytes);
    // The UTF-8 mark says only how the rest is stored: left in, it would
    // hide a Markdown file's opening "---" from the metadata reader.
    if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
    {
        bytes += 3;
        u += 3;
        size -= 3;
    }
    std::string text;
    if (size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)))
        text = utf16ToUtf8 (u + 2, size - 2, u[0] == 0xFE);
    else if (textguard::isValidUtf8 (bytes, size))
        text = std::string (bytes, size);
    else
        text = windows1252ToUtf8 (bytes, size);
    replaceNulBytes (text);
    return text;
}

std::string repairUtf8 (const char* bytes, size_t size)
{
    std::string out;
    out.reserve (size);
    size_t i = 0;
    while (i < size)
    {
        const auto length = textguard::utf8SequenceLength (bytes, size, i);
        if (length == 0)
        {
            appendUtf8 (out, replacementCharacter);
            ++i;
            continue;
        }
        out.append (bytes + i, length);
        i += length;
    }
    return out;
}

int64_t countLetterBytes (const std::string& text) noexcept
{
    int64_t count = 0;
    for (const char c : text)
    {
        const auto byte = static_cast<uint8_t> (c);
        if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))
            ++count;
    }
    return count;
}

uint32_t namedEntityCodePoint (const std::string& name) noexcept
{
    for (const auto& entity : namedEntities)
        if (name == entity.name)
            return entity.codePoint;
    return 0;
}

std::string decodeHtmlEntitiesUtf8 (const std::string& text)
{
    if (text.find ('&') == std::string::npos)
        return text;

    // The ";" must come within 10 characters of the "&". Entity names are
    // ASCII, so counting bytes instead of characters changes no result: a
    // multi-byte character in between makes the name unknown either way.
    constexpr size_t longestReach = 10;
    std::string out;
    out.reserve (text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '&')
        {
            out += text[i++];
            continue;
        }
        size_t semicolon = i + 1;
        while (semicolon < text.size() && semicolon - i <= longestReach && text[semicolon] != ';')
            ++semicolon;
        if (semicolon < text.size() && semicolon - i <= longestReach && text[semicolon] == ';')
        {
            if (const auto codePoint = entityValue (text.substr (i + 1, semicolon - i - 1)); codePoint != 0)
            {
                appendEntity (out, codePoint);
                i = semicolon + 1;
                continue;
            }
        }
        out += '&';
        ++i;
    }
    return out;
}

juce::String decodeHtmlEntities (const juce::String& text)
{
    if (! text.containsChar ('&'))
        return text;
    return juce::String::fromUTF8 (decodeHtmlEntitiesUtf8 (text.toStdString()).c_str());
}

} // namespace corvel
