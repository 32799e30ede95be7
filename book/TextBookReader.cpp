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
    text = decodeTextBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".md" || extension == ".markdown")
        text = withoutMarkdownNotes (text);
    return true;
}

} // namespace corvel
