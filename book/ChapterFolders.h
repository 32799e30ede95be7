#pragma once

#include <juce_core/juce_core.h>

namespace corvel
{

// Book and chapter folders are named from book titles and chapter headings,
// which come from the book file: outside text that must never steer a write
// out of the output folder.

/** The folder name used when a title or heading leaves nothing usable. */
constexpr const char* fallbackFolderName = "Capitulo";

/** The name trimmed and made legal for a file name (juce::File's rules, and
    no control characters); "Capitulo" when that leaves nothing but blanks, or
    only dots ("." and ".." name the folder itself and its parent). Any thread. */
juce::String legalFolderName (const juce::String& name);

/** The folder of that name inside the parent (not created). The answer is
    always a direct child of the parent. Any thread. */
juce::File folderInside (const juce::File& parent, const juce::String& name);

/** True when the file lies somewhere below the folder (not the folder itself). */
bool liesInside (const juce::File& file, const juce::File& folder);

/** A book's folder name: its title when it has one, else the book file's
    name without its extension. */
juce::String bookFolderName (const juce::String& titulo, const juce::File& bookFile);

} // namespace corvel
