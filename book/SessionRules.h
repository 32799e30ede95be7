#pragma once

#include "book/Analisis.h"

#include <cstdint>

namespace corvel
{

/** The book chapter a restored project names: the saved index when it is -1
    or more, at most the book's last chapter; -1 for anything below. */
int32_t restoredChapterIndex (int32_t saved, int32_t chapterCount) noexcept;

/** A saved paragraph cut brought to the nearest of 0, 300 and 600 characters. */
int32_t snappedParagraphCut (int32_t cut) noexcept;

/** A saved analysis is taken for a chapter of paragraphCount paragraphs only
    when it read without any repair and its scenes end at the last paragraph. */
bool savedAnalysisFits (const Analisis& parsed, int32_t paragraphCount) noexcept;

} // namespace corvel
