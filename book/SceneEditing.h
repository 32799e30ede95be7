#pragma once

#include "book/Analisis.h"

namespace corvel
{

// The scene editor's operations on a chapter's scene list, in place, with
// 0-based paragraph indices. Each keeps a list that is in order, contiguous
// and free of empty scenes so, and returns true only when it changed it.
// corvel::Analisis::moveSceneBoundary is the third. Any thread (the caller
// holds whatever lock guards the list).

/** Splits the scene at index so that a copy of it (every field) starts at
    paragraph p; refused unless desde < p <= hasta. */
bool splitSceneAt (std::vector<Escena>& escenas, int32_t index, int32_t p);

/** Joins scene i with the next: the next one's paragraphs, a summary that
    adds the next one's, its new characters (at most maxSceneCharacters in
    all) and its place when scene i has none. Refused for the last scene. */
bool mergeSceneWithNext (std::vector<Escena>& escenas, int32_t i);

} // namespace corvel
