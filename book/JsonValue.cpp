#include "book/JsonValue.h"

#include "book/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

namespace corvel
{

namespace
{
    constexpr uint32_t replacementCharacter = 0xfffd;
    constexpr int32_t maxExponent = 400;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    bool isJsonSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    /** Advances past a number token of the tolerant grammar (sign, digits,
        fraction, exponent) whatever its value; false when none starts here. */
    bool skipNumberToken (const std::string& text, size_t& cursor)
    {
        size_t p = cursor;
        if (p < text.size() && (text[p] == '-' || text[p] == '+'))
            ++p;
        size_t digits = 0;
        for (; p < text.size() && isDigit (text[p]); ++p)
            ++digits;
        if (p < text.size() && text[p] == '.')
            for (++p; p < text.size() && isDigit (text[p]); ++p)
                ++digits;
        if (digits == 0)
            return false;
        if (p < text.size() && (text[p] == 'e' || text[p] == 'E'))
        {
            size_t q = p + 1;
            if (q < text.size() && (text[q] == '+' || text[q] == '-'))
                ++q;
            if (q < text.size() && isDigit (text[q]))
            {
                while (q < text.size() && isDigit (text[q]))
                    ++q;
                p = q;
            }
        }
        cursor = p;
        return true;
    }

    void skipSpace (const std::string& text, size_t& cursor)
    {
        while (cursor < text.size() && isJsonSpace (text[cursor]))
            ++cursor;
    }

    bool matchesWord (const std::string& text, size_t cursor, const char* word)
    {
        return text.compare (cursor, std::char_traits<char>::length (word), word) == 0;
    }

    bool readHex4 (const std::string& text, size_t pos, uint32_t& value)
    {
        if (pos + 4 > text.size())
            return false;
        value = 0;
        for (size_t i = pos; i < pos + 4; ++i)
        {
            const char c = text[i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')      digit = static_cast<uint32_t> (c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t> (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t> (c - 'A' + 10);
            else return false;
            value = value * 16 + digit;
        }
        return true;
    }

    /** Cursor on the opening quote. */
    bool readString (const std::string& text, size_t& cursor, std::string& out)
    {
        size_t pos = cursor + 1;
        out.clear();
        while (pos < text.size())
        {
            const char c = text[pos];
            if (c == '"')
            {
                cursor = pos + 1;
                return true;
            }
            if (c == '\0')
            {
                appendUtf8 (out, replacementCharacter);
                ++pos;
                continue;
            }
            if (c != '\\')
            {
                out += c;
                ++pos;
                continue;
            }
            if (pos + 1 >= text.size())
                return false;
            const char escaped = text[pos + 1];
            pos += 2;
            switch (escaped)
            {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'b': case 'f': case 'r': break;
                case 'u':
                {
                    uint32_t cp = 0;
                    if (! readHex4 (text, pos, cp))
                        return false;
                    pos += 4;
                    uint32_t low = 0;
                    if (cp >= 0xd800 && cp <= 0xdbff && pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] == 'u'
                        && readHex4 (text, pos + 2, low) && low >= 0xdc00 && low <= 0xdfff)
                    {
                        cp = (cp - 0xd800) * 0x400 + (low - 0xdc00) + 0x10000;
                        pos += 6;
                    }
                    else if ((cp >= 0xd800 && cp <= 0xdfff) || cp == 0)
                        cp = replacementCharacter; // a lone surrogate has no UTF-8 form; a NUL would cut the text
                    appendUtf8 (out, cp);
                    break;
                }
                case '\0': appendUtf8 (out, replacementCharacter); break;
                default: out += escaped; break;
            }
        }
        return false;
    }

    /** Decimal order of magnitude of a mantissa's first significant digit. */
    int64_t orderOfMagnitude (const std::string& integerDigits, const std::string& fractionDigits, int32_t exponent)
    {
        const size_t firstInteger = integerDigits.find_first_not_of ('0');
        if (firstInteger != std::string::npos)
            return static_cast<int64_t> (integerDigits.size() - firstInteger) - 1 + exponent;
        const size_t firstFraction = fractionDigits.find_first_not_of ('0');
        return -static_cast<int64_t> (firstFraction == std::string::npos ? 0 : firstFraction + 1) + exponent;
    }

    bool readArray (const std::string& text, size_t& cursor, int32_t depth, JsonValue& value)
    {
        value.kind = JsonValue::arrayKind;
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == ']')
        {
            cursor = pos + 1;
            return true;
        }
        for (;;)
        {
            skipSpace (text, pos);
            JsonValue element;
            if (! parseJsonValue (text, pos, depth + 1, element))
                return false;
            value.elements.push_back (std::move (element));
            skipSpace (text, pos);
            if (pos >= text.size())
                return false;
            if (text[pos] == ',')
            {
                ++pos;
                skipSpace (text, pos);
                if (pos < text.size() && text[pos] == ']')
                    break;
            }
            else if (text[pos] == ']')
                break;
            else
                return false;
        }
        cursor = pos + 1;
        return true;
    }

    bool readObject (const std::string& text, size_t& cursor, int32_t depth, JsonValue& value)
    {
        value.kind = JsonValue::objectKind;
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == '}')
        {
            cursor = pos + 1;
            return true;
        }
        for (;;)
        {
            if (pos >= text.size() || text[pos] != '"')
                return false;
            std::string key;
            if (! readString (text, pos, key))
                return false;
            skipSpace (text, pos);
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
            skipSpace (text, pos);
            JsonValue member;
            if (! parseJsonValue (text, pos, depth + 1, member))
                return false;
            value.members.emplace_back (std::move (key), std::move (member));
            skipSpace (text, pos);
            if (pos >= text.size())
                return false;
            if (text[pos] == ',')
            {
                ++pos;
                skipSpace (text, pos);
                if (pos < text.size() && text[pos] == '}')
                    break;
            }
            else if (text[pos] == '}')
                break;
            else
                return false;
        }
        cursor = pos + 1;
        return true;
    }
}

bool readJsonNumber (const std::string& text, size_t& pos, double& value)
{
    size_t p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        negative = text[p++] == '-';

    const size_t integerStart = p;
    while (p < text.size() && isDigit (text[p]))
        ++p;
    const std::string integerDigits = text.substr (integerStart, p - integerStart);
    std::string fractionDigits;
    if (p < text.size() && text[p] == '.')
    {
        const size_t fractionStart = ++p;
        while (p < text.size() && isDigit (text[p]))
            ++p;
        fractionDigits = text.substr (fractionStart, p - fractionStart);
    }
    if (integerDigits.empty() && fractionDigits.empty())
        return false;

    int32_t exponent = 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E'))
    {
        size_t q = p + 1;
        bool negativeExponent = false;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            negativeExponent = text[q++] == '-';
        if (q < text.size() && isDigit (text[q]))
        {
            for (; q < text.size() && isDigit (text[q]); ++q)
                exponent = std::min (exponent * 10 + (text[q] - '0'), maxExponent);
            if (negativeExponent)
                exponent = -exponent;
            p = q;
        }
    }

    // The value of exactly the digits read, rounded once, by the standard
    // reader on the span: no digit-by-digit sums that drift or overflow.
    std::string span = integerDigits.empty() ? std::string ("0") : integerDigits;
    if (! fractionDigits.empty())
        span += '.' + fractionDigits;
    span += 'e' + std::to_string (exponent);

    double parsed = 0.0;
    const auto [end, error] = std::from_chars (span.data(), span.data() + span.size(), parsed);
    if (error == std::errc::result_out_of_range)
    {
        if (orderOfMagnitude (integerDigits, fractionDigits, exponent) > 0)
            return false; // beyond the largest double
        parsed = 0.0;     // below the smallest: it reads as 0
    }
    else if (error != std::errc() || end != span.data() + span.size())
        return false;
    if (! std::isfinite (parsed))
        return false;

    value = negative ? -parsed : parsed;
    pos = p;
    return true;
}

bool parseJsonValue (const std::string& text, size_t& cursor, int32_t depth, JsonValue& value)
{
    if (depth > maxJsonDepth || cursor >= text.size())
        return false;

    value = JsonValue();
    const char c = text[cursor];
    switch (c)
    {
        case '{': return readObject (text, cursor, depth, value);
        case '[': return readArray (text, cursor, depth, value);
        case '"':
            value.kind = JsonValue::stringKind;
            return readString (text, cursor, value.text);
        default: break;
    }

    if (matchesWord (text, cursor, "true") || matchesWord (text, cursor, "false"))
    {
        value.kind = JsonValue::boolKind;
        value.flag = text[cursor] == 't' ? 1 : 0;
        cursor += value.flag == 1 ? 4 : 5;
        return true;
    }
    if (matchesWord (text, cursor, "null"))
    {
        cursor += 4;
        return true;
    }
    if (c == '+' || c == '-' || c == '.' || isDigit (c))
    {
        value.kind = JsonValue::numberKind;
        if (readJsonNumber (text, cursor, value.number))
            return true;
        // A number beyond the largest double is refused as a number but
        // read as null, so one bad value voids only what holds it.
        size_t end = cursor;
        if (! skipNumberToken (text, end))
            return false;
        value = JsonValue();
        cursor = end;
        return true;
    }
    return false;
}

namespace
{
    struct Scan
    {
        const std::string& text;
        const std::string& key;
        const std::function<bool()>& shouldStop;
        size_t found = std::string::npos;   ///< start of the first object holding key, by text position
        size_t failedAt = 0;
        std::vector<size_t> objectStarts;  ///< every object begun in this attempt, in text order
        uint64_t steps = 0;
        uint64_t budget = 0;               ///< steps allowed over the whole search
        bool stopped = false;

        bool tick()
        {
            ++steps;
            if (steps > budget || ((steps & 0xffffu) == 0 && shouldStop && shouldStop()))
                stopped = true;
            return ! stopped;
        }
    };

    bool fail (Scan& scan, size_t pos) { scan.failedAt = pos; return false; }

    /** Cursor on the opening quote; the same grammar as readString without
        keeping the text. */
    bool skipString (const std::string& text, size_t& cursor)
    {
        size_t pos = cursor + 1;
        while (pos < text.size())
        {
            const char c = text[pos];
            if (c == '"')
            {
                cursor = pos + 1;
                return true;
            }
            if (c != '\\')
            {
                ++pos;
                continue;
            }
            if (pos + 1 >= text.size())
                break;
            const char escaped = text[pos + 1];
            pos += 2;
            if (escaped == 'u')
            {
                uint32_t cp = 0;
                if (! readHex4 (text, pos, cp))
                {
                    cursor = pos;
                    return false;
                }
                pos += 4;
            }
        }
        cursor = pos;
        return false;
    }

    bool scanValue (Scan& scan, size_t& cursor, int32_t depth);

    bool scanObject (Scan& scan, size_t& cursor, int32_t depth)
    {
        const auto& text = scan.text;
        const size_t start = cursor;
        scan.objectStarts.push_back (start);
        bool holdsKey = false;
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == '}')
        {
            cursor = pos + 1;
            return true;
        }
        std::string key;
        for (;;)
        {
            if (! scan.tick())
                return false;
            if (pos >= text.size() || text[pos] != '"')
                return fail (scan, pos);
            if (! readString (text, pos, key))
                return fail (scan, pos);
            if (! holdsKey && key.size() < 64 && foldText (key) == scan.key)
                holdsKey = true;
            skipSpace (text, pos);
            if (pos >= text.size() || text[pos] != ':')
                return fail (scan, pos);
            ++pos;
            skipSpace (text, pos);
            if (! scanValue (scan, pos, depth + 1))
                return false;
            skipSpace (text, pos);
            if (pos >= text.size())
                return fail (scan, pos);
            if (text[pos] == ',')
            {
                ++pos;
                skipSpace (text, pos);
                if (pos < text.size() && text[pos] == '}')
                    break;
            }
            else if (text[pos] == '}')
                break;
            else
                return fail (scan, pos);
        }
        cursor = pos + 1;
        // Objects complete inside out; the answer is the first by position.
        if (holdsKey && start < scan.found)
            scan.found = start;
        return true;
    }

    bool scanArray (Scan& scan, size_t& cursor, int32_t depth)
    {
        const auto& text = scan.text;
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == ']')
        {
            cursor = pos + 1;
            return true;
        }
        for (;;)
        {
            if (! scan.tick())
                return false;
            skipSpace (text, pos);
            if (! scanValue (scan, pos, depth + 1))
                return false;
            skipSpace (text, pos);
            if (pos >= text.size())
                return fail (scan, pos);
            if (text[pos] == ',')
            {
                ++pos;
                skipSpace (text, pos);
                if (pos < text.size() && text[pos] == ']')
                    break;
            }
            else if (text[pos] == ']')
                break;
            else
                return fail (scan, pos);
        }
        cursor = pos + 1;
        return true;
    }

    bool scanValue (Scan& scan, size_t& cursor, int32_t depth)
    {
        const auto& text = scan.text;
        if (depth > maxJsonDepth || cursor >= text.size())
            return fail (scan, cursor);
        const char c = text[cursor];
        switch (c)
        {
            case '{': return scanObject (scan, cursor, depth);
            case '[': return scanArray (scan, cursor, depth);
            case '"':
            {
                size_t pos = cursor;
                if (! skipString (text, pos))
                    return fail (scan, pos);
                cursor = pos;
                return true;
            }
            default: break;
        }
        if (matchesWord (text, cursor, "true") || matchesWord (text, cursor, "null"))
        {
            cursor += 4;
            return true;
        }
        if (matchesWord (text, cursor, "false"))
        {
            cursor += 5;
            return true;
        }
        if ((c == '+' || c == '-' || c == '.' || isDigit (c)) && skipNumberToken (text, cursor))
            return true;
        return fail (scan, cursor);
    }
}

bool parseJsonObjectStreaming (const std::string& text, size_t& cursor, JsonValue& object, const std::string& arrayKey,
                               const std::function<bool (const JsonValue&)>& onElement)
{
    if (cursor >= text.size() || text[cursor] != '{')
        return false;
    object = JsonValue();
    object.kind = JsonValue::objectKind;
    const auto folded = foldText (arrayKey);
    bool streamed = false;
    size_t pos = cursor + 1;
    skipSpace (text, pos);
    if (pos < text.size() && text[pos] == '}')
    {
        cursor = pos + 1;
        return true;
    }
    for (;;)
    {
        if (pos >= text.size() || text[pos] != '"')
            return false;
        std::string key;
        if (! readString (text, pos, key))
            return false;
        skipSpace (text, pos);
        if (pos >= text.size() || text[pos] != ':')
            return false;
        ++pos;
        skipSpace (text, pos);
        JsonValue member;
        if (! streamed && pos < text.size() && text[pos] == '[' && foldText (key) == folded)
        {
            // The array's elements one at a time, as readArray reads them.
            streamed = true;
            member.kind = JsonValue::arrayKind;
            ++pos;
            skipSpace (text, pos);
            if (pos < text.size() && text[pos] == ']')
                ++pos;
            else
            {
                for (;;)
                {
                    skipSpace (text, pos);
                    JsonValue element;
                    if (! parseJsonValue (text, pos, 2, element))
                        return false;
                    if (! onElement (element))
                        return false;
                    skipSpace (text, pos);
                    if (pos >= text.size())
                        return false;
                    if (text[pos] == ',')
                    {
                        ++pos;
                        skipSpace (text, pos);
                        if (pos < text.size() && text[pos] == ']')
                            break;
                    }
                    else if (text[pos] == ']')
                        break;
                    else
                        return false;
                }
                ++pos;
            }
        }
        else
        {
            if (! streamed && foldText (key) == folded)
                streamed = true; // the first such member is not an array: kept as it is
            if (! parseJsonValue (text, pos, 1, member))
                return false;
        }
        object.members.emplace_back (std::move (key), std::move (member));
        skipSpace (text, pos);
        if (pos >= text.size())
            return false;
        if (text[pos] == ',')
        {
            ++pos;
            skipSpace (text, pos);
            if (pos < text.size() && text[pos] == '}')
                break;
        }
        else if (text[pos] == '}')
            break;
        else
            return false;
    }
    cursor = pos + 1;
    return true;
}

bool jsonValueFitsWithin (const std::string& text, size_t cursor, uint64_t maxValues)
{
    static const std::string noKey;
    static const std::function<bool()> noStop;
    Scan scan { text, noKey, noStop };
    scan.budget = maxValues;
    return scanValue (scan, cursor, 0) && ! scan.stopped;
}

size_t findObjectWithKey (const std::string& text, const std::string& key, const std::function<bool()>& shouldStop)
{
    const auto folded = foldText (key);
    Scan scan { text, folded, shouldStop };
    // Hostile text could make the retries below go far again and again: a
    // bound on the total work keeps the search linear whatever it holds.
    scan.budget = 8 * (uint64_t) text.size() + 1000000;
    std::vector<size_t> skip;   // braces of a failed attempt whose objects need no second try
    size_t skipNext = 0;
    size_t from = 0;
    for (size_t brace = text.find ('{', from); brace != std::string::npos; brace = text.find ('{', from))
    {
        from = brace + 1;
        while (skipNext < skip.size() && skip[skipNext] < brace)
            ++skipNext;
        if (skipNext < skip.size() && skip[skipNext] == brace)
            continue;

        size_t cursor = brace;
        scan.found = std::string::npos;
        scan.objectStarts.clear();
        const bool read = scanValue (scan, cursor, 0);
        if (scan.stopped)
            return std::string::npos;
        if (scan.found != std::string::npos)
            return scan.found;
        if (read)
        {
            // A value read whole holds no such object anywhere inside.
            from = cursor;
            continue;
        }
        // A broken value: the objects it completed hold no such key, and the
        // ones still open fail the same way from their own brace, so only the
        // other braces it passed (inside strings) are tried again.
        skip.swap (scan.objectStarts);
        skipNext = 0;
    }
    return std::string::npos;
}

const JsonValue* JsonValue::find (const std::string& key) const
{
    if (kind != objectKind)
        return nullptr;
    const auto folded = foldText (key);
    // Keys in plain lower-case ASCII fold to themselves: no need to fold them.
    const auto plain = [] (const std::string& k)
    {
        for (const char c : k)
            if (! ((c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9')))
                return false;
        return true;
    };
    for (const auto& [memberKey, member] : members)
        if (plain (memberKey) ? memberKey == folded : foldText (memberKey) == folded)
            return &member;
    return nullptr;
}

bool JsonValue::asNumber (double& value) const
{
    if (kind == numberKind)
    {
        value = number;
        return true;
    }
    if (kind != stringKind)
        return false;

    auto s = trimText (text);
    const bool percent = ! s.empty() && s.back() == '%';
    if (percent)
        s.pop_back();
    std::replace (s.begin(), s.end(), ',', '.');
    size_t pos = 0;
    double read = 0.0;
    if (! readJsonNumber (s, pos, read))
        return false;
    value = percent ? read / 100.0 : read;
    return true;
}

std::string JsonValue::asText() const
{
    if (kind == stringKind)
        return text;
    if (kind != numberKind)
        return {};
    if (std::trunc (number) == number && std::fabs (number) < 1e15)
        return std::to_string (static_cast<int64_t> (number));
    return formatFixed (number, 4);
}

} // namespace corvel
