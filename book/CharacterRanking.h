#pragma once

#include "book/Analisis.h"

#include <string>
#include <vector>

namespace corvel
{

// Names come from a model's answer and go back into every later prompt of the
// book, so a hostile or runaway answer must not grow them without end.

/** Longest name kept, in bytes (cut at a character boundary). */
constexpr size_t maxKnownNameBytes = 80;

/** Most names a ranking gives and a prompt repeats. */
constexpr size_t maxKnownNames = 64;

/** A name held to maxKnownNameBytes, cut at a character boundary and trimmed. */
std::string cappedName (const std::string& name);

/** The characters and places of the scenes, the ones that carry the most
    paragraphs first (ties in order of first appearance); a place is written
    "@" + its name. Names that differ only in case or accents are one entry,
    spelled as first met. At most maxKnownNames names. Any thread. */
std::vector<std::string> rankCharacters (const std::vector<Escena>& escenas);

} // namespace corvel
