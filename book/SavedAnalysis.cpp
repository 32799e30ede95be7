#include "book/SavedAnalysis.h"

#include "platform/FileKind.h"

namespace corvel
{

std::optional<std::string> readSavedAnalysisText (const juce::File& analysisFile)
{
    // The same bound as the session's loadSavedAnalysis: a saved analysis
    // is a few kilobytes.
    constexpr juce::int64 maxSavedAnalysisBytes = juce::int64 { 8 } << 20;
    if (platform::fileKind (analysisFile) != platform::FileKind::regularFile
        || analysisFile.getSize() > maxSavedAnalysisBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! analysisFile.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != analysisFile.getSize())
        return std::nullopt;
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount)
{
    if (paragraphCount <= 0)
        return std::nullopt;
    const auto text = readSavedAnalysisText (analysisFile);
    if (! text)
        return std::nullopt;

    auto analysis = parseAnalysisReply (*text, paragraphCount);
    if (! analysis.ok || analysis.escenas.empty() || analysis.escenas.back().hasta != paragraphCount - 1
        || ! analysis.warnings.empty())
        return std::nullopt;
    return analysis;
}

} // namespace corvel
