// The WAV render as the editor sees it: start a job, poll its progress and
// take its closing message once.

#include "core/MelvaneProcessor.h"

#include "core/AudioRender.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace
{
    constexpr double almostDone = 0.9999;

    /** Scoped hold of the render lock. */
    class RenderGuard
    {
    public:
        explicit RenderGuard (platform::CriticalSection& lockToTake) : section (lockToTake) { section.enter(); }
        ~RenderGuard() { section.exit(); }

        RenderGuard (const RenderGuard&) = delete;
        RenderGuard& operator= (const RenderGuard&) = delete;

    private:
        platform::CriticalSection& section;
    };
}

bool MelvaneProcessor::startAudioRender (const juce::File& file, int32_t tailSeconds)
{
    // The render lock is never held while the state lock is taken: a project
    // load stops a book run's render under the state lock.
    if (isAudioRenderRunning() || ! (sampleRate > 0.0))
        return false;

    AudioRenderPlan plan;
    {
        const PercussionMap map = getPercussionMap();
        const StateLock lock (stateLock);
        if (! buildAudioRenderPlan (parts, controllerLanes, map, baseMelody.ppq, tempo, timeline, tailSeconds,
                                    sampleRate, plan))
            return false;
    }

    auto job = std::make_unique<AudioRenderJob> (std::move (plan), sampler, file);
    if (! job->open (productName, tr ("Generado con Melvane")))
        return false;

    const RenderGuard guard (renderLock);
    if (renderJob != nullptr)
        return false;
    renderJob = std::move (job);
    renderFile = file;
    renderMessage.clear();
    renderFinished = false;
    renderJob->start();
    return true;
}

void MelvaneProcessor::collectFinishedRender()
{
    const RenderGuard guard (renderLock);
    if (renderJob == nullptr || ! renderJob->isDone())
        return;

    const bool ok = renderJob->succeeded();
    const auto reason = renderJob->getFailureReason();
    renderJob.reset(); // joins the worker, which has ended
    renderMessage = tr (ok ? "Audio exportado: " : "No se ha podido escribir el audio: ") + renderFile.getFullPathName();
    if (! ok && reason.isNotEmpty())
        renderMessage << ": " << reason;
    renderWritten = ok;
    renderFinished = true;
}

bool MelvaneProcessor::stopChapterRender (const juce::File& file)
{
    const RenderGuard guard (renderLock);
    if (renderJob == nullptr || renderFile != file || renderJob->isDone())
        return false;
    if (! renderJob->stop())
    {
        collectFinishedRender(); // its file went in place just before the stop
        return false;
    }
    // Whoever stops the render asked for it: no message waits for anyone.
    renderJob.reset();
    renderMessage.clear();
    renderFinished = false;
    return true;
}

double MelvaneProcessor::getRenderProgress()
{
    const RenderGuard guard (renderLock);
    collectFinishedRender();
    // 1 means the file is in place and its message waiting: while the worker
    // closes the file after its last frame, the progress stays just below.
    if (renderJob != nullptr)
        return std::min (almostDone, (double) renderJob->getRenderedSamples()
                                         / (double) std::max<int64_t> (renderJob->getTotalSamples(), 1));
    return renderFinished.load() ? 1.0 : 0.0;
}

bool MelvaneProcessor::takeRenderMessage (juce::String& message)
{
    const RenderGuard guard (renderLock);
    collectFinishedRender();
    if (! renderFinished.exchange (false))
        return false;
    message = renderMessage;
    renderMessage.clear();
    return true;
}

bool MelvaneProcessor::isAudioRenderRunning()
{
    const RenderGuard guard (renderLock);
    collectFinishedRender();
    return renderJob != nullptr;
}

bool MelvaneProcessor::takeAudioRenderResult (juce::String& message, bool& written)
{
    return takeRenderResult (message, written);
}

bool MelvaneProcessor::takeRenderResult (juce::String& message, bool& written)
{
    const RenderGuard guard (renderLock);
    if (! takeRenderMessage (message))
        return false;
    written = renderWritten;
    return true;
}
