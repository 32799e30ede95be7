#pragma once

#include "engine/Form.h"
#include "engine/ScoreTypes.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Compact text forms of the project's long lists, each one XML attribute:
//
// - note list: 10 bytes a note, little-endian, back to back, no header:
//   pitch (u8, 0..127), velocity (u8, 0..127), start (i32 ticks), length
//   (i32 ticks); starts and lengths below 1 are written as 0. Part index and
//   articulation are not stored.
// - controller list: 5 bytes an event: tick (u24 little-endian, negative
//   ticks as 0, only the low 24 bits), type (low byte), value (low byte).
//   The part index is the lane's.
// - structure text: per section name|bars|key offset|dynamic level|solo part|
//   energy|tempo|time numerator|time denominator|mode change, in decimal,
//   sections joined by ';'. The form's own name is not part of it.
//
// Both byte lists are standard Base64 (RFC 4648, '=' padding, no line
// breaks); an empty list is an empty text. Pure functions, any thread.

constexpr size_t noteRecordBytes = 10;
constexpr size_t controllerRecordBytes = 5;

juce::String encodeNoteList (const std::vector<ScoreNote>& notes);

/** While one lives on a thread, that thread's list encoders (encodeNoteList,
    encodeControllerList and the articulation codes) give stand-ins instead of
    the lists: texts of the same characters' kind whose length is the real
    one up to 61 characters, and which count what they leave out. A document
    written meanwhile has the XML layout of the real one (an attribute's
    length decides the line breaks only while it is under 61 characters), so
    its size plus omittedBytes is the real document's size, without encoding
    or copying the long lists. Not nested. */
class SizeOnlyEncoding
{
public:
    SizeOnlyEncoding() noexcept;
    ~SizeOnlyEncoding();
    SizeOnlyEncoding (const SizeOnlyEncoding&) = delete;
    SizeOnlyEncoding& operator= (const SizeOnlyEncoding&) = delete;

    /** Characters the stand-ins left out so far. */
    int64_t omittedBytes() const noexcept;

    /** The stand-in of a text of length characters while sizing is on on
        this thread (counting what it leaves out); nullopt otherwise. */
    static std::optional<juce::String> standIn (size_t length);
};

/** Replaces destination with the notes of text, each with the given part
    index and articulation 0. False, with destination untouched, when the text
    is not Base64 or its bytes are not whole 10-byte records. An empty text
    gives true and an empty list. */
bool decodeNoteList (const juce::String& text, std::vector<ScoreNote>& destination, int32_t part);

juce::String encodeControllerList (const std::vector<ControllerEvent>& events);

/** Appends the events of text to destination (not emptied first), each with
    the given part index; trailing bytes short of a whole record are ignored.
    Text that is not Base64 appends nothing. */
void decodeControllerList (const juce::String& text, std::vector<ControllerEvent>& destination, int32_t part);

/** The sections as structure text; names lose any '|' and ';' (see
    cleanSectionName), so every section reads back whole. */
juce::String formToText (const Form& form);

/** A form (without a name) from structure text. Items of fewer than five
    fields are skipped; values are clamped: bars 1..maxBars (64 for the
    user's structure; a generated piece's form may hold longer sections),
    key offset -12..12,
    dynamic level 0..2, energy 0..6, tempo 0..240, metre 0..32, mode change
    0..2; the solo part is taken as it stands. */
Form formFromText (const juce::String& text, int32_t maxBars = 64);
