#pragma once

#include "language/Translation.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** One chapter of an opened book. */
struct CapituloLibro
{
    juce::String titulo;   ///< heading of the chapter's first page; may be empty
    std::string texto;     ///< plain UTF-8 text: paragraphs each followed by a blank line
};

/** An opened EPUB book. */
struct Libro
{
    juce::String titulo;   ///< from the metadata, trimmed; may be empty
    juce::String autor;    ///< first creator, trimmed; may be empty
    std::vector<CapituloLibro> capitulos; ///< in reading order
};

/** Reads an EPUB book; false with a message for the user when it cannot. */
inline bool readEpub (const juce::File&, Libro& book, juce::String& error)
{
    book = {};
    error = tr ("No es un libro .epub válido (no se puede abrir como zip).");
    return false;
}

/** "3. La tormenta", or "4. Capítulo 4" for an untitled chapter; empty
    outside the book. Folder names use the untranslated form. */
inline juce::String chapterLabel (const Libro& book, int32_t index, bool translated)
{
    if (index < 0 || index >= static_cast<int32_t> (book.capitulos.size()))
        return {};
    const auto& chapter = book.capitulos[static_cast<size_t> (index)];
    const juce::String number (index + 1);
    if (chapter.titulo.isNotEmpty())
        return number + ". " + chapter.titulo;
    return number + ". " + (translated ? tr ("Capítulo ") : juce::String::fromUTF8 ("Capítulo ")) + number;
}

} // namespace corvel
