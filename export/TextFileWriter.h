#pragma once

#include <juce_core/juce_core.h>

#include "platform/AtomicFile.h"

// Text files for the exports, written through the program's one checked
// atomic writer (platform/AtomicFile.h): a full disk or a folder that refuses
// the file leaves the old file as it was and no temporary file behind.

using platform::FileWriteFailure;
using platform::copyFileAtomically;
using platform::copyFileAtomicallyChecked;
using platform::describeWriteFailure;
using platform::writeFileAtomically;
using platform::writeFileAtomicallyChecked;

/** writeFileAtomically of a text with every line break written as CR LF
    (a text holding CR LF already keeps it). */
bool writeTextFileCrLf (const juce::File& file, const juce::String& text, FileWriteFailure* failure = nullptr);
/** writeTextFileCrLf saying why it failed (the system's reason). */
juce::Result writeTextFileCrLfChecked (const juce::File& file, const juce::String& text, FileWriteFailure* failure = nullptr);

/** writeFileAtomically of a text with every line break written as LF
    (CR LF and a lone CR become LF). */
bool writeTextFileLf (const juce::File& file, const juce::String& text);
bool writeTextFileLf (const juce::File& file, const std::string& utf8);
/** writeTextFileLf saying why it failed (the system's reason). */
juce::Result writeTextFileLfChecked (const juce::File& file, const std::string& utf8);

/** The text with every CR LF and every lone CR turned into LF. */
std::string withLf (const juce::String& text);
std::string withLf (const std::string& utf8);

/** The text with every LF not already preceded by CR turned into CR LF. */
std::string withCrLf (const juce::String& text);
