/*
 * Builds the character and place list for the book's file. addChapterNames merges each chapter's
 * ranked names into entries keyed by their folded spelling and appends the chapter number.
 * characterFileText then renders one line per entry. Chapters must be added in increasing order,
 * because the duplicate check only compares against an entry's last number.
 */
#include "book/CharacterFile.h"

#include "book/TextHelpers.h"
#include "language/Translation.h"

#include <algorithm>

namespace corvel
{

void addChapterNames (std::vector<CharacterEntry>& entries, const std::vector<std::string>& rankedNames,
                      int chapterNumber)
{
    for (const auto& ranked : rankedNames)
    {
        // Grouped as the themes are, by folded name ("Tomás" and "Tomas" are
        // one character with one theme), shown with the first ranked spelling.
        const auto name = juce::String::fromUTF8 (ranked.c_str());
        const auto folded = foldText (ranked);
        auto entry = std::find_if (entries.begin(), entries.end(), [&] (const CharacterEntry& e) {
            return foldText (e.nombre.toStdString()) == folded;
        });
        if (entry == entries.end())
        {
            entries.push_back ({ name, {} });
            entry = std::prev (entries.end());
        }
        const juce::String chapter (chapterNumber);
        // Only the last number is compared, so a repeated call for the same chapter adds nothing,
        // and the list stays ascending only when chapters arrive in order.
        if (entry->capitulos.isEmpty() || entry->capitulos[entry->capitulos.size() - 1] != chapter)
            entry->capitulos.add (chapter);
    }
}

juce::String characterFileText (const juce::String& titulo, const std::vector<CharacterEntry>& entries)
{
    // An empty title falls back to the translated "Libro".
    juce::String text = titulo.isNotEmpty() ? titulo : tr ("Libro");
    text << "\n\n" << tr ("Cada personaje y cada lugar tiene su tema, que vuelve en cada capítulo en que sale.\n\n");
    for (const auto& entry : entries)
    {
        // A leading '@' marks a place: the sign is dropped and a translated "(lugar)" suffix is
        // added.
        if (entry.nombre.startsWithChar ('@'))
            text << entry.nombre.substring (1) << tr (" (lugar)");
        else
            text << entry.nombre;
        text << tr (": capítulos ") << entry.capitulos.joinIntoString (", ") << "\n";
    }
    return text;
}

} // namespace corvel
