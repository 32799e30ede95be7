#pragma once

#include <juce_core/juce_core.h>

// Writing a whole file so that it either holds the new text completely or
// keeps what it held: the bytes go to a temporary file beside the target,
// every write is checked, and the temporary file replaces the target only at
// the end. A full disk or a folder that refuses the file leaves the old file
// as it was and no temporary file behind.

/** Which step of a write failed. */
enum class FileWriteFailure
{
    none,
    isFolder,       ///< a folder has the file's name
    noFolder,       ///< the folder meant to hold the file does not exist
    cannotCreate,   ///< the folder refused a new file (rights, read-only medium)
    cannotWrite,    ///< the bytes did not all reach the disk (full disk, quota)
    cannotReplace   ///< the complete file could not take the old one's place
};

/** Why a write failed, as a Spanish interface text (shown through translate);
    empty for none. */
const char* fileWriteFailureText (FileWriteFailure failure) noexcept;

/** Writes the bytes (UTF-8, no byte-order mark) as the file's whole content.
    False when any step failed; failure (when given) then says which.
    Message thread or a worker. */
bool writeFileAtomically (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure = nullptr);

/** writeFileAtomically, saying why it failed: the system's reason for the
    step that failed (opening, writing, replacing the file), or the step's
    own text where the system gave none. */
juce::Result writeFileAtomicallyChecked (const juce::File& file, const void* data, size_t size,
                                         FileWriteFailure* failure = nullptr);


/** writeFileAtomically of a text with every line break written as CR LF
    (a text holding CR LF already keeps it). */
bool writeTextFileCrLf (const juce::File& file, const juce::String& text, FileWriteFailure* failure = nullptr);

/** writeFileAtomically of a text with every line break written as LF
    (CR LF and a lone CR become LF). */
bool writeTextFileLf (const juce::File& file, const juce::String& text);
bool writeTextFileLf (const juce::File& file, const std::string& utf8);

/** The text with every CR LF and every lone CR turned into LF. */
std::string withLf (const juce::String& text);
std::string withLf (const std::string& utf8);

/** Replaces the target with a copy of the source's bytes, atomically. False
    when the source cannot be read or the target cannot be written. */
bool copyFileAtomically (const juce::File& source, const juce::File& target);

/** The text with every LF not already preceded by CR turned into CR LF. */
std::string withCrLf (const juce::String& text);
