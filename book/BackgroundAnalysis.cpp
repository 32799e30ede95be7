#include "book/BackgroundAnalysis.h"

#include "language/Translation.h"

namespace ia
{
namespace
{
    constexpr int32_t summaryMaxBytes = 1200;

    std::string segmentLabel (int32_t i, int32_t m)
    {
        return translate ("Tramo ") + std::to_string (i) + translate (" de ") + std::to_string (m) + ": ";
    }

    corvel::Analisis scenesOf (const std::vector<corvel::Analisis>& analyses)
    {
        corvel::Analisis all;
        for (const auto& a : analyses)
            all.escenas.insert (all.escenas.end(), a.escenas.begin(), a.escenas.end());
        return all;
    }
}

corvel::Analisis analyseChapterText (const ServiceSettings& settings, const corvel::TextoCapitulo& chapter,
                                     const corvel::PromptOptions& options, std::string& error,
                                     ShouldExitCallback shouldExit, CancelToken* token, ProgressCallback progress)
{
    error.clear();
    const auto segments = corvel::splitIntoSegments (chapter, segmentCharLimit (settings.via));
    if (segments.empty())
    {
        error = translate ("El capítulo no tiene párrafos.");
        return {};
    }

    const auto m = (int32_t) segments.size();
    std::vector<corvel::Analisis> kept;
    std::string summary;
    for (int32_t i = 0; i < m; ++i)
    {
        if (progress)
            progress (i + 1, m >= 2 ? m : 0);

        auto segmentOptions = options;
        if (m >= 2)
        {
            segmentOptions.tramo = i + 1;
            segmentOptions.tramos = m;
            segmentOptions.resumen_previo = summary;
        }
        const auto segment = corvel::segmentText (chapter, segments[(size_t) i]);
        const auto prompt = corvel::buildAnalysisPrompt (segment, segmentOptions);
        const auto reply = callService (settings, juce::String::fromUTF8 (prompt.data(), (int) prompt.size()), shouldExit, token);

        if (shouldExit && shouldExit())
        {
            error = translate ("Cancelado.");
            return {};
        }
        if (! reply.ok)
        {
            error = (m >= 2 ? segmentLabel (i + 1, m) : std::string()) + reply.error.toStdString();
            return {};
        }

        const auto stopRequested = [&] { return (shouldExit && shouldExit()) || (token != nullptr && token->isCancelled()); };
        auto analysis = corvel::parseAnalysisReply (reply.text.toStdString(), (int32_t) segment.parrafos.size(), stopRequested);
        if (stopRequested())
        {
            error = translate ("Cancelado.");
            return {};
        }
        if (! analysis.ok)
        {
            // An unreadable answer ends the run here: the merge would fail on
            // it, so the later segments' requests would be paid for nothing.
            error = (m >= 2 ? translate ("Tramo ") + std::to_string (i + 1) + ": " : std::string()) + analysis.error;
            return {};
        }
        kept.push_back (std::move (analysis));
        summary = corvel::earlierSegmentsSummary (scenesOf (kept), summaryMaxBytes);
    }

    if (m == 1)
        return kept.front();
    auto merged = corvel::mergeSegmentAnalyses (segments, kept, (int32_t) chapter.parrafos.size());
    if (! merged.ok)
        error = merged.error;
    return merged;
}

AnalisisEnSegundoPlano::AnalisisEnSegundoPlano() : juce::Thread ("Quillmere IA") {}

AnalisisEnSegundoPlano::~AnalisisEnSegundoPlano()
{
    stop();
}

void AnalisisEnSegundoPlano::stop()
{
    ++*currentRun; // a result already posted is no longer current
    signalThreadShouldExit();
    token.cancel();
    // The token wakes a network wait at once and every wait and parse of the
    // run polls it, so the thread ends within a fraction of a second; it is
    // waited for, never killed (a killed thread would leave the stream, the
    // heap and the host in an undefined state).
    stopThread (-1);
    busy = false;
}

void AnalisisEnSegundoPlano::start (const ServiceSettings& newSettings, const corvel::TextoCapitulo& newChapter,
                                    const corvel::PromptOptions& newOptions, AnalisisCallback newCallback)
{
    stop();
    token.reset();
    settings = newSettings;
    chapter = newChapter;
    options = newOptions;
    callback = std::move (newCallback);
    runNumber = currentRun->load();
    busy = true;
    startThread();
}

void AnalisisEnSegundoPlano::run()
{
    std::string error;
    const auto analysis = analyseChapterText (settings, chapter, options, error,
        [this] { return threadShouldExit(); },
        &token,
        [this] (int32_t done, int32_t total) { progressDone.exchange (done); progressTotal.exchange (total); });
    progressDone.exchange (0);
    progressTotal.exchange (0);
    busy = false; // before the result is posted, which refreshes the views

    if (threadShouldExit() || ! callback)
        return;

    juce::MessageManager::callAsync ([run = currentRun, number = runNumber, deliver = callback, analysis, error]
    {
        if (run->load() == number)
            deliver (analysis, error);
    });
}

} // namespace ia
