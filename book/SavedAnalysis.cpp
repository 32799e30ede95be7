/*
 * Reads a chapter folder's saved analysis and sorts it into fits, unreadable, unfitting or none.
 * The file's kind and size are checked before any read, then its bytes must be valid UTF-8, parse,
 * and fit the chapter's paragraph count.
 */
#include "book/SavedAnalysis.h"

#include "book/SessionRules.h"
#include "platform/FileKind.h"
#include "textguard/TextGuard.h"

namespace corvel
{

std::optional<std::string> readSavedAnalysisText (const juce::File& analysisFile)
{
    // A saved analysis is a few kilobytes; anything far larger is not one.
    constexpr juce::int64 maxSavedAnalysisBytes = juce::int64 { 8 } << 20;
    // The kind is checked before the size or the read, so a FIFO or device is never opened.
    if (platform::fileKind (analysisFile) != platform::FileKind::regularFile
        || analysisFile.getSize() > maxSavedAnalysisBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    // A length that differs from the size reported earlier means the file changed or read short.
    if (! analysisFile.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != analysisFile.getSize())
        return std::nullopt;
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

SavedAnalysisRead readSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount)
{
    SavedAnalysisRead read;
    // No paragraphs, or no regular file, leaves fit at none.
    if (paragraphCount <= 0 || platform::fileKind (analysisFile) != platform::FileKind::regularFile)
        return read;

    // The program writes UTF-8 only: other bytes would reach the scenes'
    // texts changed, and the file would not be read whole.
    const auto text = readSavedAnalysisText (analysisFile);
    if (! text || ! textguard::isValidUtf8 (text->data(), text->size()))
    {
        read.fit = SavedAnalysisFit::unreadable;
        return read;
    }
    read.analysis = parseAnalysisReply (*text, paragraphCount);
    read.fit = ! read.analysis.ok                                     ? SavedAnalysisFit::unreadable
             : savedAnalysisFits (read.analysis, paragraphCount) ? SavedAnalysisFit::fits
                                                                       : SavedAnalysisFit::unfitting;
    // A file that does not fit yields an empty analysis, so callers never get part of one.
    if (read.fit != SavedAnalysisFit::fits)
        read.analysis = Analisis();
    return read;
}

std::optional<Analisis> fittingSavedAnalysis (const juce::File& analysisFile, int32_t paragraphCount)
{
    auto read = readSavedAnalysis (analysisFile, paragraphCount);
    if (read.fit != SavedAnalysisFit::fits)
        return std::nullopt;
    return std::move (read.analysis);
}

} // namespace corvel
