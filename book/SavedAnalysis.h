#pragma once

#include "book/Analisis.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace corvel
{

/** The analysis saved in a chapter folder's "analisis.json", when it fits a
    chapter of paragraphCount paragraphs: it parses, has a scene, its last
    scene ends on the last paragraph and it needed no repair. Nothing when the
    file is missing, unreadable or does not fit. Any thread. */
std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount);

} // namespace corvel
