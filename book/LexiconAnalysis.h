#pragma once

#include "book/Analisis.h"
#include "book/ChapterText.h"

#include <cstddef>

namespace corvel
{

/** A list of folded word stems: a word matches when it starts with a stem. */
struct StemList
{
    const char* const* stems;
    size_t count;
};

/** Joy, love and light; darkness, death, pain and fear; action, violence and
    haste. Spanish stems first, English after, all folded. In the action list
    "ran" matches only the whole word. */
StemList brightStems() noexcept;
StemList darkStems() noexcept;
StemList actionStems() noexcept;

/** Whether a folded word matches a list. */
bool matchesStems (const std::string& word, StemList list);

/** The analysis without AI: scenes at scene-break lines, or every two minutes
    of reading when there are none, each with the mood of its words and
    punctuation. Fails only on a chapter without paragraphs. Any thread. */
Analisis analyseWithoutAi (const TextoCapitulo& chapter);

/** One scene for paragraphs first..last (inclusive; indices outside the
    chapter read no text): valence,
    activation and tension from the stem lists and punctuation, a tempo word,
    a summary from the first words and a recipe from the mood. */
Escena estimateMoodFromText (const TextoCapitulo& chapter, int32_t first, int32_t last);

} // namespace corvel
