#pragma once

#include "book/Analisis.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace corvel
{

/** The text of a chapter folder's "analisis.json": nothing unless it is a
    regular file (a FIFO would hang the read) of at most 8 MiB that reads
    whole. Any thread. */
std::optional<std::string> readSavedAnalysisText (const juce::File& analysisFile);

/** What a chapter folder's "analisis.json" is to a chapter. */
enum class SavedAnalysisFit
{
    none,       ///< nothing to read: no file, or no regular file
    fits,       ///< a whole analysis of the chapter
    unreadable, ///< bytes that are no analysis: cut, not UTF-8, empty, another program's, too large
    unfitting   ///< an analysis read only in part: repaired, or short of the chapter's end
};

/** A chapter folder's "analisis.json" read for a chapter of paragraphCount
    paragraphs: what it is, and the analysis when it fits (it parses, has a
    scene, its last scene ends on the last paragraph and it needed no
    repair). A file that is there and does not fit holds somebody's work the
    chapter does not take: it is kept before anything is written over it.
    Any thread. */
struct SavedAnalysisRead
{
    SavedAnalysisFit fit = SavedAnalysisFit::none;
    Analisis analysis;
};
SavedAnalysisRead readSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount);

/** The analysis of readSavedAnalysis when it fits; nothing otherwise. Any thread. */
std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount);

} // namespace corvel
