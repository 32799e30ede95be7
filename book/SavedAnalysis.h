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

/** The analysis saved in a chapter folder's "analisis.json", when it fits a
    chapter of paragraphCount paragraphs: it parses, has a scene, its last
    scene ends on the last paragraph and it needed no repair. Nothing when the
    file is missing, unreadable or does not fit. Any thread. */
std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount);

} // namespace corvel
