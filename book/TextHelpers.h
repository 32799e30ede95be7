#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The small text helpers that the whole book workflow shares: trimming,
// folding for comparison, UTF-8 stepping, words, and the number and string
// formatters of its hand-written JSON and CSV files. Pure functions of their
// arguments (C locale, no shared state): any thread.

namespace corvel
{

/** Removes edge spaces, TABs, LFs and CRs, then edge no-break spaces (C2 A0),
    leading first. The ASCII blanks are not trimmed a second time. */
std::string trimText (const std::string& text);

/** Lower case without the accents of Spanish and the other Western letters of
    the folding table, for every comparison of names, keys and words. Letters
    outside the table (ã, ß, other scripts) pass unchanged. */
std::string foldText (const std::string& text);

/** The code point at pos, advancing pos past it. A well-placed 2-, 3- or
    4-byte sequence gives its value; anything else (ASCII, a stray or cut byte)
    gives the byte itself and advances by one, so a lone Latin-1 byte E9 reads
    as U+00E9. No check for overlong forms or surrogates. pos must be below
    text.size(). */
uint32_t nextCodePoint (const std::string& text, size_t& pos);

/** Appends the UTF-8 form of a code point (1 to 4 bytes, no range checks). */
void appendUtf8 (std::string& text, uint32_t codePoint);

/** Every NUL byte of the text becomes a space, so no step that goes through
    a C string (juce::String, a prompt, a saved state) cuts the text there. */
void replaceNulBytes (std::string& text);

/** A text taken from an outside answer as the workflow may show and store
    it: C0 and C1 control characters and DEL dropped (a line break, a line
    or paragraph separator or a tab becomes a space), and so are the bidirectional embeddings, overrides and
    isolates (U+202A..U+202E, U+2066..U+2069) that could turn what a name or
    summary shows. Reads the text as nextCodePoint does. */
std::string cleanAnswerText (const std::string& text);

/** True when the text shows something: a code point other than a blank
    (spaces of every width, line and paragraph separators), a format mark
    (zero-width, direction marks, embeddings, isolates, soft hyphen, BOM)
    or U+FFFD. A name with nothing visible is no name. */
bool hasVisibleText (const std::string& text);

/** A letter or digit of a word: ASCII letters and digits, and every code point
    from 128 up except Latin-1 signs, ×, ÷, general and CJK punctuation. */
bool isWordCodePoint (uint32_t codePoint) noexcept;

/** The folded words of a text; an apostrophe inside a word is kept as "'". */
std::vector<std::string> splitWords (const std::string& text);

int32_t countWords (const std::string& text);

/** The text cut before its (n+1)-th word, trimmed, with "..." appended; the
    text unchanged when it has n words or fewer. */
std::string firstWords (const std::string& text, int32_t n);

/** A number with a fixed count of decimals and a full stop ("2.00"); NaN and
    infinities count as 0, magnitudes are capped at 1e15, halves round away
    from zero and "-" is written only when the rounded value is not 0. The
    count of decimals is held to 0..17. Never overflows, whatever the value. */
std::string formatFixed (double value, int32_t decimals);

/** The inside of a JSON string (without the quotes): TAB, LF, quote and
    backslash escaped, CR dropped, other control bytes as \u00XX. Well-formed
    UTF-8 passes unchanged; a byte that is no part of a well-formed sequence
    (a Latin-1 letter in an old text file, a cut or overlong sequence, an
    encoded surrogate) is written as its Latin-1 character, so the result is
    always valid UTF-8 and a JSON file or request built from it always parses. */
std::string escapeJson (const std::string& text);

/** The first maxBytes bytes of a text, moved back to a character boundary. */
std::string cutAtCharacter (const std::string& text, size_t maxBytes);

} // namespace corvel
