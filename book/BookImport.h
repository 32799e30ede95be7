#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// Book import: an EPUB becomes a Libro of chapters, a Word document or a
// text file one loose chapter, all in the workflow's plain-text shape
// (paragraphs each followed by a blank line, an optional first line "# "
// plus a title). Book files are outside input: every reader opens only a
// regular file, reads ZIP entries under the caps of BookArchive.h, and parses
// XML only from a string that passed textguard's checks. Readers return
// false with a translated error text and leave their outputs empty on
// failure. Message thread.

namespace corvel
{

/** One chapter of an opened book. */
struct CapituloLibro
{
    juce::String titulo;    ///< heading of the chapter's first page; empty when that page had none
    std::string texto;      ///< the chapter as plain UTF-8 text, paragraphs each followed by "\n\n"
};

/** An opened EPUB book. */
struct Libro
{
    juce::String titulo;                 ///< title from the metadata, trimmed; may be empty
    juce::String autor;                  ///< first creator from the metadata, trimmed; may be empty
    std::vector<CapituloLibro> capitulos; ///< in reading order
};

/** Chapters (their text) shorter than this many letter bytes are front or
    back matter (cover, title page, legal notice) and are dropped. */
constexpr int64_t minChapterLetterBytes = 600;

/** Most spine items an EPUB may list; a novel has a few hundred at most. */
constexpr int maxSpineItems = 10000;

/** Largest plain-text book, in bytes. */
constexpr int64_t maxTextBookBytes = int64_t { 32 } << 20;

/** The most bytes one chapter's text may take in a project document, as the
    project writer puts it there (an XML attribute, escaped: see
    savedTextBytes). The project readers refuse a longer attribute, so the
    text readers refuse such a chapter at open: a project that holds it could
    never be read back. */
constexpr size_t maxChapterTextBytes = size_t { 16 } << 20;

/** The bytes a UTF-8 text takes as an attribute of a project document:
    juce::XmlElement writes letters, digits, space and
    .,;:-()_+=?!$#@[]/|*%~{}'\ as they are, &, ", < and > as named
    entities, and every other character (line ends, accented letters) as a
    decimal character reference. A byte that is not UTF-8 counts as one
    character. Any thread. */
size_t savedTextBytes (const std::string& text);

/** Empty when a chapter text fits a project; otherwise the message for the
    user, naming the chapter text ("El texto del capítulo es demasiado
    grande…"), with the chapter's label when one is given. Any thread. */
juce::String chapterTextSizeProblem (const std::string& text, const juce::String& label = {});

/** The kinds of file a book may come in, told by the extension of the file
    name (after the last "/" and the last "." of it, lower-cased). */
enum class BookFormat
{
    epub,         ///< ".epub"
    docx,         ///< ".docx"
    plainText,    ///< ".txt", ".text", ".md", ".markdown" or no extension
    unsupported   ///< anything else: "Formato no admitido: usa .txt, .md, .docx o .epub."
};

BookFormat bookFormatOf (const juce::File& file);

/** Reads an EPUB into book (emptied first). */
bool readEpub (const juce::File& file, Libro& book, juce::String& error);

/** Reads the paragraphs of a Word document's body into text, each a line
    followed by a blank one. The title block's paragraphs (styles "Title",
    "Subtitle", "Author", "Date") are left out; a "Heading1" to "Heading3"
    paragraph before any text becomes the "# " title line; a horizontal
    rule (a shape marked o:hr, or an empty paragraph with a bottom border)
    becomes "* * *". */
bool readDocx (const juce::File& file, std::string& text, juce::String& error);

/** Reads a plain-text or Markdown file into text, decoded by
    decodeTextBytes (BookText.h). Errors: "No se puede leer el fichero."
    for a file that is missing, not a regular file (a pipe would never end)
    or unreadable, "El fichero es demasiado grande para abrirlo." above
    maxTextBookBytes. A Markdown file (".md", ".markdown") comes without
    what withoutMarkdownNotes leaves out, and then through
    withMarkdownBreaksAndEscapesRead. */
bool readTextBook (const juce::File& file, std::string& text, juce::String& error);

/** Markdown text (pandoc's own syntax) without what is no prose of the
    book: a leading YAML metadata block ("---" ... "---" or "..."), footnote
    references ("[^1]", "[^nota]", inline "^[...]") and footnote definitions
    ("[^1]: ..." with their lazy and indented continuation lines). Headings,
    paragraphs, scene breaks and line ends stay as written. */
std::string withoutMarkdownNotes (const std::string& text);

/** Markdown text with what pandoc writes in place of plain prose read as
    the paragraph splitter needs it: a thematic break (a line of three or
    more '-', '*' or '_', spaces allowed, as pandoc's 72 hyphens) that the
    splitter would not take for a scene break becomes "* * *" (hyphens
    right under a line of text underline a heading and stay), and every
    backslash escape of an ASCII punctuation mark or a space gives that
    character. Everything else stays as written. */
std::string withMarkdownBreaksAndEscapesRead (const std::string& text);

/** A manifest path: the base folder joined with href after decoding its
    %XX escapes ("+" stays "+"; an escape that would give a zero byte or
    bytes that are not UTF-8 leaves the href as written), split at "/",
    with empty pieces and "." dropped and ".." removing the piece before
    it (never climbing above the archive's root). A fragment stays. */
juce::String resolveHref (const juce::String& baseFolder, const juce::String& href);

/** (index + 1) + ". " + the chapter's title, or + "Capítulo " + (index + 1)
    when it has none (translated when asked; folder names use the
    untranslated form). Empty for an index outside the book. */
juce::String chapterLabel (const Libro& book, int32_t index, bool translated);

} // namespace corvel
