#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace corvel
{

// Book and chapter folders are named from book titles and chapter headings,
// which come from the book file: outside text that must never steer a write
// out of the output folder.

/** The folder name used when a title or heading leaves nothing usable. */
constexpr const char* fallbackFolderName = "Capitulo";

/** The most bytes of UTF-8 a folder name may take (Linux's limit). */
constexpr size_t maxFolderNameBytes = 255;

/** The name trimmed and made legal for a file name (juce::File's characters,
    and no control characters), cut on a character boundary to at most
    255 bytes of UTF-8 less reservedBytes (room for a suffix the caller adds);
    "Capitulo" when that leaves nothing but blanks, or only dots ("." and ".."
    name the folder itself and its parent). Any thread. */
juce::String legalFolderName (const juce::String& name, size_t reservedBytes = 0);

/** The folder of that name inside the parent (not created). The answer is
    always a direct child of the parent. Any thread. */
juce::File folderInside (const juce::File& parent, const juce::String& name);

/** True when the file lies somewhere below the folder (not the folder itself). */
bool liesInside (const juce::File& file, const juce::File& folder);

/** A book's folder name: its title when it has one, else the book file's
    name without its extension. */
juce::String bookFolderName (const juce::String& titulo, const juce::File& bookFile);

} // namespace corvel
