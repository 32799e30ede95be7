#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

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

/** True when a saved bank path may be loaded: an existing regular file with
    the extension ".sf2" or ".sfz" (any letter case), or an existing folder.
    Devices, pipes and other special files never are. Any thread. */
bool isLoadableBankPath (const juce::String& path);
