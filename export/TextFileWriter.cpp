/*
 * Converts text to UTF-8 with one kind of line ending, CR LF or LF, and hands the bytes to the
 * atomic file writer. Each boolean writer is its checked form reduced to wasOk, and the
 * juce::String forms of withLf and writeTextFileLf forward to their std::string forms.
 */
#include "export/TextFileWriter.h"

std::string withCrLf (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    std::string result;
    // The reservation guesses one added CR per sixteen bytes; a longer result only reallocates.
    result.reserve (utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // An LF that already follows a CR is left alone. "a\r\nb\nc" becomes "a\r\nb\r\nc", and a
        // second pass changes nothing.
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            result += '\r';
        result += utf8[i];
    }
    return result;
}

juce::Result writeTextFileCrLfChecked (const juce::File& file, const juce::String& text, FileWriteFailure* failure)
{
    const auto bytes = withCrLf (text);
    return writeFileAtomicallyChecked (file, bytes.data(), bytes.size(), failure);
}

bool writeTextFileCrLf (const juce::File& file, const juce::String& text, FileWriteFailure* failure)
{
    return writeTextFileCrLfChecked (file, text, failure).wasOk();
}

std::string withLf (const juce::String& text)
{
    return withLf (text.toStdString());
}

std::string withLf (const std::string& utf8)
{
    std::string result;
    result.reserve (utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\r')
        {
            result += '\n';
            // CR LF counts as one break, so "a\r\nb\rc" gives "a\nb\nc".
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        }
        else
        {
            result += utf8[i];
        }
    }
    return result;
}

bool writeTextFileLf (const juce::File& file, const juce::String& text)
{
    return writeTextFileLf (file, text.toStdString());
}

juce::Result writeTextFileLfChecked (const juce::File& file, const std::string& utf8)
{
    const auto bytes = withLf (utf8);
    return writeFileAtomicallyChecked (file, bytes.data(), bytes.size());
}

bool writeTextFileLf (const juce::File& file, const std::string& utf8)
{
    return writeTextFileLfChecked (file, utf8).wasOk();
}
