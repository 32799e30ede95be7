/*
 * Reads the mapa.json file beside a bank and turns it into a BankMap that maps instrument numbers,
 * and "part:instrument" keys, to preset indices by preset name. readBankMapFile checks the file
 * first. A missing file gives a default map. A non-regular, oversized, unreadable or non-UTF-8
 * file, or any text that is not one JSON object, gives a map marked refused. MapReader walks the
 * bytes once with a cursor, keeping the string or number values under "instrumentos" and
 * "porParte" and skipping everything else. presetForInstrument then looks up the per-part key
 * first, then the instrument, and otherwise returns preset 0.
 */
#include "sampler/BankMap.h"

#include "platform/FileKind.h"

#include "sampler/SamplerConfig.h"
#include "textguard/JsonGuard.h"
#include "textguard/TextGuard.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fenwald
{
namespace
{
    /** A JSON reader for the bank map only: one pass, no tree. It keeps the
        string (or number) values of the objects under two top-level keys and
        skips everything else. JUCE's own parser takes time quadratic in the
        number of an object's keys, which a map of a few MB turns into
        minutes. Accepts what JUCE's parser accepts for a map: double or
        single quoted strings, and refuses nesting deeper than
        textguard::maxJsonDepth. */
    class MapReader
    {
    public:
        using Pairs = std::vector<std::pair<std::string, std::string>>;

        // The text need not end in a null byte, because every read checks p against end.
        MapReader (const char* text, size_t size) : p (text), end (text + size) {}

        /** False when the text is not one JSON object. */
        bool read (Pairs& instruments, Pairs& perPart)
        {
            skipSpace();
            if (! readObject (0, [&] (const std::string& key) -> bool
                              {
                                  // Keys are compared after their escapes are decoded; any other
                                  // top-level key has its value skipped at depth 1.
                                  Pairs* target = key == "instrumentos" ? &instruments : key == "porParte" ? &perPart : nullptr;
                                  if (target == nullptr)
                                      return skipValue (1);
                                  target->clear(); // a repeated key replaces the earlier one
                                  // A value under a known key that is not an object, such as
                                  // "instrumentos": 5, leaves that list empty and is skipped
                                  // rather than refused.
                                  if (p < end && *p == '{')
                                      return readPairs (*target);
                                  return skipValue (1);
                              }))
                return false;
            skipSpace();
            // Any text after the closing brace other than whitespace refuses the whole map.
            return p == end;
        }

    private:
        const char* p;
        const char* const end;

        void skipSpace() noexcept
        {
            // Only the four JSON whitespace characters count; a comment or a form feed is not
            // skipped.
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
        }

        /** Reads "{ key: value, ... }" at depth, calling member (key) with the
            cursor on each value; member reads the value. */
        template <typename Member>
        bool readObject (int depth, Member&& member)
        {
            // The depth check comes before anything is consumed, so nesting at or past
            // textguard::maxJsonDepth fails at once.
            if (depth >= textguard::maxJsonDepth || p >= end || *p != '{')
                return false;
            ++p;
            skipSpace();
            if (p < end && *p == '}')
            {
                ++p;
                return true;
            }
            // After a comma, the next thing must be a key, so a trailing comma as in {"a":1,}
            // fails at readString on the closing brace.
            for (;;)
            {
                std::string key;
                skipSpace();
                if (! readString (key))
                    return false;
                skipSpace();
                if (p >= end || *p != ':')
                    return false;
                ++p;
                skipSpace();
                if (! member (key))
                    return false;
                skipSpace();
                if (p < end && *p == ',')
                {
                    ++p;
                    continue;
                }
                if (p < end && *p == '}')
                {
                    ++p;
                    return true;
                }
                // Anything else after a value, such as a missing comma, refuses the object.
                return false;
            }
        }

        // Under the two kept keys, a string value is decoded and a number is kept as its raw text.
        // An object, array or literal value is skipped at depth 2 and not kept.
        bool readPairs (Pairs& pairs)
        {
            return readObject (1, [&] (const std::string& key) -> bool
                               {
                                   std::string value;
                                   if (p < end && (*p == '"' || *p == '\''))
                                   {
                                       if (! readString (value))
                                           return false;
                                       pairs.emplace_back (key, std::move (value));
                                       return true;
                                   }
                                   const char* start = p;
                                   if (readNumber())
                                   {
                                       pairs.emplace_back (key, std::string (start, p));
                                       return true;
                                   }
                                   return skipValue (2);
                               });
        }

        // An optional minus, then the longest run of digits, '.', 'e', 'E', '+' and '-' is taken
        // as the number, with no further grammar check; -1.5e3 is taken whole. With no such
        // character, the cursor returns to start.
        bool readNumber() noexcept
        {
            const char* start = p;
            if (p < end && *p == '-')
                ++p;
            const char* digits = p;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
                ++p;
            if (p == digits)
            {
                p = start;
                return false;
            }
            return true;
        }

        // On a bad digit, p is left partway through the four characters; every caller then either
        // fails the read or restores the cursor itself.
        bool readHex4 (uint32_t& value) noexcept
        {
            if (end - p < 4)
                return false;
            value = 0;
            for (int i = 0; i < 4; ++i, ++p)
            {
                const char c = *p;
                value <<= 4;
                if (c >= '0' && c <= '9')      value |= (uint32_t) (c - '0');
                else if (c >= 'a' && c <= 'f') value |= (uint32_t) (c - 'a' + 10);
                else if (c >= 'A' && c <= 'F') value |= (uint32_t) (c - 'A' + 10);
                else return false;
            }
            return true;
        }

        // The string ends only at the quote character that opened it, so the other quote inside is
        // plain text. Any other byte, including a raw newline, is copied as it is.
        bool readString (std::string& out)
        {
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            for (;;)
            {
                const char* run = p;
                while (p < end && *p != quote && *p != '\\')
                    ++p;
                out.append (run, p);
                if (p >= end)
                    return false;
                if (*p == quote)
                {
                    ++p;
                    return true;
                }
                // The cursor steps past the backslash, then reads the escape letter.
                ++p; // backslash
                if (p >= end)
                    return false;
                const char e = *p++;
                switch (e)
                {
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u':
                    {
                        uint32_t c = 0;
                        if (! readHex4 (c))
                            return false;
                        if (c >= 0xD800 && c <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                        {
                            const char* back = p;
                            p += 2;
                            uint32_t low = 0;
                            if (readHex4 (low) && low >= 0xDC00 && low <= 0xDFFF)
                                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                            else
                                p = back;
                        }
                        // An escaped NUL and a lone surrogate both become U+FFFD, so neither is
                        // encoded into the string.
                        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
                            c = 0xFFFD;
                        textguard::appendUtf8 (out, c);
                        break;
                    }
                    default: out += e; break; // \" \\ \/ and any other escaped character
                }
            }
        }

        // Only the exact bytes are matched; for input such as "trueX", the X is left for the
        // separator check in readObject, which refuses it.
        bool skipLiteral (const char* word) noexcept
        {
            const size_t n = std::strlen (word);
            if ((size_t) (end - p) < n || std::memcmp (p, word, n) != 0)
                return false;
            p += n;
            return true;
        }

        // depth counts the levels of the value being skipped; past the limit, the skip fails
        // rather than recursing further.
        bool skipValue (int depth)
        {
            if (p >= end || depth > textguard::maxJsonDepth)
                return false;
            const char c = *p;
            if (c == '"' || c == '\'')
            {
                std::string ignored;
                return readString (ignored);
            }
            if (c == '{')
                return readObject (depth, [&] (const std::string&) { return skipValue (depth + 1); });
            if (c == '[')
            {
                // Arrays do not go through readObject, so their depth is checked here.
                if (depth >= textguard::maxJsonDepth)
                    return false;
                ++p;
                skipSpace();
                if (p < end && *p == ']')
                {
                    ++p;
                    return true;
                }
                for (;;)
                {
                    skipSpace();
                    if (! skipValue (depth + 1))
                        return false;
                    skipSpace();
                    if (p < end && *p == ',')
                    {
                        ++p;
                        continue;
                    }
                    if (p < end && *p == ']')
                    {
                        ++p;
                        return true;
                    }
                    return false;
                }
            }
            // Anything that is not a string, object or array must be a number or one of the three
            // literals; otherwise the map is refused.
            return readNumber() || skipLiteral ("true") || skipLiteral ("false") || skipLiteral ("null");
        }
    };

    // Only refused is set; the other fields keep their defaults.
    BankMap refusedMap()
    {
        BankMap map;
        map.refused = true;
        return map;
    }
}

// For part 2 and instrument 40, the key "2:40" is tried first, then instrumentMap[40], and then
// preset 0. When the map is not loaded, or the instrument is negative, the number is returned
// unchanged as a preset position.
int BankMap::presetForInstrument (int part, int instrument) const
{
    if (! loaded || instrument < 0)
        return instrument;

    const auto key = std::to_string (part) + ":" + std::to_string (instrument);
    if (const auto it = partInstrumentMap.find (key); it != partInstrumentMap.end())
        return it->second;

    if (const auto it = instrumentMap.find (instrument); it != instrumentMap.end())
        return it->second;

    return 0;
}

juce::File bankMapFile (const juce::File& bankPath)
{
    // A folder bank keeps its map inside itself; a file bank keeps it beside the file.
    const auto folder = bankPath.isDirectory() ? bankPath : bankPath.getParentDirectory();
    return folder.getChildFile ("mapa.json");
}

BankMap parseBankMap (const char* utf8, size_t size, const juce::StringArray& presetNames)
{
    MapReader::Pairs instruments, perPart;
    if (! MapReader (utf8, size).read (instruments, perPart))
        return refusedMap();

    // The first preset of each name, found once per key rather than by a
    // walk over every preset name.
    std::unordered_map<std::string, int> presetIndex;
    presetIndex.reserve ((size_t) presetNames.size());
    // emplace never overwrites, so when two presets share a name, the lower index wins.
    for (int i = 0; i < presetNames.size(); ++i)
        presetIndex.emplace (presetNames[i].toStdString(), i);

    BankMap map;
    for (const auto& [name, value] : instruments)
        if (const auto it = presetIndex.find (value); it != presetIndex.end())
            map.instrumentMap[juce::String::fromUTF8 (name.data(), (int) name.size()).getIntValue()] = it->second;
    for (const auto& [name, value] : perPart)
        if (const auto it = presetIndex.find (value); it != presetIndex.end())
            map.partInstrumentMap[name] = it->second;

    // loaded depends only on instrumentMap; a map with only "porParte" entries is not loaded, so
    // presetForInstrument never reaches its per-part lookup.
    map.loaded = ! map.instrumentMap.empty();
    map.rule = map.loaded ? PresetRule::bankMap : PresetRule::position;
    return map;
}

BankMap parseBankMap (const juce::String& jsonText, const juce::StringArray& presetNames)
{
    // The text is converted to UTF-8 bytes for the byte-level reader.
    const auto text = jsonText.toStdString();
    return parseBankMap (text.data(), text.size(), presetNames);
}

BankMap readBankMapFile (const juce::File& bankPath, const juce::StringArray& presetNames)
{
    const auto file = bankMapFile (bankPath);
    const auto kind = platform::fileKind (file);
    // No map at all is not an error: a default map is returned, and it is not refused.
    if (kind == platform::FileKind::missing)
        return {};
    // A directory or pipe named mapa.json, or a file larger than config::maxBankMapBytes, is
    // refused before any byte is read.
    if (kind != platform::FileKind::regularFile || file.getSize() > config::maxBankMapBytes)
        return refusedMap();

    // A map that is not UTF-8 is malformed and refused like one; a
    // byte-order mark, as a Windows editor writes one, is allowed.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return refusedMap();
    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    // The UTF-8 byte-order mark is stripped before validation, so the reader never sees it.
    if (size >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    if (! textguard::isValidUtf8 (text, size))
        return refusedMap();
    return parseBankMap (text, size, presetNames);
}

} // namespace fenwald
