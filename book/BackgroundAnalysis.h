#pragma once

#include "book/AiService.h"
#include "book/AnalysisPrompt.h"
#include "book/ChapterSegments.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace ia
{

using AnalisisCallback = std::function<void (const corvel::Analisis&, const std::string& error)>;
using ProgressCallback = std::function<void (int32_t segment, int32_t segmentCount)>;
using ShouldExitCallback = std::function<bool()>;

/** Analyses a chapter through a service: cut into segments that fit one
    request of the route, one prompt per segment with a summary of the
    earlier ones, the answers read and merged. The run stops at the first
    segment whose request fails or whose answer cannot be read, so no paid
    request is sent for a merge that must fail. [analysis thread] */
corvel::Analisis analyseChapterText (const ServiceSettings& settings, const corvel::TextoCapitulo& chapter,
                                     const corvel::PromptOptions& options, std::string& error,
                                     ShouldExitCallback shouldExit, CancelToken* token, ProgressCallback progress);

/** The book session's analysis thread "Quillmere IA": one analysis at a time,
    its result posted to the message thread. A stop (or a new start, or the
    thread's end of life) aborts the request in flight and drops any result
    already posted but not yet delivered. */
class AnalisisEnSegundoPlano : private juce::Thread
{
public:
    AnalisisEnSegundoPlano();
    /** Stops the run first. [message thread] */
    ~AnalisisEnSegundoPlano() override;

    /** [message thread] Ends any running analysis, then analyses a copy of the chapter. */
    void start (const ServiceSettings& settings, const corvel::TextoCapitulo& chapter,
                const corvel::PromptOptions& options, AnalisisCallback callback);
    /** [message thread] Aborts the request in flight and waits for the
        thread, which ends within a second in every state; never kills it. */
    void stop();

    /** [any thread] True from a start until the run's result is posted (or
        the run is stopped): a view refreshed by that result already sees
        the analysis over, whether or not the thread has finished leaving. */
    bool isRunning() const { return busy.load(); }

    std::atomic<int32_t> progressDone { 0 };   ///< segment being analysed, from 1; 0 when idle
    std::atomic<int32_t> progressTotal { 0 };  ///< segments of the run when two or more, else 0

private:
    void run() override;

    CancelToken token;
    ServiceSettings settings;
    corvel::TextoCapitulo chapter;
    corvel::PromptOptions options;
    AnalisisCallback callback;

    /** The current run's number, shared with the posted results: a result
        whose run is no longer current is dropped. */
    std::shared_ptr<std::atomic<uint32_t>> currentRun = std::make_shared<std::atomic<uint32_t>> (0);
    uint32_t runNumber = 0;
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE (AnalisisEnSegundoPlano)
};

} // namespace ia
