#include "sampler/BankLimits.h"
#include "sampler/SfzPaths.h"
#include "sampler/SfzReader.h"
#include "sampler/SfzText.h"

#include "platform/FileKind.h"

#include <algorithm>
#include <string>

// The SFZ preprocessor: comments, #define and #include, within the limits of
// BankLimits.h, giving valid UTF-8 text for the parser.

namespace fenwald
{
using namespace sfztext;

namespace
{
    // Removes block comments as if each were cut in turn from the first
    // slash-star of the whole text to the next star-slash after it: a cut that
    // joins a slash and a star opens a new comment there. An unclosed comment
    // runs to the end of the text.
    std::string withoutBlockComments (const std::string& text)
    {
        std::string out;
        out.reserve (text.size());
        size_t i = 0;
        while (i < text.size())
        {
            const char c = text[i];
            if (c == '*' && ! out.empty() && out.back() == '/')
            {
                out.pop_back();
                const size_t close = text.find ("*/", i + 1);
                if (close == std::string::npos)
                    break;
                i = close + 2;
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }

    /** Where a line comment starts: a "//" at the start of the line or after
        white space. A "//" inside a value (a sample path such as
        "Strings//Violin A3.wav") belongs to the value. */
    size_t lineCommentStart (const std::string& line)
    {
        for (size_t at = line.find ("//"); at != std::string::npos; at = line.find ("//", at + 1))
            if (at == 0 || isSpace (line[at - 1]))
                return at;
        return std::string::npos;
    }

    /** Replaces every occurrence of name (ASCII letters compared without case)
        in line by value; false when the result would pass maxBytes. */
    bool replaceIgnoringCase (std::string& line, const std::string& lowerName, const std::string& value, size_t maxBytes)
    {
        if (lowerName.empty())
            return true;
        const std::string lowerLine = lowerAscii (line);
        size_t found = lowerLine.find (lowerName);
        if (found == std::string::npos)
            return true;

        std::string out;
        size_t from = 0;
        while (found != std::string::npos)
        {
            if (out.size() + (found - from) + value.size() > maxBytes)
                return false;
            out.append (line, from, found - from);
            out += value;
            from = found + lowerName.size();
            found = lowerLine.find (lowerName, from);
        }
        if (out.size() + (line.size() - from) > maxBytes)
            return false;
        out.append (line, from, std::string::npos);
        line.swap (out);
        return true;
    }

    /** The text as valid UTF-8: each byte that does not start a well-formed
        sequence is read as Latin-1 (older .sfz files name samples in it), and
        zero bytes become spaces. Text that is not valid UTF-8 must never
        reach juce::String, whose readers trust it. */
    std::string asValidUtf8 (const std::string& text)
    {
        std::string out;
        out.reserve (text.size());
        size_t i = 0;
        while (i < text.size())
        {
            const auto lead = (uint8_t) text[i];
            if (lead < 0x80)
            {
                out += lead == 0 ? ' ' : (char) lead;
                ++i;
                continue;
            }
            size_t length = 0;
            uint32_t code = 0, smallest = 0;
            if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; code = lead & 0x1Fu; smallest = 0x80; }
            else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0Fu; smallest = 0x800; }
            else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07u; smallest = 0x10000; }
            bool valid = length > 0 && length <= text.size() - i;
            for (size_t k = 1; valid && k < length; ++k)
            {
                const auto next = (uint8_t) text[i + k];
                valid = (next & 0xC0u) == 0x80u;
                code = (code << 6) | (next & 0x3Fu);
            }
            valid = valid && code >= smallest && code <= 0x10FFFF && ! (code >= 0xD800 && code <= 0xDFFF);
            if (valid)
            {
                out.append (text, i, length);
                i += length;
            }
            else
            {
                out += (char) (0xC0 | (lead >> 6));
                out += (char) (0x80 | (lead & 0x3F));
                ++i;
            }
        }
        return out;
    }

    /** Cuts UTF-8 text to at most maxBytes without splitting a character. */
    void cutUtf8 (std::string& text, size_t maxBytes)
    {
        if (text.size() <= maxBytes)
            return;
        text.resize (maxBytes);
        while (! text.empty() && ((uint8_t) text.back() & 0x80u) != 0)
            text.pop_back();
    }

    /** The text of a file as UTF-8, within what is left of the text budget. */
    bool readTextWithinBudget (const juce::File& file, SfzPreprocessState& state, std::string& text)
    {
        const int64_t size = file.getSize();
        if (platform::fileKind (file) != platform::FileKind::regularFile || size > sfzMaxTextBytes - state.textBytesRead)
            return false;
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return false;
        state.textBytesRead += (int64_t) bytes.getSize();
        if (state.textBytesRead > sfzMaxTextBytes)
            return false;
        text.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        if (text.size() >= 3 && (uint8_t) text[0] == 0xEF && (uint8_t) text[1] == 0xBB && (uint8_t) text[2] == 0xBF)
            text.erase (0, 3);                               // UTF-8 byte-order mark
        text = asValidUtf8 (text);
        return true;
    }

    std::string preprocessText (const std::string& source, const juce::File& folder, SfzPreprocessState& state, int depth);

    std::string preprocessFile (const juce::File& file, SfzPreprocessState& state, int depth)
    {
        if (depth >= sfzMaxIncludeDepth)
            return {};
        std::string text;
        if (! readTextWithinBudget (file, state, text))
            return {};
        return preprocessText (text, file.getParentDirectory(), state, depth);
    }

    std::string preprocessText (const std::string& source, const juce::File& folder, SfzPreprocessState& state, int depth)
    {
        const std::string text = withoutBlockComments (source);
        std::string out;
        const auto budget = (size_t) sfzMaxTextBytes;

        size_t lineStart = 0;
        while (lineStart <= text.size())
        {
            size_t lineEnd = text.find ('\n', lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = text.size();
            std::string line = text.substr (lineStart, lineEnd - lineStart);
            if (! line.empty() && line.back() == '\r')
                line.pop_back();
            const bool lastLine = lineEnd >= text.size();
            lineStart = lineEnd + 1;

            const size_t comment = lineCommentStart (line);
            if (comment != std::string::npos)
                line.erase (comment);
            const std::string t = trimmed (line);

            if (t.rfind ("#define", 0) == 0)
            {
                const std::string rest = trimmed (t.substr (7));
                const size_t space = rest.find_first_of (" \t"); // name and value part at any white space
                const std::string name = space == std::string::npos ? rest : rest.substr (0, space);
                const std::string value = space == std::string::npos ? std::string() : trimmed (rest.substr (space + 1));
                if (! name.empty())
                    state.defines[toJuce (lowerAscii (name))] = toJuce (value);
            }
            else if (t.rfind ("#include", 0) == 0)
            {
                const size_t open = t.find ('"'), close = t.rfind ('"');
                if (open != std::string::npos && close > open && state.includesFollowed < sfzMaxIncludes)
                {
                    ++state.includesFollowed;
                    std::string name = t.substr (open + 1, close - open - 1);
                    std::replace (name.begin(), name.end(), '\\', '/');
                    const juce::File included = sfzPathInBank (folder, toJuce (name), state.bankRoot);
                    if (included != juce::File())
                    {
                        out += preprocessFile (included, state, depth + 1);
                        out += '\n';
                    }
                }
            }
            else
            {
                // Longest names first in a case-insensitive sort, so that
                // $LONGNAME is replaced before $LONG.
                bool withinBudget = true;
                for (auto it = state.defines.rbegin(); it != state.defines.rend() && withinBudget; ++it)
                    withinBudget = replaceIgnoringCase (line, toStd (it->first), toStd (it->second), budget - out.size());
                if (! withinBudget)
                    break;
                out += line;
                out += '\n';
            }

            if (out.size() > budget)
            {
                cutUtf8 (out, budget);
                break;
            }
            if (lastLine)
                break;
        }
        return out;
    }
}

juce::String preprocessSfz (const juce::File& file, SfzPreprocessState& state, int depth)
{
    return toJuce (preprocessFile (file, state, depth));
}

} // namespace fenwald
