#pragma once

#include "engine/PartTable.h"
#include "engine/PercussionMap.h"
#include "engine/TechniqueNames.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// The keyswitch, percussion and range map file: a hand-editable text that
// describes the user's sample library, saved from one project and loaded
// into another. The reader is tolerant (byte-order mark, LF or CR LF, "#"
// comments, any letter case, solfège note names) and reports each problem
// by line without stopping. Pure functions; any thread.

/** Largest key map file read, bytes; a complete map is about 4 KB. */
inline constexpr int64_t maxKeyswitchMapBytes = 1024 * 1024;

/** Lead and length of a keyswitch note as the file holds them, ticks. */
inline constexpr int32_t minKeyswitchTicks = 1;
inline constexpr int32_t maxKeyswitchTicks = 240;

struct KeyswitchEntry
{
    int32_t part = 0;       ///< 0..23
    int32_t technique = 0;  ///< 0..4, KeyswitchTechnique
    int32_t note = -1;      ///< 0..127, -1 = no keyswitch
};

struct PercussionEntry
{
    int32_t drum = 0;    ///< 0..11
    int32_t stroke = 0;  ///< 0..4
    int32_t note = 0;    ///< 0..127
};

struct RangeEntry
{
    int32_t part = 0;   ///< 0..23
    int32_t low = -1;   ///< 0..127, -1 = the table's bound
    int32_t high = -1;
};

/** What a key map file says; whatever it does not mention is not in it. */
struct KeyswitchMap
{
    int32_t lead = -1;    ///< 1..240, -1 when the file has none
    int32_t length = -1;  ///< 1..240, -1 when the file has none
    std::vector<KeyswitchEntry> keyswitches;
    std::vector<PercussionEntry> percussion;
    std::vector<RangeEntry> ranges;
    std::vector<std::string> errors;  ///< "linea N: ...", in line order (UTF-8, in the interface language); a line may have several
    int32_t unreadLines = 0;          ///< lines with at least one of those errors

    bool isEmpty() const noexcept
    {
        return keyswitches.empty() && percussion.empty() && ranges.empty() && lead < 0 && length < 0;
    }
};

/** The file text (UTF-8, LF line ends; the caller writes CR LF). lead and
    length are brought into 1..240 so the file always reads back. */
std::string writeKeyswitchMap (const std::vector<std::vector<TechniqueKey>>& techniques, const PercussionMap& percussionMap,
                               int32_t lead, int32_t length, const std::vector<PartRange>& ranges);

/** The bytes of a key map file as UTF-8 text: UTF-16 (little- or
    big-endian, with or without a byte-order mark, as Windows editors save
    "Unicode" text) is converted, each unpaired surrogate becoming U+FFFD;
    anything else is passed through unchanged. */
std::string keyswitchMapTextFromBytes (const char* bytes, size_t size);

/** Reads a key map text; partCount is the number of parts (36). Lines end
    at CR LF, LF or a lone CR (old Mac editors). */
KeyswitchMap readKeyswitchMap (const std::string& text, int32_t partCount);

/** A note name or number as a MIDI note, C3 = 60: "C3", "c3", "do3", "60",
    "Sib2" (58), "C-2" (0), "c # 3" (61), "C##3" (62), "Cb3" (59); -1 for
    anything else or a note outside 0..127. */
int32_t parseNoteName (const std::string& text);

/** parseNoteName of a display string's UTF-8 form. */
int32_t parseNoteNameText (const juce::String& text);
