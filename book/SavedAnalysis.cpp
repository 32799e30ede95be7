#include "book/SavedAnalysis.h"

namespace corvel
{

std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount)
{
    if (paragraphCount <= 0 || ! analysisFile.existsAsFile())
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! analysisFile.loadFileAsData (bytes))
        return std::nullopt;

    auto analysis = parseAnalysisReply (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                                        paragraphCount);
    if (! analysis.ok || analysis.escenas.empty() || analysis.escenas.back().hasta != paragraphCount - 1
        || ! analysis.warnings.empty())
        return std::nullopt;
    return analysis;
}

} // namespace corvel
