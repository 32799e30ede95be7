#include "book/ChapterFolders.h"

#include <algorithm>

namespace corvel
{

namespace
{
    /** The characters juce::File::createLegalFileName removes. */
    constexpr const char* illegalCharacters = "\"#@,;:<>*^|?\\/";

    /** The text cut to at most maxBytes of UTF-8, on a character boundary. */
    juce::String cutToBytes (const juce::String& text, size_t maxBytes)
    {
        if (text.getNumBytesAsUTF8() <= maxBytes)
            return text;
        juce::String cut;
        size_t bytes = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (*p);
            if (bytes + size > maxBytes)
                break;
            bytes += size;
            cut += *p;
        }
        return cut;
    }
}

juce::String legalFolderName (const juce::String& name, size_t reservedBytes)
{
    // Linux allows 255 bytes in a name, not 255 characters: a heading in a
    // script of 3- or 4-byte characters is cut by bytes, never inside a
    // character. juce::File::createLegalFileName would cut at 128 characters,
    // which such a heading overruns.
    auto legal = name.trim().removeCharacters (illegalCharacters);

    // Control characters are refused by Windows file names and make a folder
    // that no file browser can show properly.
    juce::String printable;
    for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            printable += *p;

    if (printable.trim().isEmpty() || printable.trim().containsOnly ("."))
        return fallbackFolderName;
    const size_t room = maxFolderNameBytes - std::min (reservedBytes, maxFolderNameBytes - 16);
    const auto cut = cutToBytes (printable, room).trimEnd();
    if (cut.isEmpty() || cut.containsOnly ("."))
        return fallbackFolderName;
    return cut;
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    return file.isAChildOf (folder);
}

juce::File folderInside (const juce::File& parent, const juce::String& name)
{
    // Joined by hand: getChildFile would read a name starting with "~" as
    // the home folder. The legal name holds no separator and is never "." or
    // "..", so the check below only guards the naming rule itself.
    const juce::File folder (parent.getFullPathName() + juce::File::getSeparatorString() + legalFolderName (name));
    if (folder.getParentDirectory() != parent)
        return parent.getChildFile (fallbackFolderName);
    return folder;
}

juce::String bookFolderName (const juce::String& titulo, const juce::File& bookFile)
{
    return titulo.trim().isNotEmpty() ? titulo : bookFile.getFileNameWithoutExtension();
}

} // namespace corvel
