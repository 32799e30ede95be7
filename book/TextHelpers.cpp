/*
 * Reads UTF-8 one code point at a time through nextCodePoint, and builds trimming, cleaning,
 * visibility checks, accent folding and word splitting on that one reader, so each of them reads a
 * stray byte the same way. appendUtf8 writes code points back out, and foldText runs on every word
 * that splitWords collects. The formatters stand apart: formatFixed builds numbers by hand without
 * the locale, escapeJson checks UTF-8 strictly through wellFormedLength rather than nextCodePoint,
 * and cutAtCharacter shortens text only at a lead byte.
 */
#include "book/TextHelpers.h"

#include "engine/Arithmetic.h"

#include <algorithm>
#include <cmath>

namespace corvel
{

namespace
{
    // Only these four ASCII blanks; the no-break space is handled separately by trimText.
    bool isAsciiBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The 10xxxxxx bytes that follow a lead byte in UTF-8.
    bool isContinuation (unsigned char c) noexcept { return c >= 0x80 && c <= 0xbf; }

    // The ASCII apostrophe and the right single quotation mark, both accepted inside a word by
    // splitWords.
    bool isApostrophe (uint32_t cp) noexcept { return cp == 0x27 || cp == 0x2019; }

    bool isAsciiAlnum (uint32_t cp) noexcept
    {
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    }

    // Maps an accented Latin-1 letter of either case to its plain lowercase ASCII letter; 0 means
    // no entry and the caller keeps the code point. Ã, Å, Æ, Ø, Ý and ÿ have no entry.
    char foldedLatin1 (uint32_t cp) noexcept
    {
        switch (cp)
        {
            case 0xc0: case 0xc1: case 0xc2: case 0xc4: case 0xe0: case 0xe1: case 0xe2: case 0xe4: return 'a';
            case 0xc7: case 0xe7: return 'c';
            case 0xc8: case 0xc9: case 0xca: case 0xcb: case 0xe8: case 0xe9: case 0xea: case 0xeb: return 'e';
            case 0xcc: case 0xcd: case 0xce: case 0xcf: case 0xec: case 0xed: case 0xee: case 0xef: return 'i';
            case 0xd1: case 0xf1: return 'n';
            case 0xd2: case 0xd3: case 0xd4: case 0xd6: case 0xf2: case 0xf3: case 0xf4: case 0xf6: return 'o';
            case 0xd9: case 0xda: case 0xdb: case 0xdc: case 0xf9: case 0xfa: case 0xfb: case 0xfc: return 'u';
            default: return 0;
        }
    }

    /** Length of the well-formed UTF-8 sequence (2 to 4 bytes) that starts at
        pos, or 0: no overlong forms, no surrogates, nothing above U+10FFFF. */
    size_t wellFormedLength (const std::string& text, size_t pos) noexcept
    {
        const auto byte = [&] (size_t i) { return static_cast<unsigned char> (text[pos + i]); };
        // pos is below text.size(), so left is at least 1 and byte (0) is in range; each further
        // byte is read only after left shows it exists.
        const size_t left = text.size() - pos;
        const unsigned char lead = byte (0);
        auto within = [] (unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };

        // C0 and C1 could only encode ASCII in two bytes (overlong), so two-byte leads start at
        // C2.
        if (within (lead, 0xc2, 0xdf))
            return left >= 2 && isContinuation (byte (1)) ? 2 : 0;
        if (within (lead, 0xe0, 0xef))
        {
            if (left < 3)
                return 0;
            // After E0 the second byte must be A0 or more to rule out overlong forms; after ED it
            // stops at 9F, so the surrogates D800..DFFF cannot be encoded.
            const unsigned char lo = lead == 0xe0 ? 0xa0 : 0x80, hi = lead == 0xed ? 0x9f : 0xbf;
            return within (byte (1), lo, hi) && isContinuation (byte (2)) ? 3 : 0;
        }
        if (within (lead, 0xf0, 0xf4))
        {
            if (left < 4)
                return 0;
            // After F0 the second byte must be 90 or more (no overlong form); after F4 it stops at
            // 8F, so nothing passes U+10FFFF. Leads F5 and up fall through to 0.
            const unsigned char lo = lead == 0xf0 ? 0x90 : 0x80, hi = lead == 0xf4 ? 0x8f : 0xbf;
            return within (byte (1), lo, hi) && isContinuation (byte (2)) && isContinuation (byte (3)) ? 4 : 0;
        }
        return 0;
    }
}

std::string trimText (const std::string& text)
{
    size_t begin = 0, end = text.size();
    // Worked: a leading space, a no-break space, a space, then "x" loses the first space here and
    // the no-break space below, but keeps the space after it.
    while (begin < end && isAsciiBlank (text[begin]))
        ++begin;
    while (end > begin && isAsciiBlank (text[end - 1]))
        --end;

    // Both bytes are in range because each loop first checks that at least two remain.
    const auto nbspAt = [&] (size_t i) { return text[i] == '\xc2' && text[i + 1] == '\xa0'; };
    while (end - begin >= 2 && nbspAt (begin))
        begin += 2;
    while (end - begin >= 2 && nbspAt (end - 2))
        end -= 2;
    return text.substr (begin, end - begin);
}

uint32_t nextCodePoint (const std::string& text, size_t& pos)
{
    const auto lead = static_cast<unsigned char> (text[pos]);
    size_t continuations = 0;
    uint32_t value = 0;
    // Stray continuation leads 80..BF and leads F8..FF leave continuations at 0 and fall through
    // to the one-byte return.
    if (lead >= 0xc0 && lead <= 0xdf)      { continuations = 1; value = lead & 0x1fu; }
    else if (lead >= 0xe0 && lead <= 0xef) { continuations = 2; value = lead & 0x0fu; }
    else if (lead >= 0xf0 && lead <= 0xf7) { continuations = 3; value = lead & 0x07u; }

    // Every continuation byte must lie inside the text; a sequence cut by the end of the text is
    // read byte by byte instead.
    if (continuations > 0 && pos + continuations < text.size())
    {
        bool whole = true;
        for (size_t i = 1; i <= continuations && whole; ++i)
            whole = isContinuation (static_cast<unsigned char> (text[pos + i]));
        if (whole)
        {
            for (size_t i = 1; i <= continuations; ++i)
                value = (value << 6) | (static_cast<unsigned char> (text[pos + i]) & 0x3fu);
            pos += continuations + 1;
            return value;
        }
    }
    ++pos;
    return lead;
}

void appendUtf8 (std::string& text, uint32_t cp)
{
    if (cp < 0x80)
        text += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        text += static_cast<char> (0xc0 | (cp >> 6));
        text += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else if (cp <= 0xffff)
    {
        text += static_cast<char> (0xe0 | (cp >> 12));
        text += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        text += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else
    {
        text += static_cast<char> (0xf0 | ((cp >> 18) & 0x07));
        text += static_cast<char> (0x80 | ((cp >> 12) & 0x3f));
        text += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        text += static_cast<char> (0x80 | (cp & 0x3f));
    }
}

void replaceNulBytes (std::string& text)
{
    std::replace (text.begin(), text.end(), '\0', ' ');
}

std::string cleanAnswerText (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    for (size_t pos = 0; pos < text.size();)
    {
        const uint32_t cp = nextCodePoint (text, pos);
        // Line breaks, separators and tabs become a space so the words on either side stay apart
        // (CR LF gives two spaces); the remaining C0 controls, DEL, the C1 controls and the
        // bidirectional controls are dropped by skipping the append.
        if (cp == '\n' || cp == '\t' || cp == '\r' || cp == 0x2028 || cp == 0x2029)
            out += ' ';
        else if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069))
            continue;
        else
            appendUtf8 (out, cp);
    }
    return out;
}

bool hasVisibleText (const std::string& text)
{
    for (size_t pos = 0; pos < text.size();)
    {
        const uint32_t cp = nextCodePoint (text, pos);
        // Any code point outside these blank and format ranges makes the text visible, including a
        // stray byte read as its own value such as E9; the loop stops at the first one.
        const bool blank = cp <= 0x20 || (cp >= 0x7f && cp <= 0xa0) || cp == 0xad || cp == 0x061c || cp == 0x1680
                           || cp == 0x180e || (cp >= 0x2000 && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202f)
                           || (cp >= 0x205f && cp <= 0x206f) || cp == 0x3000 || cp == 0xfeff || cp == 0xfffd;
        if (! blank)
            return true;
    }
    return false;
}

std::string foldText (const std::string& text)
{
    std::string folded;
    folded.reserve (text.size());
    for (size_t pos = 0; pos < text.size();)
    {
        const uint32_t cp = nextCodePoint (text, pos);
        // ASCII is lowered by hand, independent of the locale; a lone Latin-1 byte E9 reaches
        // foldedLatin1 as U+00E9 and also becomes "e".
        if (cp < 0x80)
            folded += (cp >= 'A' && cp <= 'Z') ? static_cast<char> (cp - 'A' + 'a') : static_cast<char> (cp);
        else if (const char plain = foldedLatin1 (cp))
            folded += plain;
        else
            appendUtf8 (folded, cp);
    }
    return folded;
}

bool isWordCodePoint (uint32_t cp) noexcept
{
    if (cp < 0x80)
        return isAsciiAlnum (cp);
    // The no-break space, the Latin-1 signs A0..BF, × and ÷ separate words as punctuation does.
    if ((cp >= 0xa0 && cp <= 0xbf) || cp == 0xd7 || cp == 0xf7)
        return false;
    // General punctuation and CJK punctuation separate words too; U+2019 falls in this range,
    // which is why splitWords tests for an apostrophe only after this function says no.
    if ((cp >= 0x2000 && cp <= 0x206f) || (cp >= 0x3000 && cp <= 0x303f))
        return false;
    return true;
}

std::vector<std::string> splitWords (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // Words gather as raw bytes and are folded once they end, so foldText sees each whole word.
    const auto endWord = [&]
    {
        if (! word.empty())
            words.push_back (foldText (word));
        word.clear();
    };

    for (size_t pos = 0; pos < text.size();)
    {
        const size_t start = pos;
        const uint32_t cp = nextCodePoint (text, pos);
        if (isWordCodePoint (cp))
            word.append (text, start, pos - start);
        else if (isApostrophe (cp))
        {
            // A leading apostrophe is skipped without ending anything, since no word is open.
            if (word.empty())
                continue;
            // peek is a copy, so the look-ahead does not consume the next character. An apostrophe
            // followed by a word character joins the word as an ASCII "'" (d’Artagnan gives
            // d'artagnan); a trailing one, as in "dogs' ", ends the word.
            size_t peek = pos;
            if (peek < text.size() && isWordCodePoint (nextCodePoint (text, peek)))
                word += '\'';
            else
                endWord();
        }
        else
            endWord();
    }
    // Closes a word that runs to the end of the text.
    endWord();
    return words;
}

int32_t countWords (const std::string& text)
{
    return static_cast<int32_t> (splitWords (text).size());
}

std::string firstWords (const std::string& text, int32_t n)
{
    int32_t starts = 0;
    bool previousWasWord = false;
    for (size_t pos = 0; pos < text.size();)
    {
        const size_t start = pos;
        const bool word = isWordCodePoint (nextCodePoint (text, pos)); // apostrophes count as non-word here
        // A word starts where a word code point follows a non-word one; at the (n+1)-th start the
        // text before it is kept. With n = 2, "uno dos tres" cuts at byte 8 and gives "uno
        // dos..."; with n = 0 only what precedes the first word is kept, trimmed, before the
        // "...".
        if (word && ! previousWasWord && ++starts == n + 1)
            return trimText (text.substr (0, start)) + "...";
        previousWasWord = word;
    }
    return text;
}

std::string formatFixed (double value, int32_t decimals)
{
    if (! std::isfinite (value))
        value = 0.0;
    // 17 decimals already exceed what a double carries, so the count is held to 0..17.
    const int32_t computed = std::clamp (decimals, 0, 17);

    // Ten to the power of the count, at most 10^17, which fits in 64 bits.
    uint64_t scale = 1;
    for (int32_t i = 0; i < computed; ++i)
        scale *= 10;

    // The cap at 1e15 keeps the integer part of the other branch small enough to convert to
    // uint64_t.
    const double magnitude = std::min (std::fabs (value), 1e15);
    uint64_t whole = 0, fraction = 0;
    // Below 9e18 the scaled value fits in uint64_t (maximum about 1.8e19), so one rounding gives
    // both parts: 1.05 with 3 decimals scales to 1050, whole 1, fraction 50.
    if (magnitude * static_cast<double> (scale) < 9.0e18)
    {
        const auto scaled = static_cast<uint64_t> (roundHalfAway64 (magnitude * static_cast<double> (scale)));
        whole = scaled / scale;
        fraction = scaled % scale;
    }
    else
    {
        // Too large to scale in 64 bits: the integer and the fraction apart.
        const double integral = std::floor (magnitude);
        whole = static_cast<uint64_t> (integral);
        fraction = static_cast<uint64_t> (roundHalfAway64 ((magnitude - integral) * static_cast<double> (scale)));
        // Rounding the fraction on its own can reach a full unit, e.g. 0.99999 with 2 decimals;
        // the unit then carries into the whole part.
        if (fraction >= scale)
        {
            ++whole;
            fraction -= scale;
        }
    }

    std::string out;
    // The sign comes from the input but is written only if a nonzero digit remains, so -0.004 with
    // 2 decimals gives 0.00.
    if (value < 0 && (whole != 0 || fraction != 0))
        out += '-';
    out += std::to_string (whole);
    if (computed > 0)
    {
        const std::string digits = std::to_string (fraction); // below scale: at most `computed` digits
        out += '.';
        // Leading zeros restore the fraction's width: fraction 50 with 3 decimals is written 050,
        // giving 1.050.
        out.append (static_cast<size_t> (computed) - digits.size(), '0');
        out += digits;
    }
    return out;
}

std::string escapeJson (const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve (text.size() + text.size() / 8);
    for (size_t pos = 0; pos < text.size();)
    {
        const auto c = static_cast<unsigned char> (text[pos]);
        if (c >= 0x80)
        {
            if (const size_t length = wellFormedLength (text, pos))
            {
                out.append (text, pos, length);
                pos += length;
            }
            else
            {
                // A byte that starts no well-formed sequence is re-encoded as the two-byte UTF-8
                // of U+0080..U+00FF, its Latin-1 character.
                appendUtf8 (out, c);
                ++pos;
            }
            continue;
        }
        ++pos;
        switch (c)
        {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': break;
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20)
                {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                }
                else
                    out += static_cast<char> (c);
        }
    }
    return out;
}

std::string cutAtCharacter (const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // text[cut] exists because maxBytes is below text.size(); stepping back over continuation
    // bytes stops on a lead byte, and cutting before it drops that whole character. With maxBytes
    // 0 the result is empty.
    while (cut > 0 && isContinuation (static_cast<unsigned char> (text[cut])))
        --cut;
    return text.substr (0, cut);
}

} // namespace corvel
