#include "core/UndoHistory.h"

uint64_t estimateUndoSize (const UndoSnapshot& snapshot) noexcept
{
    uint64_t notes = snapshot.melody.notes.size();
    uint64_t events = 0;
    const auto addGeneration = [&] (const GenerationRecord& g)
    {
        for (const auto& part : g.parts)
            notes += part.size();
        for (const auto& lane : g.controllerLanes)
            events += lane.size();
    };
    addGeneration (snapshot.generation);
    for (const auto& variation : snapshot.variations)
        addGeneration (variation);
    for (const auto& track : snapshot.importedMaterial)
        notes += track.notes.size();

    return undoFixedBytes + undoBytesPerNote * notes + undoBytesPerControllerEvent * events;
}

bool UndoHistory::continuesLastStep (const juce::String& label, uint32_t now) const noexcept
{
    // Without lastStepIsNewest, a change made right after an undo would merge
    // into a step that is no longer there and could never be undone.
    return lastStepIsNewest && label == lastLabel && static_cast<uint32_t> (now - lastTime) < undoMergeWindowMs;
}

void UndoHistory::clear()
{
    steps.clear();
    totalBytes = 0;
    lastLabel = {};
    lastTime = 0;
    lastStepIsNewest = false;
}

void UndoHistory::record (UndoSnapshot snapshot, uint32_t now)
{
    lastLabel = snapshot.label;
    lastTime = now;
    lastStepIsNewest = true;

    snapshot.sizeEstimate = estimateUndoSize (snapshot);
    totalBytes += snapshot.sizeEstimate;
    steps.push_back (std::move (snapshot));

    size_t drop = 0;
    uint64_t bytesLeft = totalBytes;
    while (steps.size() - drop > maxUndoSteps || (bytesLeft > maxUndoBytes && steps.size() - drop >= 2))
        bytesLeft -= steps[drop++].sizeEstimate;
    steps.erase (steps.begin(), steps.begin() + static_cast<std::ptrdiff_t> (drop));
    totalBytes = bytesLeft;
}

bool UndoHistory::takeNewest (UndoSnapshot& destination)
{
    if (steps.empty())
        return false;
    destination = std::move (steps.back());
    steps.pop_back();
    totalBytes -= destination.sizeEstimate;
    lastStepIsNewest = false;
    return true;
}

juce::String UndoHistory::newestLabel() const
{
    return steps.empty() ? juce::String() : steps.back().label;
}
