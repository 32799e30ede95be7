/*
 * Pure rules that bring values read from a saved project back into ranges the session accepts.
 */
#include "book/SessionRules.h"

#include <algorithm>

namespace corvel
{

int32_t restoredChapterIndex (int32_t saved, int32_t chapterCount) noexcept
{
    return saved >= -1 ? std::min (chapterCount - 1, saved) : -1;
}

int32_t snappedParagraphCut (int32_t cut) noexcept
{
    if (cut < 150)
        return 0;
    // The midpoints split the choices: below 150 gives 0, 150 to 449 give 300, and 450 or more
    // give 600.
    return cut < 450 ? 300 : 600;
}

bool savedAnalysisFits (const Analisis& parsed, int32_t paragraphCount) noexcept
{
    return parsed.ok && ! parsed.escenas.empty() && parsed.escenas.back().hasta == paragraphCount - 1
        && parsed.warnings.empty();
}

} // namespace corvel
