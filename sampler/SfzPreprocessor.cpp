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

    /** The text of a file as UTF-8, within what is left of the text budget. */
    bool readTextWithinBudget (const juce::File& file, SfzPreprocessState& state, std::string& text)
    {
        const int64_t size = file.getSize();
        if (platform::fileKind (file) != platform::FileKind::regularFile)
            return false;
        if (size > sfzMaxTextBytes - state.textBytesRead)
        {
            state.tooLarge = true;
            return false;
        }
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return false;
        state.textBytesRead += (int64_t) bytes.getSize();
        if (state.textBytesRead > sfzMaxTextBytes)
        {
            state.tooLarge = true;
            return false;
        }
        text.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        if (text.size() >= 3 && (uint8_t) text[0] == 0xEF && (uint8_t) text[1] == 0xBB && (uint8_t) text[2] == 0xBF)
            text.erase (0, 3);                               // UTF-8 byte-order mark
        text = asValidUtf8 (text);
        return true;
    }

    std::string preprocessText (const std::string& source, const juce::File& folder, SfzPreprocessState& state, int depth);

    std::string preprocessFile (const juce::File& file, SfzPreprocessState& state, int depth)
    {
        if (depth >= sfzMaxIncludeDepth || state.tooLarge)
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
        while (lineStart <= text.size() && ! state.tooLarge)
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
                state.defines.define (name, value);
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
                    else if (state.report != nullptr && ! name.empty() && name[0] != '/')
                    {
                        state.report->addPathOutsideRoot (toJuce (name));
                    }
                }
            }
            else
            {
                if (state.defines.size() == 0 || line.find ('$') == std::string::npos)
                    out += line;
                else if (! state.defines.expand (line, out, budget))
                    state.tooLarge = true;
                out += '\n';
            }

            if (out.size() > budget)
                state.tooLarge = true;
            if (lastLine)
                break;
        }
        return out;
    }
}

juce::String preprocessSfz (const juce::File& file, SfzPreprocessState& state, int depth)
{
    auto text = preprocessFile (file, state, depth);
    if (state.tooLarge)
        return {};
    return toJuce (text);
}

//==============================================================================
void SfzDefines::define (const std::string& name, const std::string& value)
{
    if (name.size() < 2 || name[0] != '$')
        return;
    for (size_t i = 1; i < name.size(); ++i)
        if (! isNameChar (name[i]))
            return;

    int32_t node = 0;
    for (size_t i = 1; i < name.size(); ++i)
    {
        const char c = (name[i] >= 'A' && name[i] <= 'Z') ? (char) (name[i] - 'A' + 'a') : name[i];
        int32_t child = nodes[(size_t) node].firstChild;
        while (child >= 0 && nodes[(size_t) child].c != c)
            child = nodes[(size_t) child].nextSibling;
        if (child < 0)
        {
            Node added;
            added.c = c;
            added.nextSibling = nodes[(size_t) node].firstChild;
            child = (int32_t) nodes.size();
            nodes.push_back (added);
            nodes[(size_t) node].firstChild = child;
        }
        node = child;
    }

    if (nodes[(size_t) node].value >= 0)
        values[(size_t) nodes[(size_t) node].value] = value;
    else
    {
        nodes[(size_t) node].value = (int32_t) values.size();
        values.push_back (value);
    }
}

bool SfzDefines::expand (const std::string& line, std::string& out, size_t maxBytes) const
{
    // Each "$" walks the tree only over the name characters after it, which
    // end at the next "$": every character of the line is looked at a fixed
    // number of times, whatever the number of names.
    size_t i = 0;
    while (i < line.size())
    {
        const size_t dollar = line.find ('$', i);
        const size_t plainEnd = dollar == std::string::npos ? line.size() : dollar;
        if (out.size() + (plainEnd - i) > maxBytes)
            return false;
        out.append (line, i, plainEnd - i);
        if (dollar == std::string::npos)
            break;

        int32_t node = 0, found = -1;
        size_t foundEnd = dollar + 1;
        for (size_t k = dollar + 1; k < line.size() && isNameChar (line[k]); ++k)
        {
            const char c = (line[k] >= 'A' && line[k] <= 'Z') ? (char) (line[k] - 'A' + 'a') : line[k];
            int32_t child = nodes[(size_t) node].firstChild;
            while (child >= 0 && nodes[(size_t) child].c != c)
                child = nodes[(size_t) child].nextSibling;
            if (child < 0)
                break;
            node = child;
            if (nodes[(size_t) node].value >= 0)
            {
                found = nodes[(size_t) node].value;
                foundEnd = k + 1;
            }
        }

        if (found >= 0)
        {
            const auto& value = values[(size_t) found];
            if (out.size() + value.size() > maxBytes)
                return false;
            out += value;
            i = foundEnd;
        }
        else
        {
            out += '$';
            i = dollar + 1;
        }
    }
    return out.size() <= maxBytes;
}

} // namespace fenwald
