#include "book/BookImport.h"

#include "book/BookText.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

namespace corvel
{

BookFormat bookFormatOf (const juce::File& file)
{
    // The extension comes from the file name alone: a "." in a folder name
    // says nothing about the file, and on this system "\" is an ordinary
    // character of a name, never a separator.
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto extension = dot >= 0 ? name.substring (dot).toLowerCase() : juce::String();
    if (extension == ".epub")
        return BookFormat::epub;
    if (extension == ".docx")
        return BookFormat::docx;
    if (extension.isEmpty() || extension == ".txt" || extension == ".text" || extension == ".md" || extension == ".markdown")
        return BookFormat::plainText;
    return BookFormat::unsupported;
}

bool readTextBook (const juce::File& file, std::string& text, juce::String& error)
{
    text.clear();
    // A pipe or a device named as a book would block the read or never end.
    if (platform::fileKind (file) != platform::FileKind::regularFile)
    {
        error = tr ("No se puede leer el fichero.");
        return false;
    }
    if (file.getSize() > maxTextBookBytes)
    {
        error = tr ("El fichero es demasiado grande para abrirlo.");
        return false;
    }
    juce::FileInputStream stream (file);
    juce::MemoryBlock bytes;
    if (! stream.openedOk()
        || stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxTextBookBytes + 1)) > static_cast<size_t> (maxTextBookBytes))
    {
        error = tr (stream.openedOk() ? "El fichero es demasiado grande para abrirlo." : "No se puede leer el fichero.");
        return false;
    }
    auto decoded = decodeTextBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".md" || extension == ".markdown")
        decoded = withMarkdownBreaksAndEscapesRead (withoutMarkdownNotes (decoded));
    // The limit is on what the project will hold: the text as it is kept.
    if (const auto problem = chapterTextSizeProblem (decoded); problem.isNotEmpty())
    {
        error = problem;
        return false;
    }
    text = std::move (decoded);
    return true;
}

size_t savedTextBytes (const std::string& text)
{
    static const std::string asTheyAre = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    size_t bytes = 0;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        uint32_t c = lead;
        size_t length = 1;
        if (lead >= 0xc0)
        {
            const size_t expected = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
            uint32_t value = lead & (0x7fu >> expected);
            size_t k = 1;
            for (; k < expected && i + k < text.size() && (static_cast<unsigned char> (text[i + k]) & 0xc0) == 0x80; ++k)
                value = (value << 6) | (static_cast<unsigned char> (text[i + k]) & 0x3fu);
            if (k == expected)
            {
                c = value;
                length = expected;
            }
        }
        i += length;

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c < 0x80 && asTheyAre.find (static_cast<char> (c)) != std::string::npos))
            bytes += 1;
        else if (c == '&')
            bytes += 5;                 // &amp;
        else if (c == '"')
            bytes += 6;                 // &quot;
        else if (c == '<' || c == '>')
            bytes += 4;                 // &lt; &gt;
        else
            bytes += 3 + std::to_string (c).size(); // &#NNN;
    }
    return bytes;
}

juce::String chapterTextSizeProblem (const std::string& text, const juce::String& label)
{
    // Most texts are far below the limit whatever their characters: the
    // count is only needed near it (a character takes at most 10 bytes).
    if (text.size() * 10 <= maxChapterTextBytes || savedTextBytes (text) <= maxChapterTextBytes)
        return {};
    static_assert (maxChapterTextBytes == size_t { 16 } << 20, "the message names 16 MB");
    if (label.isEmpty())
        return tr ("El texto del capítulo es demasiado grande: un proyecto guarda hasta 16 MB de texto por capítulo.");
    return tr ("El texto del capítulo ") + label
         + tr (" es demasiado grande: un proyecto guarda hasta 16 MB de texto por capítulo.");
}

} // namespace corvel
