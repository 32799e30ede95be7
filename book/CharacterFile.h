#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace corvel
{

// The book's "personajes.txt": every character and place of the chapters'
// analyses, with the chapters it appears in.

/** One line of the file: a name as first met (a place with its leading "@")
    and the 1-based numbers of the chapters it appears in. */
struct CharacterEntry
{
    juce::String nombre;
    juce::StringArray capitulos;
};

/** Adds the ranked names of one chapter: a name joins the entry that has it
    regardless of case, or starts a new entry at the end. */
void addChapterNames (std::vector<CharacterEntry>& entries, const std::vector<std::string>& rankedNames,
                      int chapterNumber);

/** The file's text, in the interface language: the title (or "Libro"), the
    explanation and one line per entry in the order of the entries. */
juce::String characterFileText (const juce::String& titulo, const std::vector<CharacterEntry>& entries);

} // namespace corvel
