#pragma once

#include "book/ChapterText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** What the analysis prompt needs besides the chapter. */
struct PromptOptions
{
    int32_t recorte = 0;   ///< paragraph cut length in bytes; 0 or less sends whole paragraphs
    int32_t tramo = 1;     ///< number of this segment, from 1
    int32_t tramos = 1;    ///< segments of the chapter; 1 or less: the chapter is sent whole
    std::string resumen_previo;       ///< what happened in the earlier segments
    std::vector<std::string> nombres; ///< names known from the book, places with a leading "@"
};

/** The analysis prompt for a chapter (or for the paragraphs of one segment,
    numbered from 1): in English when the interface is English, else in
    Spanish. Known names are repeated at most maxKnownNames, each held to
    maxKnownNameBytes. Any thread. */
std::string buildAnalysisPrompt (const TextoCapitulo& chapter, const PromptOptions& options);

/** The same prompt, always in English. */
std::string buildAnalysisPromptEnglish (const TextoCapitulo& chapter, const PromptOptions& options);

/** The numbered text that ends every prompt: "[n] text" per paragraph, a
    "* * *" line before a paragraph after a scene break, long paragraphs cut
    at a space (or a character boundary) near recorte bytes with " [...]". */
std::string numberedParagraphs (const TextoCapitulo& chapter, const PromptOptions& options);

} // namespace corvel
