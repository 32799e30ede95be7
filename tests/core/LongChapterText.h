#pragma once

// A long chapter's text made on the spot, the same for every caller: the book
// integrity test refuses chapters of it that are too long for a project, and
// bench/chapter_limits_bench measures what a chapter of it costs, so the
// limit the test checks is the one the bench measures.

#include <algorithm>
#include <cstdint>
#include <string>

namespace chapter_text
{

/** WORDS words in paragraphs of 40 to 90 words, a scene break every
    perScene paragraphs; the words vary so the lexicon finds moods. */
inline std::string longChapter (int64_t words, int perScene = 15)
{
    static const char* vocabulary[] {
        "Julia", "subió", "al", "faro", "con", "miedo", "la", "tormenta", "golpeaba", "los", "cristales", "y",
        "el", "mar", "rugía", "abajo", "Martín", "llegó", "en", "su", "barca", "verde", "pan", "noticias",
        "del", "pueblo", "alegría", "luz", "noche", "grito", "sombra", "calma", "risa", "llanto", "puerto",
        "viento", "frío", "sol", "amor", "muerte", "fiesta", "silencio", "camino", "casa", "bosque" };
    constexpr uint32_t count = sizeof (vocabulary) / sizeof (vocabulary[0]);
    std::string text = "# Capítulo largo\n\n";
    uint32_t state = 12345u;
    int64_t written = 0;
    int paragraph = 0;
    while (written < words)
    {
        const int64_t length = std::min<int64_t> (words - written, 40 + (paragraph * 7) % 51);
        for (int64_t w = 0; w < length; ++w)
        {
            state = state * 1664525u + 1013904223u;
            text += vocabulary[(state >> 8) % count];
            text += w + 1 == length ? ".\n\n" : " ";
        }
        written += length;
        if (++paragraph % perScene == 0)
            text += "* * *\n\n";
    }
    return text;
}

} // namespace chapter_text
