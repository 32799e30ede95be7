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

    /** Where the parts of a number token lie in the text, and its exponent
        (capped at maxExponent, which already puts any digits beyond a double's
        range). */
    struct NumberToken
    {
        bool negative = false;
        size_t integerStart = 0, integerEnd = 0;
        size_t fractionStart = 0, fractionEnd = 0;
        int32_t exponent = 0;
    };

    /** Advances past a number token of the tolerant grammar (sign, digits,
        fraction, exponent) whatever its value; false when none starts here.
        An 'e' with no digits after it is not part of the token. */
    bool readNumberToken (const std::string& text, size_t& cursor, NumberToken& token)
    {
        size_t p = cursor;
        token = NumberToken();
        if (p < text.size() && (text[p] == '-' || text[p] == '+'))
            token.negative = text[p++] == '-';
        token.integerStart = p;
        while (p < text.size() && isDigit (text[p]))
            ++p;
        token.integerEnd = token.fractionStart = token.fractionEnd = p;
        if (p < text.size() && text[p] == '.')
        {
            token.fractionStart = ++p;
            while (p < text.size() && isDigit (text[p]))
                ++p;
            token.fractionEnd = p;
        }
        if (token.integerEnd == token.integerStart && token.fractionEnd == token.fractionStart)
            return false;
        if (p < text.size() && (text[p] == 'e' || text[p] == 'E'))
        {
            size_t q = p + 1;
            bool negativeExponent = false;
            if (q < text.size() && (text[q] == '+' || text[q] == '-'))
                negativeExponent = text[q++] == '-';
            if (q < text.size() && isDigit (text[q]))
            {
                for (; q < text.size() && isDigit (text[q]); ++q)
                    token.exponent = std::min (token.exponent * 10 + (text[q] - '0'), maxExponent);
                if (negativeExponent)
                    token.exponent = -token.exponent;
                p = q;
            }
        }
        cursor = p;
        return true;
    }

    bool skipNumberToken (const std::string& text, size_t& cursor)
    {
        NumberToken token;
        return readNumberToken (text, cursor, token);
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

    /** Length of the true, false or null at the cursor; 0 when none is there. */
    size_t literalLength (const std::string& text, size_t cursor)
    {
        if (matchesWord (text, cursor, "true") || matchesWord (text, cursor, "null"))
            return 4;
        return matchesWord (text, cursor, "false") ? 5 : 0;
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

    /** Cursor on the opening quote. One grammar for strings whose text is
        kept (keep: decoded into out) and strings a scan only passes over
        (out unused), so both accept and reject the same strings. On success
        the cursor is past the closing quote; on failure it stays put when
        keeping and is left where the string broke when passing over. */
    template <bool keep>
    bool passString (const std::string& text, size_t& cursor, std::string* out)
    {
        size_t pos = cursor + 1;
        if constexpr (keep)
            out->clear();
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
                if constexpr (keep)
                {
                    if (c == '\0')
                        appendUtf8 (*out, replacementCharacter);
                    else
                        *out += c;
                }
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
                    if constexpr (! keep)
                        cursor = pos;
                    return false;
                }
                pos += 4;
                if constexpr (keep)
                {
                    uint32_t low = 0;
                    if (cp >= 0xd800 && cp <= 0xdbff && pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] == 'u'
                        && readHex4 (text, pos + 2, low) && low >= 0xdc00 && low <= 0xdfff)
                    {
                        cp = (cp - 0xd800) * 0x400 + (low - 0xdc00) + 0x10000;
                        pos += 6;
                    }
                    else if ((cp >= 0xd800 && cp <= 0xdfff) || cp == 0)
                        cp = replacementCharacter; // a lone surrogate has no UTF-8 form; a NUL would cut the text
                    appendUtf8 (*out, cp);
                }
                continue;
            }
            if constexpr (keep)
            {
                switch (escaped)
                {
                    case 'n': *out += '\n'; break;
                    case 't': *out += '\t'; break;
                    case 'b': case 'f': case 'r': break;
                    case '\0': appendUtf8 (*out, replacementCharacter); break;
                    default: *out += escaped; break;
                }
            }
        }
        if constexpr (! keep)
            cursor = pos;
        return false;
    }

    bool readString (const std::string& text, size_t& cursor, std::string& out)
    {
        return passString<true> (text, cursor, &out);
    }

    bool skipString (const std::string& text, size_t& cursor)
    {
        return passString<false> (text, cursor, nullptr);
    }

    /** What follows a member or an element: pos is left on the next one, or
        on the closing bracket when the container ends there. A trailing comma
        before the closing bracket is allowed. */
    enum class AfterItem { next, close, broken };

    AfterItem readAfterItem (const std::string& text, size_t& pos, char close)
    {
        skipSpace (text, pos);
        if (pos >= text.size())
            return AfterItem::broken;
        if (text[pos] == ',')
        {
            ++pos;
            skipSpace (text, pos);
            return pos < text.size() && text[pos] == close ? AfterItem::close : AfterItem::next;
        }
        return text[pos] == close ? AfterItem::close : AfterItem::broken;
    }

    /** The one grammar of an object, shared by the reader that keeps values,
        the streaming reader and the scan that keeps none. Cursor on the '{';
        on success it is left past the '}'. Before each member step() may end
        the reading (false); readValue (key, pos) reads the member's value at
        pos and advances it; broken (pos) reports text that is no object there
        and returns false. key is the caller's buffer, so a scan can reuse it. */
    template <typename Step, typename ReadValue, typename Broken>
    bool walkObject (const std::string& text, size_t& cursor, std::string& key,
                     Step&& step, ReadValue&& readValue, Broken&& broken)
    {
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == '}')
        {
            cursor = pos + 1;
            return true;
        }
        for (;;)
        {
            if (! step())
                return false;
            if (pos >= text.size() || text[pos] != '"')
                return broken (pos);
            if (! readString (text, pos, key))
                return broken (pos);
            skipSpace (text, pos);
            if (pos >= text.size() || text[pos] != ':')
                return broken (pos);
            ++pos;
            skipSpace (text, pos);
            if (! readValue (key, pos))
                return false;
            const auto after = readAfterItem (text, pos, '}');
            if (after == AfterItem::broken)
                return broken (pos);
            if (after == AfterItem::close)
                break;
        }
        cursor = pos + 1;
        return true;
    }

    /** The array counterpart of walkObject: cursor on the '[', readValue (pos)
        reads one element. */
    template <typename Step, typename ReadValue, typename Broken>
    bool walkArray (const std::string& text, size_t& cursor, Step&& step, ReadValue&& readValue, Broken&& broken)
    {
        size_t pos = cursor + 1;
        skipSpace (text, pos);
        if (pos < text.size() && text[pos] == ']')
        {
            cursor = pos + 1;
            return true;
        }
        for (;;)
        {
            if (! step())
                return false;
            skipSpace (text, pos);
            if (! readValue (pos))
                return false;
            const auto after = readAfterItem (text, pos, ']');
            if (after == AfterItem::broken)
                return broken (pos);
            if (after == AfterItem::close)
                break;
        }
        cursor = pos + 1;
        return true;
    }

    /** The step and broken hooks of the readers that keep values: they never
        stop early and report nothing. */
    bool keepGoing() noexcept { return true; }
    bool refuse (size_t) noexcept { return false; }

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
        return walkArray (text, cursor, keepGoing,
                          [&] (size_t& pos)
                          {
                              JsonValue element;
                              if (! parseJsonValue (text, pos, depth + 1, element))
                                  return false;
                              value.elements.push_back (std::move (element));
                              return true;
                          },
                          refuse);
    }

    bool readObject (const std::string& text, size_t& cursor, int32_t depth, JsonValue& value)
    {
        value.kind = JsonValue::objectKind;
        std::string key;
        return walkObject (text, cursor, key, keepGoing,
                           [&] (std::string& memberKey, size_t& pos)
                           {
                               JsonValue member;
                               if (! parseJsonValue (text, pos, depth + 1, member))
                                   return false;
                               value.members.emplace_back (std::move (memberKey), std::move (member));
                               return true;
                           },
                           refuse);
    }
}

bool readJsonNumber (const std::string& text, size_t& pos, double& value)
{
    size_t p = pos;
    NumberToken token;
    if (! readNumberToken (text, p, token))
        return false;
    const bool negative = token.negative;
    const int32_t exponent = token.exponent;
    const std::string integerDigits = text.substr (token.integerStart, token.integerEnd - token.integerStart);
    const std::string fractionDigits = text.substr (token.fractionStart, token.fractionEnd - token.fractionStart);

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

    if (const size_t length = literalLength (text, cursor))
    {
        if (c != 'n')
        {
            value.kind = JsonValue::boolKind;
            value.flag = c == 't' ? 1 : 0;
        }
        cursor += length;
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

    bool scanValue (Scan& scan, size_t& cursor, int32_t depth);

    bool scanObject (Scan& scan, size_t& cursor, int32_t depth)
    {
        const size_t start = cursor;
        scan.objectStarts.push_back (start);
        bool holdsKey = false;
        std::string key;
        const bool read = walkObject (scan.text, cursor, key,
                                      [&] { return scan.tick(); },
                                      [&] (const std::string& memberKey, size_t& pos)
                                      {
                                          if (! holdsKey && memberKey.size() < 64 && foldText (memberKey) == scan.key)
                                              holdsKey = true;
                                          return scanValue (scan, pos, depth + 1);
                                      },
                                      [&] (size_t pos) { return fail (scan, pos); });
        // Objects complete inside out; the answer is the first by position.
        if (read && holdsKey && start < scan.found)
            scan.found = start;
        return read;
    }

    bool scanArray (Scan& scan, size_t& cursor, int32_t depth)
    {
        return walkArray (scan.text, cursor,
                          [&] { return scan.tick(); },
                          [&] (size_t& pos) { return scanValue (scan, pos, depth + 1); },
                          [&] (size_t pos) { return fail (scan, pos); });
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
        if (const size_t length = literalLength (text, cursor))
        {
            cursor += length;
            return true;
        }
        if ((c == '+' || c == '-' || c == '.' || isDigit (c)) && skipNumberToken (text, cursor))
            return true;
        return fail (scan, cursor);
    }
}

namespace
{
    /** Reads values as parseJsonValue does while room lasts (one unit per
        member or element kept, nested ones included); past that, the rest
        of each container is passed over by the scan and not kept. So a
        padded value costs the time of one pass over its text and the memory
        of room values, whatever it holds. */
    struct BoundedReader
    {
        Scan& scan;
        uint64_t room = 0;

        bool read (size_t& cursor, int32_t depth, JsonValue& out)
        {
            const auto& text = scan.text;
            if (depth > maxJsonDepth || cursor >= text.size())
                return false;
            const auto step = [this] { return scan.tick(); };
            if (text[cursor] == '{')
            {
                out = JsonValue();
                out.kind = JsonValue::objectKind;
                std::string key;
                return walkObject (text, cursor, key, step,
                                   [&] (std::string& memberKey, size_t& pos)
                                   {
                                       if (room == 0)
                                           return scanValue (scan, pos, depth + 1);
                                       --room;
                                       JsonValue member;
                                       if (! read (pos, depth + 1, member))
                                           return false;
                                       out.members.emplace_back (std::move (memberKey), std::move (member));
                                       return true;
                                   },
                                   refuse);
            }
            if (text[cursor] == '[')
            {
                out = JsonValue();
                out.kind = JsonValue::arrayKind;
                return walkArray (text, cursor, step,
                                  [&] (size_t& pos)
                                  {
                                      if (room == 0)
                                          return scanValue (scan, pos, depth + 1);
                                      --room;
                                      JsonValue element;
                                      if (! read (pos, depth + 1, element))
                                          return false;
                                      out.elements.push_back (std::move (element));
                                      return true;
                                  },
                                  refuse);
            }
            return parseJsonValue (text, cursor, depth, out);
        }
    };
}

bool parseJsonObjectStreaming (const std::string& text, size_t& cursor, JsonValue& object, const std::string& arrayKey,
                               const std::vector<std::string>& keptKeys, uint64_t maxKeptValues,
                               const std::function<bool (const JsonValue&)>& onElement,
                               const std::function<bool()>& shouldStop)
{
    if (cursor >= text.size() || text[cursor] != '{')
        return false;
    object = JsonValue();
    object.kind = JsonValue::objectKind;
    static const std::string noKey;
    Scan scan { text, noKey, shouldStop };
    // One pass, linear in the text: every member and element is a step.
    scan.budget = 8 * (uint64_t) text.size() + 1000000;
    const auto folded = foldText (arrayKey);
    std::vector<std::string> kept;
    for (const auto& key : keptKeys)
        kept.push_back (foldText (key));
    const auto isKept = [&kept] (const std::string& foldedKey)
    { return std::find (kept.begin(), kept.end(), foldedKey) != kept.end(); };

    bool streamed = false;
    std::string key;
    const bool read = walkObject (text, cursor, key, [&] { return scan.tick(); },
                       [&] (std::string& memberKey, size_t& pos)
                       {
                           const auto foldedKey = memberKey.size() < 64 ? foldText (memberKey) : std::string();
                           JsonValue member;
                           if (! streamed && foldedKey == folded && pos < text.size() && text[pos] == '[')
                           {
                               // The array's elements one at a time, each within its own room.
                               streamed = true;
                               member.kind = JsonValue::arrayKind;
                               const bool whole = walkArray (text, pos, [&] { return scan.tick(); },
                                                             [&] (size_t& elementPos)
                                                             {
                                                                 BoundedReader reader { scan, maxKeptValues };
                                                                 JsonValue element;
                                                                 return reader.read (elementPos, 2, element) && onElement (element);
                                                             },
                                                             refuse);
                               if (! whole)
                                   return false;
                           }
                           else if ((! streamed && foldedKey == folded) || isKept (foldedKey))
                           {
                               // The first such member that is not an array is kept as it is.
                               if (foldedKey == folded)
                                   streamed = true;
                               BoundedReader reader { scan, maxKeptValues };
                               if (! reader.read (pos, 1, member))
                                   return false;
                           }
                           else
                           {
                               // Nobody reads it: passed over, nothing kept.
                               return scanValue (scan, pos, 1);
                           }
                           object.members.emplace_back (std::move (memberKey), std::move (member));
                           return true;
                       },
                       refuse);
    return read && ! scan.stopped;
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
