#pragma once

#include "book/Analisis.h"
#include "book/ChapterText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** One segment of a long chapter: paragraphs primero to ultimo, included. */
struct Tramo
{
    int32_t primero = 0;
    int32_t ultimo = 0;
};

/** Contiguous segments covering the chapter, each at most budget bytes (a
    paragraph counts its text plus 8; a larger paragraph goes alone). A cut
    prefers to fall just before a scene break in the last third of what fits.
    budget 0 or less, or a chapter within it: one segment. No paragraphs: none. */
std::vector<Tramo> splitIntoSegments (const TextoCapitulo& chapter, int32_t budget);

/** The segment as a chapter of its own, reading times starting at 0. */
TextoCapitulo segmentText (const TextoCapitulo& chapter, const Tramo& tramo);

/** "- summary (ambiente)" lines of the scenes that have a summary, keeping the
    latest whole lines within maxBytes. */
std::string earlierSegmentsSummary (const Analisis& analysis, int32_t maxBytes);

/** One analysis of the chapter from the analyses of its segments, neighbouring
    scenes across a cut joined when recipe and mode agree and tensions differ
    by less than 0.15. */
Analisis mergeSegmentAnalyses (const std::vector<Tramo>& tramos, const std::vector<Analisis>& analyses, int32_t paragraphCount);

/** known, then each new name that is not already there after foldText. */
std::vector<std::string> mergeKnownNames (const std::vector<std::string>& known, const std::vector<std::string>& added);

} // namespace corvel
