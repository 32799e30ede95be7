#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Turning the bytes and markup of an imported book into the workflow's plain
// UTF-8 text: byte decoding, HTML entities and the XHTML page converter.
// Pure functions of their arguments: any thread.

namespace corvel
{

/** The bytes of a plain-text book as UTF-8: UTF-16 (little or big endian)
    when they start with its byte-order mark; without a leading UTF-8
    byte-order mark, the rest unchanged when it is valid UTF-8, else read
    as Windows-1252. A NUL becomes a space, so no later step that goes
    through a C string cuts the text there. Validity is checked on every byte: each following
    byte 80..BF, no overlong form, no surrogate, nothing above U+10FFFF, so
    a Windows-1252 "canción" never passes as UTF-8. */
std::string decodeTextBytes (const char* bytes, size_t size);

/** Windows-1252 bytes as UTF-8. 80..9F go through the Windows-1252 table
    (the unassigned 81, 8D, 8F, 90 and 9D keep their own value); every other
    byte is the code point of its value. */
std::string windows1252ToUtf8 (const char* bytes, size_t size);

/** Bytes that should be UTF-8 (the pages and documents inside a book) as
    valid UTF-8: well-formed sequences are kept, every byte that is no part
    of one becomes U+FFFD, so no broken sequence reaches juce::String. */
std::string repairUtf8 (const char* bytes, size_t size);

/** The letter bytes of a text: every byte of 0x80 or more and every ASCII
    letter or digit. A page or chapter with too few is front matter. */
int64_t countLetterBytes (const std::string& text) noexcept;

/** The text with its HTML character references replaced: numeric ones
    (decimal, or hexadecimal after "x" or "X") and the 39 named ones of
    namedEntityCodePoint, each ending at a ";" at most 10 characters after
    the "&". A soft hyphen gives nothing, a no-break space a plain space, a
    C0 control a space, a surrogate or a value above U+10FFFF U+FFFD; an
    unknown name or a zero value leaves the "&" as written. A text without
    "&" comes back unchanged. */
juce::String decodeHtmlEntities (const juce::String& text);

/** decodeHtmlEntities on UTF-8 bytes. */
std::string decodeHtmlEntitiesUtf8 (const std::string& text);

/** The code point of one of the 39 entity names that book pages use (exact
    case: "amp", "nbsp", "ntilde", "Ntilde", ...), or 0 for any other name. */
uint32_t namedEntityCodePoint (const std::string& name) noexcept;

/** One XHTML page as the workflow's plain text: block elements end
    paragraphs (each trimmed, runs of white space collapsed, followed by a
    blank line), a rule becomes "* * *", scripts, styles and the head give
    nothing, comments are skipped, and so do note references and footnote or
    endnote sections (epub:type noteref, footnote(s), endnote(s); roles
    doc-noteref, doc-footnote, doc-endnote(s); pandoc's footnote-ref and
    footnotes classes) with everything inside them. heading receives the page's first
    non-empty h1..h3 heading; when it comes before any other text the output
    starts with "# " and that heading. Works on the text itself, so markup
    that is not well-formed XML still converts. */
std::string xhtmlToText (const juce::String& page, juce::String& heading);

/** xhtmlToText on UTF-8 bytes, heading out as UTF-8. */
std::string xhtmlToTextUtf8 (const std::string& page, std::string& heading);

} // namespace corvel
