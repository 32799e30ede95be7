#pragma once

#include "book/TextHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

struct SectionTiming;
struct Timeline;

namespace corvel
{

struct Escena;

/** One paragraph of a chapter. */
struct ParrafoCapitulo
{
    std::string texto;              ///< trimmed; the lines of the paragraph joined by single spaces
    int32_t palabras = 0;           ///< countWords of texto, at least 1
    uint8_t separador = 0;          ///< 1 when a scene-break line stands before it
    double inicio_lectura = 0.0;    ///< reading start, seconds from the start of the chapter
    double duracion_lectura = 0.0;  ///< reading duration in seconds, the pause after it included
};

/** A chapter split into numbered paragraphs. Paragraph numbers in every file
    and prompt are the index + 1. */
struct TextoCapitulo
{
    std::string titulo;                    ///< from a heading before the first paragraph; empty when none
    std::vector<ParrafoCapitulo> parrafos;
    int32_t palabras = 0;                  ///< sum of the paragraphs' word counts
    double segundos = 0.0;                 ///< end of the last paragraph, in seconds

    /** inicio_lectura + duracion_lectura of a paragraph, the index clamped to
        the last one; 0 with no paragraphs or a negative index. */
    double paragraphEndSecond (int32_t index) const noexcept;

    /** True when the chapter has paragraphs, there are scenes and the
        timeline has exactly one section per scene. */
    bool syncMatchesTimeline (const std::vector<Escena>& scenes, const Timeline& timeline) const noexcept;

    /** The tick (unrounded) at which a paragraph starts in its scene's
        section: as far into the section as its reading start lies into the
        scene's reading span. */
    double paragraphStartTick (const Escena& scene, const SectionTiming& section, int32_t paragraph) const noexcept;

    /** The paragraph being read at a tick of the music, or -1 when the
        timeline does not match the scenes. */
    int32_t paragraphAtMusicTime (const std::vector<Escena>& scenes, const Timeline& timeline, double tick) const noexcept;
};

/** Reading speed and pauses. Negative pauses count as 0. */
struct ReadingPace
{
    double ppm = 230.0;            ///< words per minute; below 60 counts as 60
    double pausa_parrafo = 0.4;    ///< seconds after every paragraph
    double pausa_separador = 2.0;  ///< seconds of silence before a paragraph after a scene break
};

/** Splits a UTF-8 chapter text (LF, CR LF or lone CR line ends, with or
    without a byte-order mark) into paragraphs with reading times. A Markdown
    heading line ("## Sub-heading") stands as a block of its own; after the
    title it becomes a paragraph of its words, without its '#' marks. Never
    fails: a blank text gives no paragraphs. Any thread. */
TextoCapitulo splitIntoParagraphs (const std::string& text, const ReadingPace& pace);

/** A line of 1 to 24 bytes made of scene-break marks and spaces ("* * *",
    "---", "~~~", "ooo"); "o" or "0 0" alone are not breaks. */
bool isSceneBreakLine (const std::string& line);

/** A block that reads as a chapter heading: "# ...", "Capítulo 3",
    "Prólogo", "Part two", "XII". */
bool isHeadingLine (const std::string& block);

} // namespace corvel
