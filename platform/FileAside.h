#pragma once

#include <juce_core/juce_core.h>

// What the program refuses to read stays the user's: before anything is
// written over such a file, its bytes are set aside under a name that says
// so, beside it, to be opened again by hand or by a newer version.

namespace platform
{

/** A name free in folder: prefix, then the date and time of the
    current-time source (YYYYMMDD-HHMMSS), then suffix; "-2", "-3" … after the
    time when that name is taken. Empty when a thousand are taken. */
juce::File freeStampedFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix = {});

/** The name beside file for its unreadable bytes: its own name followed by
    ".ilegible-" and the stamp of freeStampedFile. */
juce::File unreadableSibling (const juce::File& file);

/** Moves the file to unreadableSibling. The new file, or an empty File. */
juce::File moveFileAside (const juce::File& file);

/** Copies the file's bytes, as they are, to unreadableSibling through the
    checked writer; the file itself stays. On success aside names the copy;
    a failure says why ("<path>: <reason>"). Message thread or a worker. */
juce::Result copyFileAside (const juce::File& file, juce::File& aside);

/** Keeps bytes the program did not read as a file of folder (made when
    missing): prefix, the stamp of freeStampedFile, then suffix, written
    through the checked writer; or, when a file of the folder whose name
    starts with prefix already holds exactly these bytes, that file (a host
    hands the same state at every opening of its song, and one copy of it is
    enough). On success kept names the copy; a failure says why
    ("<path>: <reason>") and kept is empty. Message thread or a worker. */
juce::Result keepBytesInFolder (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                                const juce::MemoryBlock& bytes, juce::File& kept);

/** Sets aside a file that holds secrets: one rename to unreadableSibling,
    so its bytes never pass through a copy, after which the file is
    readable and writable by its owner only (0600). On success aside names
    it; a failure says why ("<path>: <reason>") and the file stays where it
    was. Message thread or a worker. */
juce::Result moveSecretFileAside (const juce::File& file, juce::File& aside);

} // namespace platform
