#include "textguard/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <limits>

namespace textguard
{
namespace
{
    /** The position just past the first occurrence of token at or after
        from; size when there is none (an unclosed construct runs to the
        end, and the parser refuses it). */
    size_t pastToken (const char* text, size_t size, size_t from, const char* token) noexcept
    {
        const size_t length = std::strlen (token);
        for (size_t i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, token, length) == 0)
                return i + length;
        return size;
    }

    bool startsWith (const char* text, size_t size, size_t at, const char* token) noexcept
    {
        const size_t length = std::strlen (token);
        return at + length <= size && std::memcmp (text + at, token, length) == 0;
    }

    /** What begins at a "<": the two scans (the check and the attribute
        lifting) read markup alike through this, so they never disagree on
        where a tag is. */
    enum class Markup
    {
        comment,     ///< "<!--", skipped to "-->"
        cdata,       ///< "<![CDATA[", skipped to "]]>"
        instruction, ///< "<?", skipped to "?>"
        declaration, ///< any other "<!" (DOCTYPE, ENTITY ...); not read past
        endTag,      ///< "</", skipped to ">"
        startTag     ///< anything else; the caller reads it
    };

    /** The kind of markup at text[at] (a "<"), and in past where it ends for
        those read whole (at itself for a declaration or a start tag). */
    Markup markupAt (const char* text, size_t size, size_t at, size_t& past) noexcept
    {
        past = at;
        if (startsWith (text, size, at, "<!--"))
        {
            past = pastToken (text, size, at + 4, "-->");
            return Markup::comment;
        }
        if (startsWith (text, size, at, "<![CDATA["))
        {
            past = pastToken (text, size, at + 9, "]]>");
            return Markup::cdata;
        }
        if (startsWith (text, size, at, "<?"))
        {
            past = pastToken (text, size, at + 2, "?>");
            return Markup::instruction;
        }
        if (startsWith (text, size, at, "<!"))
            return Markup::declaration;
        if (startsWith (text, size, at, "</"))
        {
            past = pastToken (text, size, at + 2, ">");
            return Markup::endTag;
        }
        return Markup::startTag;
    }

    char asciiLower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c + ('a' - 'A')) : c; }

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    size_t skipSpace (const char* text, size_t size, size_t i) noexcept
    {
        while (i < size && isSpace (text[i]))
            ++i;
        return i;
    }

    /** Past an XML name: ASCII letters, digits, "_", "-", ":", "." and every
        byte of a multi-byte character (the parser takes letters of any
        script; reading more as a name only makes the scan stricter). */
    size_t skipName (const char* text, size_t size, size_t i) noexcept
    {
        while (i < size)
        {
            const auto c = static_cast<unsigned char> (text[i]);
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80))
                break;
            ++i;
        }
        return i;
    }

    bool matchesIgnoringCase (const char* text, size_t size, size_t at, const char* lowerToken) noexcept
    {
        const size_t length = std::strlen (lowerToken);
        if (at + length > size)
            return false;
        for (size_t k = 0; k < length; ++k)
            if (asciiLower (text[at + k]) != lowerToken[k])
                return false;
        return true;
    }

    /** The length of the reference starting with "&" at i, 0 when it is not
        one the parser reads in place: the five XML entities (any letter case,
        as the parser compares them) and decimal (1..12 digits) or hexadecimal
        (1..8 digits) character references. Any other name would send the
        parser looking for a declared entity, past quotes and tags up to the
        next ";". */
    size_t referenceLength (const char* text, size_t size, size_t i) noexcept
    {
        for (const char* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (matchesIgnoringCase (text, size, i, name))
                return std::strlen (name);
        if (! startsWith (text, size, i, "&#"))
            return 0;
        size_t k = i + 2;
        const bool hex = k < size && (text[k] == 'x' || text[k] == 'X');
        if (hex)
            ++k;
        const size_t digitsStart = k;
        while (k < size && (isDigit (text[k]) || (hex && asciiLower (text[k]) >= 'a' && asciiLower (text[k]) <= 'f')))
            ++k;
        const size_t digits = k - digitsStart;
        if (digits == 0 || digits > (hex ? 8u : 12u) || k >= size || text[k] != ';')
            return 0;
        return k + 1 - i;
    }

    void setReason (Refusal* why, Refusal reason) noexcept
    {
        if (why != nullptr)
            *why = reason;
    }

    void appendUtf8 (std::string& out, uint32_t c)
    {
        if (c < 0x80)
            out += static_cast<char> (c);
        else if (c < 0x800)
        {
            out += static_cast<char> (0xc0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char> (0xe0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (c >> 18));
            out += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    void appendBase64 (std::string& out, const std::string& bytes)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3)
        {
            const uint32_t v = (uint32_t (uint8_t (bytes[i])) << 16) | (uint32_t (uint8_t (bytes[i + 1])) << 8) | uint8_t (bytes[i + 2]);
            out += alphabet[v >> 18];
            out += alphabet[(v >> 12) & 63];
            out += alphabet[(v >> 6) & 63];
            out += alphabet[v & 63];
        }
        if (const size_t rest = bytes.size() - i; rest > 0)
        {
            const uint32_t v = (uint32_t (uint8_t (bytes[i])) << 16) | (rest == 2 ? uint32_t (uint8_t (bytes[i + 1])) << 8 : 0u);
            out += alphabet[v >> 18];
            out += alphabet[(v >> 12) & 63];
            out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
            out += '=';
        }
    }

    /** The value between from and to as JUCE's parser reads it, into out;
        false when a reference would not read as one character. The text
        passed checkXml, so every "&" starts a reference of referenceLength. */
    bool expandValue (const char* text, size_t from, size_t to, std::string& out)
    {
        out.clear();
        out.reserve (to - from);
        size_t i = from;
        while (i < to)
        {
            if (text[i] != '&')
            {
                const size_t run = i;
                while (i < to && text[i] != '&')
                    ++i;
                out.append (text + run, i - run);
                continue;
            }
            const size_t length = referenceLength (text, to, i);
            if (length == 0)
                return false;
            if (text[i + 1] != '#')
            {
                const char c = asciiLower (text[i + 1]);
                out += c == 'a' ? (asciiLower (text[i + 2]) == 'm' ? '&' : '\'') : c == 'q' ? '"' : c == 'l' ? '<' : '>';
            }
            else
            {
                const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
                uint64_t code = 0;
                for (size_t k = i + (hex ? 3 : 2); k + 1 < i + length; ++k)
                {
                    const char d = asciiLower (text[k]);
                    code = code * (hex ? 16u : 10u) + static_cast<uint64_t> (isDigit (d) ? d - '0' : d - 'a' + 10);
                }
                if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
                appendUtf8 (out, static_cast<uint32_t> (code));
            }
            i += length;
        }
        return true;
    }

    bool isAsciiXmlName (const char* text, size_t from, size_t to) noexcept
    {
        if (from >= to)
            return false;
        for (size_t k = from; k < to; ++k)
        {
            const char c = text[k];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
            if (! (letter || (k > from && (isDigit (c) || c == '-' || c == '.'))))
                return false;
        }
        return true;
    }

    /** The distinct names of a document, up to a limit: an open-addressing
        table of spans of the text, allocated once and never grown. */
    class NameSet
    {
    public:
        explicit NameSet (int64_t limit) noexcept : limit (limit)
        {
            if (limit <= 0)
                return;
            while (capacity < static_cast<size_t> (limit) * 2)
                capacity *= 2;
            slots.reset (new (std::nothrow) Slot[capacity]);
        }

        /** False when the name is one more than the limit allows (or the
            table could not be made); a limit of 0 takes every name. */
        bool add (const char* name, size_t length) noexcept
        {
            if (limit <= 0)
                return true;
            if (slots == nullptr)
                return false;
            uint64_t hash = 14695981039346656037ull;
            for (size_t k = 0; k < length; ++k)
                hash = (hash ^ static_cast<unsigned char> (name[k])) * 1099511628211ull;
            for (size_t at = static_cast<size_t> (hash) & (capacity - 1);; at = (at + 1) & (capacity - 1))
            {
                auto& slot = slots[at];
                if (slot.name == nullptr)
                {
                    if (++count > limit)
                        return false;
                    slot = { name, length };
                    return true;
                }
                if (slot.length == length && std::memcmp (slot.name, name, length) == 0)
                    return true;
            }
        }

    private:
        struct Slot
        {
            const char* name = nullptr;
            size_t length = 0;
        };
        int64_t limit;
        int64_t count = 0;
        size_t capacity = 16;
        std::unique_ptr<Slot[]> slots;
    };

    std::unique_ptr<juce::XmlElement> parseChecked (const char* utf8, size_t size, Refusal* why, const XmlLimits& limits)
    {
        if (size >= 3 && std::memcmp (utf8, "\xEF\xBB\xBF", 3) == 0)
        {
            utf8 += 3;
            size -= 3;
        }
        if (! isValidUtf8 (utf8, size))
        {
            setReason (why, Refusal::notUtf8);
            return nullptr;
        }
        if (const auto refusal = checkXml (utf8, size, limits); refusal != Refusal::none)
        {
            setReason (why, refusal);
            return nullptr;
        }
        std::unique_ptr<juce::XmlElement> element;
        if (limits.longValueTag != nullptr)
        {
            const auto lifted = liftLongAttributes (utf8, size, limits.longValueBytes, limits.longValueTag, limits.longValueNameKey);
            element = juce::parseXML (juce::String::fromUTF8 (lifted.data(), static_cast<int> (lifted.size())));
        }
        else
        {
            element = juce::parseXML (juce::String::fromUTF8 (utf8, static_cast<int> (size)));
        }
        setReason (why, element != nullptr ? Refusal::none : Refusal::malformed);
        return element;
    }
}

std::string liftLongAttributes (const char* text, size_t size, size_t minBytes, const char* tag, const char* nameKey)
{
    // The same reading as checkXml's, on text it accepted: only start tags
    // are rewritten, everything else is copied.
    std::string out;
    out.reserve (size + size / 3);
    std::string value, holders;
    int depth = 0;
    bool rootSeen = false;
    size_t copied = 0, i = 0;
    while (i < size && ! (rootSeen && depth == 0))
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        size_t past = i;
        const auto markup = markupAt (text, size, i, past);
        if (markup == Markup::declaration)
            break;
        if (markup == Markup::endTag)
            depth = std::max (0, depth - 1);
        if (markup != Markup::startTag)
        {
            i = past;
            continue;
        }

        const size_t nameStart = skipSpace (text, size, i + 1);
        i = skipName (text, size, nameStart);
        const size_t nameEnd = i;
        holders.clear();
        for (;;)
        {
            const size_t afterSpace = skipSpace (text, size, i);
            if (afterSpace >= size)
                return out.append (text + copied, size - copied);
            if (text[afterSpace] == '>' || startsWith (text, size, afterSpace, "/>"))
            {
                const bool selfClosing = text[afterSpace] == '/';
                i = afterSpace + (selfClosing ? 2 : 1);
                rootSeen = true;
                if (! holders.empty())
                {
                    out.append (text + copied, afterSpace - copied);
                    out += '>';
                    out += holders;
                    if (selfClosing)
                        out.append ("</").append (text + nameStart, nameEnd - nameStart).append (">");
                    copied = i;
                }
                if (! selfClosing)
                    ++depth;
                break;
            }
            const size_t attributeName = afterSpace;
            const size_t attributeNameEnd = skipName (text, size, attributeName);
            i = skipSpace (text, size, skipSpace (text, size, attributeNameEnd) + 1); // past "="
            const char quote = text[i];
            const size_t valueStart = ++i;
            bool references = false;
            while (i < size && text[i] != quote)
            {
                references = references || text[i] == '&';
                ++i;
            }
            const size_t valueEnd = i++;
            if (references && valueEnd - valueStart > minBytes && isAsciiXmlName (text, attributeName, attributeNameEnd)
                && expandValue (text, valueStart, valueEnd, value))
            {
                // The attribute and the white space before it leave the tag.
                out.append (text + copied, afterSpace - copied);
                copied = i;
                holders.append ("<").append (tag).append (" ").append (nameKey).append ("=\"");
                holders.append (text + attributeName, attributeNameEnd - attributeName).append ("\">");
                appendBase64 (holders, value);
                holders.append ("</").append (tag).append (">");
            }
        }
    }
    return out.append (text + copied, size - copied);
}

Refusal checkXml (const char* text, size_t size, const XmlLimits& limits) noexcept
{
    // The scan reads the text as JUCE's parser does and refuses whatever it
    // cannot read with certainty, so that its depth is never below the
    // parser's: the parser goes on after many errors, and a quote or an
    // entity it reads differently could hide elements from a looser count.
    int depth = 0;
    int64_t elements = 0, attributes = 0;
    NameSet names (limits.maxNames);
    bool rootSeen = false;
    size_t i = 0;
    while (i < size && ! (rootSeen && depth == 0)) // the parser reads one root element
    {
        const char c = text[i];
        if (c == '&')
        {
            const size_t length = referenceLength (text, size, i);
            if (length == 0)
                return Refusal::unsupported;
            i += length;
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        size_t past = i;
        const auto markup = markupAt (text, size, i, past);
        // Inside an element JUCE 7's parser loops for ever on a processing
        // instruction followed by text; the program writes none there, only
        // the declaration before the root.
        if (markup == Markup::instruction && depth > 0)
            return Refusal::unsupported;
        if (markup == Markup::declaration)
            return Refusal::declaration; // DOCTYPE, ENTITY, ELEMENT, ATTLIST, NOTATION ...
        if (markup == Markup::endTag && depth > 0)
            --depth;
        if (markup != Markup::startTag)
        {
            i = past;
            continue;
        }

        // A start tag: "<", a name, then attributes name="value" or
        // name='value' separated by white space, then ">" or "/>".
        const size_t nameStart = skipSpace (text, size, i + 1);
        i = skipName (text, size, nameStart);
        if (i == nameStart)
            return Refusal::unsupported;
        if (limits.maxElements > 0 && ++elements > limits.maxElements)
            return Refusal::tooLarge;
        if (! names.add (text + nameStart, i - nameStart))
            return Refusal::tooManyNames;
        for (;;)
        {
            const size_t afterSpace = skipSpace (text, size, i);
            if (afterSpace >= size)
                return Refusal::unsupported;
            if (text[afterSpace] == '>' || startsWith (text, size, afterSpace, "/>"))
            {
                const bool selfClosing = text[afterSpace] == '/';
                i = afterSpace + (selfClosing ? 2 : 1);
                rootSeen = true;
                if (! selfClosing && ++depth > limits.maxDepth)
                    return Refusal::tooDeep;
                break;
            }
            if (afterSpace == i)
                return Refusal::unsupported; // attributes are separated by white space
            i = skipName (text, size, afterSpace);
            if (i == afterSpace)
                return Refusal::unsupported;
            if (limits.maxAttributes > 0 && ++attributes > limits.maxAttributes)
                return Refusal::tooLarge;
            if (! names.add (text + afterSpace, i - afterSpace))
                return Refusal::tooManyNames;
            i = skipSpace (text, size, i);
            if (i >= size || text[i] != '=')
                return Refusal::unsupported;
            i = skipSpace (text, size, i + 1);
            if (i >= size || (text[i] != '"' && text[i] != '\''))
                return Refusal::unsupported;
            const char quote = text[i];
            const size_t valueStart = ++i;
            while (i < size && text[i] != quote)
            {
                if (text[i] == '<')
                    return Refusal::unsupported; // never raw in a value
                if (text[i] == '&')
                {
                    const size_t length = referenceLength (text, size, i);
                    if (length == 0)
                        return Refusal::unsupported;
                    i += length;
                }
                else
                    ++i;
            }
            if (i >= size)
                return Refusal::unsupported;
            if (limits.maxAttributeBytes > 0 && i - valueStart > limits.maxAttributeBytes)
                return Refusal::attributeTooLong;
            ++i; // past the closing quote
        }
    }
    return Refusal::none;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, Refusal* why, const XmlLimits& limits)
{
    // juce::String holds valid UTF-8 already; the check reads its bytes in place.
    const char* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    if (const auto refusal = checkXml (utf8, size, limits); refusal != Refusal::none)
    {
        setReason (why, refusal);
        return nullptr;
    }
    auto element = juce::parseXML (text);
    setReason (why, element != nullptr ? Refusal::none : Refusal::malformed);
    return element;
}

std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size, Refusal* why, const XmlLimits& limits)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max()))
    {
        setReason (why, Refusal::malformed);
        return nullptr;
    }
    return parseChecked (static_cast<const char*> (data), size, why, limits);
}

std::string_view xmlTextOfBinary (const void* data, size_t size)
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    // The stored length may claim more than the block holds, and the text
    // ends at its zero byte as JUCE's reader ends it.
    const auto* text = static_cast<const char*> (data) + 8;
    size_t length = std::min<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4), size - 8);
    if (const void* zero = std::memchr (text, 0, length); zero != nullptr)
        length = static_cast<size_t> (static_cast<const char*> (zero) - text);
    return { text, length };
}

std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, size_t size, Refusal* why, const XmlLimits& limits)
{
    const auto text = xmlTextOfBinary (data, size);
    if (text.empty())
    {
        setReason (why, Refusal::malformed);
        return nullptr;
    }
    return parseXmlBytes (text.data(), text.size(), why, limits);
}

} // namespace textguard
