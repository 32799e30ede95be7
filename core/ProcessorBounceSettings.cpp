// The processor's accessors of the export and balance settings, the range
// overrides and the percussion map. Every one takes the state lock itself.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "language/Translation.h"

// Replaces every export and balance setting with a default-built BounceSettings, under the lock
// like every other accessor here.
void MelvaneProcessor::initBounceSettings()
{
    const StateLock lock (stateLock);
    bounce = BounceSettings();
}

PercussionMap MelvaneProcessor::getPercussionMap()
{
    const StateLock lock (stateLock);
    return percussionMap;
}

PercussionMapResult MelvaneProcessor::setPercussionMap (const PercussionMap& newMap)
{
    const StateLock lock (stateLock);
    PercussionMapResult result;

    // A map where two strokes share a note is refused. percussionMap and every note list stay
    // untouched, and the result carries the current map plus the shared note.
    if (auto shared = findSharedStrokeNote (newMap))
    {
        result.map = percussionMap;
        result.change = PercussionMapChange::refusedSharedNote;
        result.sharedNote = shared;
        return result;
    }

    // The old map is kept so that the remaps below can move each note from its old stroke to the
    // stroke it has in the new map.
    const PercussionMap old = percussionMap;
    // A map with a note outside the MIDI range is not taken as given. It is sanitized into
    // percussionMap, counted in percussionMapRepairs and reported as repaired.
    if (percussionMapHasNoteOutsideMidi (newMap))
    {
        sanitizePercussionMap (newMap, percussionMap);
        ++percussionMapRepairs;
        result.change = PercussionMapChange::repaired;
    }
    else
    {
        percussionMap = newMap;
    }

    // Every note list is remapped with the map actually stored, repaired or not: the current
    // parts, each variation and both A/B generations.
    remapPercussionNotes (parts, old, percussionMap);
    for (auto& variation : variationParts)
        remapPercussionNotes (variation, old, percussionMap);
    // The generations kept for A/B would otherwise come back with the old strokes.
    remapPercussionNotes (previousGeneration.parts, old, percussionMap);
    remapPercussionNotes (swapGeneration.parts, old, percussionMap);

    result.map = percussionMap;
    return result;
}

std::vector<PartRange> MelvaneProcessor::copyPartRanges()
{
    const StateLock lock (stateLock);
    return bounce.rangos;
}

bool MelvaneProcessor::setPartRange (int32_t part, PartRange range)
{
    // Only parts below firstPercussionPart take a range. Other indexes are refused before the lock
    // is taken.
    if (part < 0 || part >= firstPercussionPart)
        return false;

    const StateLock lock (stateLock);
    // The list may be shorter than numParts, so it is grown first to keep the index in range.
    if (bounce.rangos.size() < static_cast<size_t> (numParts))
        bounce.rangos.resize (static_cast<size_t> (numParts));
    // Each bound is clamped to -1..127 on its own.
    bounce.rangos[static_cast<size_t> (part)] = { juce::jlimit (-1, 127, range.low), juce::jlimit (-1, 127, range.high) };
    return true;
}

juce::String MelvaneProcessor::bounceTrackLabel (int32_t code)
{
    // The code packs kind * numParts + part. With numParts 20, code 45 gives part 5 and kind 2,
    // which yields the layer label.
    const int32_t part = floorMod (code, numParts);
    const int32_t kind = floorDiv (code, numParts);

    if (kind == 1)
        return partDisplayName (part) + tr (" (corto)");
    if (kind == 2)
        return partDisplayName (part) + tr (" (capa)");

    // Only the plain kind needs the split flag, read under a short hold of the lock.
    bool split = false;
    {
        const StateLock lock (stateLock);
        split = bounce.bounceSplit;
    }
    if (split && part < numOrchestralParts)
        return partDisplayName (part) + tr (" (largo)");
    return partDisplayName (part);
}
