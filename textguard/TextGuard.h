#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Why a guarded reader refused a text. Every reader of outside text (host
// state, project files, bank maps, and later recipes, the key store, book
// files, analysis JSON and AI replies) goes through these checks before
// JUCE's parsers, which recurse once per nesting level and expand entities
// without limit: a deep or self-referencing document would otherwise exhaust
// the stack or the memory of the host.

namespace textguard
{

enum class Refusal
{
    none,             ///< the text was accepted
    notUtf8,          ///< the bytes are not well-formed UTF-8
    declaration,      ///< an XML document type, entity or other markup declaration
    tooDeep,          ///< nested deeper than the reader's limit
    attributeTooLong, ///< an XML attribute value longer than the reader's limit
    tooLarge,         ///< more XML elements or attributes than the reader's limit
    tooManyNames,     ///< more distinct XML element and attribute names than the reader's limit
    unsupported,      ///< XML the checks cannot read as surely as the parser would (an undeclared entity, a raw "<" in a value, a processing instruction inside the root, a broken tag)
    malformed         ///< accepted by the checks, but the parser found no document
};

/** True when the bytes are well-formed UTF-8 (no overlong forms, no
    surrogates, nothing above U+10FFFF). Text that is not must never reach
    juce::String, whose readers trust it. */
bool isValidUtf8 (const char* bytes, size_t size) noexcept;

/** The length of the well-formed UTF-8 sequence at bytes[i] (i < size), or 0
    when the bytes there start none: a stray following byte, a bad lead, a
    cut or overlong sequence, a surrogate, a value above U+10FFFF. */
size_t utf8SequenceLength (const char* bytes, size_t size, size_t i) noexcept;

/** Appends the UTF-8 form of a code point (1 to 4 bytes). No range checks:
    the caller passes a value up to U+10FFFF that is no surrogate. */
void appendUtf8 (std::string& out, uint32_t codePoint);

/** Appends the size / 2 UTF-16 code units of bytes (big- or little-endian,
    no byte-order mark) as UTF-8: each surrogate pair gives its code point,
    each unpaired surrogate U+FFFD. An odd last byte is not read: what it
    means differs from one reader to another. */
void appendUtf16AsUtf8 (std::string& out, const unsigned char* bytes, size_t size, bool bigEndian);

} // namespace textguard
