#pragma once

#include "book/BookImport.h"
#include "engine/MusicLimits.h"
#include "engine/ScoreTypes.h"
#include "textguard/XmlGuard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <string>
#include <vector>

// What a project document (host state or ".melvaneproj" file) may ask of the
// program. Each limit lies far above any real piece (a long symphonic
// movement has a few hundred bars and a few thousand notes a part) and far
// below what would make a generation run for minutes or take gigabytes.
// A document beyond a limit is refused whole, before anything is read, with
// a message; values inside it are clamped as they are read.

/** Largest host state accepted, in bytes: the same as a project file
    (maxProjectFileBytes), so that every project the plug-in saves also
    comes back through the host. */
constexpr int64_t maxHostStateBytes = 128 * 1024 * 1024;

/** The XML checks of every project text: nesting (the program writes four
    levels), one attribute's length (the longest the program writes is a note
    list of a part, a few hundred kilobytes), and the elements and attributes
    of the whole document (the program writes a few thousand; older documents
    keep one element per note). The longest attribute is the limit of a
    chapter's text, which the text readers keep to. */
constexpr size_t maxProjectAttributeBytes = corvel::maxChapterTextBytes;
constexpr int64_t maxProjectElements = 262144;
constexpr int64_t maxProjectAttributes = 1048576;
/** Distinct element and attribute names of a document, and distinct names
    its long texts give back (longTextTag). The program writes about two
    hundred; every distinct name costs JUCE's global name pool a move of
    all the names sorted after it. */
constexpr int64_t maxProjectNames = 4096;
textguard::XmlLimits projectXmlLimits() noexcept;

/** The structure ("formEdit") and the piece's scales: sections, and the sum
    of the sections' bars; the base melody's bars. The same as what one
    generation may make (engine/MusicLimits.h). */
constexpr int32_t maxProjectSections = maxMusicSections;
constexpr int32_t maxProjectBars = maxMusicBars;

/** Notes of every note list together, controller events of every lane
    together (the current generation and its variations, each within the
    limits of one generation), and the imported tracks and their notes. */
constexpr int64_t maxProjectNotes = maxGenerationNotes * maxKeptGenerations;
constexpr int64_t maxProjectControllerEvents = maxGenerationControllerEvents * maxKeptGenerations;
constexpr int32_t maxImportedTracks = 128;
constexpr int64_t maxImportedNotes = 65536;

/** The last tick a note of the document may reach at 480 ticks a quarter
    note: the 24-bit range of the saved controller ticks, over five hours at
    112 bpm. A list at another resolution scales it (see clampNotes). */
constexpr int32_t maxNoteEndTick = 16777215;

/** Brings every note into the document's ranges: pitch and velocity into
    0..127, start 0 or more, length 1 or more, and the note's end at most
    maxNoteEndTick scaled from 480 to ppq (a start beyond it moves there and
    the length shrinks to fit). Any thread. */
void clampNotes (std::vector<ScoreNote>& notes, int32_t ppq = 480);

/** Why a document whose chapter's text is past corvel::maxChapterTextBytes
    (as the writer would escape it) is refused, however the text is stored. */
constexpr const char* projectChapterTooLong = "El proyecto no se puede leer: el texto de su capítulo pasa de los 16 MB que un proyecto guarda por capítulo.";

/** Empty when the document stays within every limit above; otherwise the
    reason, a Spanish interface text for translate. Reads only counts and
    lengths (the structure text is parsed, the chapter's text measured as
    written), in time linear in the document.
    Any thread. */
std::string projectLimitFailure (const juce::ValueTree& project);

/** The message for a project text that the XML checks refused (Spanish,
    for translate); empty for Refusal::none and Refusal::malformed, which the
    readers leave unreported. */
std::string projectRefusalText (textguard::Refusal refusal);
