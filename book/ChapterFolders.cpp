#include "book/ChapterFolders.h"

namespace corvel
{

juce::String legalFolderName (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.trim());

    // Control characters are refused by Windows file names and make a folder
    // that no file browser can show properly.
    juce::String printable;
    for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            printable += *p;

    if (printable.trim().isEmpty() || printable.trim().containsOnly ("."))
        return fallbackFolderName;
    return printable;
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
