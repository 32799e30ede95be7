#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// The project document as a file of its own (".melvaneproj") and the checks
// on what a document names outside itself.

/** Largest project file the reader opens, in bytes. A project of a long
    piece with six variations and imported tracks stays far below it; the
    cap keeps a stray file from taking all memory in the XML parser. */
constexpr int64_t maxProjectFileBytes = 128 * 1024 * 1024;

/** The root element of every project document. */
constexpr const char* projectRootTag = "MelvaneProject";

/** Makes an element tree writable as XML 1.0 text that any parser accepts:
    removes from attribute values and text the characters XML cannot hold
    (controls other than tab, LF and CR; U+FFFE, U+FFFF) and drops
    attributes whose names are not XML names. Message thread. */
void makeXmlWritable (juce::XmlElement& element);

/** The element a long text of a document is written in instead of its
    attribute: attribute "nombre" names the attribute, and the element's text
    is the value's UTF-8 bytes in Base64. JUCE's reader takes a quoted value
    in time that grows with its escaped characters times its length (each
    line break, accent or quote re-measures and re-allocates the value read
    so far), while element text and Base64 read in linear time. */
constexpr const char* longTextTag = "TextoLargo";
constexpr const char* longTextNameKey = "nombre";

/** Values shorter than this stay attributes, whatever they hold. */
constexpr int longTextMinChars = 2048;

/** Root attribute of a host state that had to leave its oldest variations
    out to stay readable: how many it left out. Only the host state has it. */
constexpr const char* variationsLeftOutKey = "variacionesFuera";
/** Root attribute of a host state that left the chapter's analysis (1) or the
    whole chapter (2) out, so that whoever reads it back is told. */
constexpr const char* chapterLeftOutKey = "capituloFuera";

/** Moves, in the whole tree, every attribute value of at least
    longTextMinChars characters that is not Base64 already (chapter text,
    analysis, scenes, reports) into a longTextTag child of its element. A
    Base64 value (a note or controller list) moves too when it is longer
    than half the readers' attribute limit. Message or host thread, on a
    copy of the document. */
void packLongTexts (juce::XmlElement& element);

/** The reverse, on a document just read: every longTextTag child gives its
    parent the attribute back and is removed (of several holders of one name
    the last wins). White space inside the Base64 is skipped. Empty when all
    came back; otherwise the reason the document is refused (a Spanish text
    for translate): a holder whose name is not an XML name or whose text is
    not Base64 of UTF-8, more distinct names than maxProjectNames, or a
    chapter's text ("texto" of "Capitulo") past corvel::maxChapterTextBytes,
    told before it is decoded. The tree is then half unpacked and is to be
    dropped. Documents written before the form have no such child and are
    read as they are. Linear in the document. */
std::string unpackLongTexts (juce::XmlElement& element);

/** True when a saved bank path may be loaded: an existing regular file with
    the extension ".sf2" or ".sfz" (any letter case), or an existing folder.
    Devices, pipes and other special files never are. Any thread. */
bool isLoadableBankPath (const juce::String& path);
