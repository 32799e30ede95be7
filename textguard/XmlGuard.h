#pragma once

#include "textguard/TextGuard.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace textguard
{

/** Deepest element nesting any reader accepts. The program writes at most
    four levels (project, variation, part list, and an older document's
    child notes); 256 leaves room for every hand-made file and stays far
    below what would strain JUCE's recursive parser. */
constexpr int maxXmlDepth = 256;

/** What a reader of XML accepts. */
struct XmlLimits
{
    int maxDepth = maxXmlDepth;       ///< deepest element nesting, the root being 1
    size_t maxAttributeBytes = 0;     ///< longest attribute value in UTF-8 bytes as written (entities unexpanded); 0 = no limit
    int64_t maxElements = 0;          ///< elements in the whole document; 0 = no limit
    int64_t maxAttributes = 0;        ///< attributes in the whole document; 0 = no limit
    /** Distinct names of elements and attributes together, compared byte for
        byte; 0 = no limit. JUCE keeps every attribute name (and ValueTree
        every element name) in one global sorted pool, each new name moved
        into place: a million names take minutes there. */
    int64_t maxNames = 0;

    /** When longValueTag is set, the parse functions below hand JUCE's
        parser every attribute value longer than longValueBytes (as written)
        that holds character references as a child element instead
        (liftLongAttributes): JUCE reads such a value in time that grows with
        its references times its length, and element text in linear time.
        The caller puts the attributes back from the children. */
    const char* longValueTag = nullptr;
    const char* longValueNameKey = nullptr;
    size_t longValueBytes = 0;
};

/** Checks XML text without parsing it, in one pass and without recursion:
    refuses any markup declaration ("<!DOCTYPE", "<!ENTITY", "<!ELEMENT", ...;
    the program never writes one, and JUCE expands entities without limit),
    nesting deeper than limits.maxDepth, and attribute values longer than
    limits.maxAttributeBytes, and more elements or attributes than
    limits.maxElements and limits.maxAttributes (each element and attribute
    costs the parser a few hundred bytes), more distinct names than
    limits.maxNames, and processing instructions inside
    the root element (JUCE's parser never ends on one followed by text).
    Comments, CDATA sections, processing
    instructions and quoted attribute values are skipped as XML reads them,
    so a "<" inside them counts for nothing. Markup the scan cannot read as
    surely as the parser (an undeclared entity reference, a raw "<" in a
    value, a broken tag) is refused as unsupported, since the parser reads on
    after many errors; text after the root element is the parser's. Any
    thread. */
Refusal checkXml (const char* utf8, size_t size, const XmlLimits& limits = {}) noexcept;

/** The same document with every attribute value longer than minBytes (as
    written, entities unexpanded) that holds a character reference moved out
    of its start tag into a first child <tag nameKey="name">text</tag>, the
    text being the value as JUCE's parser reads it (references expanded),
    in UTF-8 and then standard Base64. A value with a reference the parser
    would read otherwise than as one character (zero, a surrogate, above
    U+10FFFF) or under a name other than an ASCII XML name stays. Linear in
    the text, which must pass checkXml; what follows the root element is
    copied as it is. */
std::string liftLongAttributes (const char* utf8, size_t size, size_t minBytes, const char* tag, const char* nameKey);

/** The document element of XML text that passes checkXml, parsed by JUCE;
    null when the text is refused or does not parse, with the reason in
    *why when given. Use it for every XML text from outside the program. */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, Refusal* why = nullptr, const XmlLimits& limits = {});

/** The same for raw bytes (a file's content): a leading UTF-8 byte-order
    mark is skipped, and bytes that are not UTF-8 are refused. */
std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size, Refusal* why = nullptr, const XmlLimits& limits = {});

/** The guarded form of juce::AudioProcessor::getXmlFromBinary: the host's
    state block as copyXmlToBinary writes it (the magic number 0x21324356
    and the text's length, both 32-bit little-endian, then the UTF-8 text
    and a zero byte), checked as parseXmlBytes checks text. Null, with
    Refusal::malformed, for a block of another kind. */
std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, size_t size, Refusal* why = nullptr, const XmlLimits& limits = {});

/** The text of a block in that form, up to its zero byte and within the
    block whatever its stored length claims; empty for a block of another kind. */
std::string_view xmlTextOfBinary (const void* data, size_t size);

} // namespace textguard
