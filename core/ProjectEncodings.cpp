/*
 * Packs note lists and controller lists into little-endian byte records and turns them into Base64
 * text. Decoding checks the padding first and writes to the caller's list only after the whole
 * text has decoded. It also converts a Form to and from text, with ";" between sections and "|"
 * between fields, clamping each numeric field on read. A SizeOnlyEncoding object sets thread-local
 * flags for its lifetime. While it is alive, the encoders and writeArticulations return short runs
 * of '0' and add up the characters they leave out, which lets a caller measure the document
 * without building full attribute text.
 */
#include "core/ProjectEncodings.h"

#include <algorithm>
#include <limits>

namespace
{
    // Writes the four bytes least significant first, and getInt32 reads them back in the same
    // order, so negative values round-trip through the unsigned bits.
    void putInt32 (uint8_t* at, int32_t value) noexcept
    {
        const auto bits = static_cast<uint32_t> (value);
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t> (bits >> (8 * i));
    }

    int32_t getInt32 (const uint8_t* at) noexcept
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t> (at[i]) << (8 * i);
        return static_cast<int32_t> (bits);
    }

    /** Standard Base64 into a scratch block. JUCE's decoder writes as it goes
        and accepts '=' inside the text, so the padding is checked first and
        nothing reaches the caller's list unless the whole text decodes. */
    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
    {
        const int length = text.length();
        // Valid Base64 with padding always has a length that is a multiple of 4.
        if (length % 4 != 0)
            return false;
        // The first '=' may only be one of the last two characters, and the text must end in '='.
        // For example, "QUI=" passes, while "QU=I" fails.
        const int firstPad = text.indexOfChar ('=');
        if (firstPad >= 0 && (firstPad < length - 2 || text.getLastCharacter() != '='))
            return false;

        // Decoding into a local stream keeps the caller's block unchanged when convertFromBase64
        // fails partway through.
        juce::MemoryOutputStream scratch;
        if (! juce::Base64::convertFromBase64 (scratch, text))
            return false;
        bytes = scratch.getMemoryBlock();
        return true;
    }

    /** The leading integer of a field after optional white space and sign,
        0 when there is none; saturates instead of overflowing. */
    int64_t leadingInteger (const juce::String& field)
    {
        auto p = field.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
        bool negative = false;
        // A lone sign with no digits after it yields 0.
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');
        int64_t value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The value is capped at 2147483648, one more than the int32 maximum, so a negated
            // value can still reach the int32 minimum and long digit runs cannot overflow int64.
            value = std::min<int64_t> (value * 10 + (p.getAndAdvance() - '0'), std::numeric_limits<int32_t>::max() + int64_t (1));
        }
        return negative ? -value : value;
    }

    int32_t fieldIn (const juce::StringArray& fields, int index, int64_t low, int64_t high)
    {
        // A missing trailing field reads as 0 before clamping, so the clamp then lifts it to low
        // when low is above 0, as with bars.
        if (index >= fields.size())
            return 0;
        return static_cast<int32_t> (std::clamp (leadingInteger (fields[index]), low, high));
    }
}

namespace
{
    // These flags are per thread, so a size-only pass on one thread does not change encoding done
    // on another.
    thread_local bool sizingOnly = false;
    thread_local int64_t sizingOmitted = 0;

    /** Characters of the Base64 text of a number of bytes, with padding. */
    size_t base64Length (size_t bytes) noexcept { return 4 * ((bytes + 2) / 3); }

    // XmlElement breaks the line before an attribute once the attributes
    // written on the line exceed 60 characters.
    constexpr size_t longestExactStandIn = 61;
}

SizeOnlyEncoding::SizeOnlyEncoding() noexcept
{
    // Construction starts the omitted-character count at zero, and destruction ends the pass.
    sizingOnly = true;
    sizingOmitted = 0;
}

SizeOnlyEncoding::~SizeOnlyEncoding()
{
    sizingOnly = false;
    sizingOmitted = 0;
}

int64_t SizeOnlyEncoding::omittedBytes() const noexcept
{
    return sizingOmitted;
}

std::optional<juce::String> SizeOnlyEncoding::standIn (size_t length)
{
    if (! sizingOnly)
        return std::nullopt;
    // Up to 61 characters the run has the full length. Longer text is cut to 61, which already
    // passes the 60-character line-break threshold, and the rest is added to the omitted count.
    const size_t kept = std::min (length, longestExactStandIn);
    sizingOmitted += static_cast<int64_t> (length - kept);
    return juce::String::repeatedString ("0", static_cast<int> (kept));
}

juce::String encodeNoteList (const std::vector<ScoreNote>& notes)
{
    // base64Length gives the final text length, for example 4 * ((10 + 2) / 3) = 16 characters for
    // 10 bytes.
    if (auto standIn = SizeOnlyEncoding::standIn (base64Length (notes.size() * noteRecordBytes)))
        return *standIn;
    std::vector<uint8_t> bytes (notes.size() * noteRecordBytes);
    auto* at = bytes.data();
    for (const auto& n : notes)
    {
        // Each record holds pitch and velocity as single bytes clamped to 0..127, then start and
        // length as 32-bit values at offsets 2 and 6. Negative start and length values are written
        // as 0.
        at[0] = static_cast<uint8_t> (std::clamp (n.pitch, 0, 127));
        at[1] = static_cast<uint8_t> (std::clamp (n.velocity, 0, 127));
        putInt32 (at + 2, std::max (n.start, 0));
        putInt32 (at + 6, std::max (n.length, 0));
        at += noteRecordBytes;
    }
    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

bool decodeNoteList (const juce::String& text, std::vector<ScoreNote>& destination, int32_t part)
{
    juce::MemoryBlock bytes;
    // A byte count that is not a whole number of records rejects the whole text.
    if (! decodeBase64 (text, bytes) || bytes.getSize() % noteRecordBytes != 0)
        return false;

    std::vector<ScoreNote> notes;
    notes.reserve (bytes.getSize() / noteRecordBytes);
    const auto* at = static_cast<const uint8_t*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); i += noteRecordBytes)
    {
        ScoreNote n;
        n.pitch = at[i];
        n.velocity = at[i + 1];
        n.start = getInt32 (at + i + 2);
        n.length = getInt32 (at + i + 6);
        n.part = part;
        n.articulation = 0;
        notes.push_back (n);
    }
    // The list is replaced only here, after every record has decoded.
    destination = std::move (notes);
    return true;
}

juce::String encodeControllerList (const std::vector<ControllerEvent>& events)
{
    if (auto standIn = SizeOnlyEncoding::standIn (base64Length (events.size() * controllerRecordBytes)))
        return *standIn;
    std::vector<uint8_t> bytes (events.size() * controllerRecordBytes);
    auto* at = bytes.data();
    for (const auto& e : events)
    {
        const auto tick = static_cast<uint32_t> (std::max (e.tick, 0)); // ticks above 16777215 do not fit
        at[0] = static_cast<uint8_t> (tick);
        at[1] = static_cast<uint8_t> (tick >> 8);
        at[2] = static_cast<uint8_t> (tick >> 16);
        at[3] = static_cast<uint8_t> (e.type);
        at[4] = static_cast<uint8_t> (e.value);
        at += controllerRecordBytes;
    }
    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

void decodeControllerList (const juce::String& text, std::vector<ControllerEvent>& destination, int32_t part)
{
    juce::MemoryBlock bytes;
    // A failed decode leaves destination untouched. Decoded events are appended to it, not put in
    // its place.
    if (! decodeBase64 (text, bytes))
        return;

    const auto* at = static_cast<const uint8_t*> (bytes.getData());
    // Trailing bytes that do not fill a whole record are ignored.
    for (size_t i = 0; i + controllerRecordBytes <= bytes.getSize(); i += controllerRecordBytes)
    {
        ControllerEvent e;
        // The tick is rebuilt from three bytes, so a decoded tick always lies between 0 and
        // 16777215.
        e.tick = at[i] | (at[i + 1] << 8) | (at[i + 2] << 16);
        e.type = at[i + 3];
        e.value = at[i + 4];
        e.part = part;
        destination.push_back (e);
    }
}

juce::String formToText (const Form& form)
{
    juce::StringArray sections;
    for (const auto& s : form.sections)
    {
        juce::StringArray fields;
        // The name is the first field, followed by nine integers in the same order formFromText
        // reads them.
        fields.add (juce::String::fromUTF8 (cleanSectionName (s.name).c_str()));
        for (const auto value : { s.bars, s.keyOffset, s.dynamicLevel, s.soloPart, s.energy, s.tempo,
                                  s.timeNumerator, s.timeDenominator, s.modeChange })
            fields.add (juce::String (value));
        sections.add (fields.joinIntoString ("|"));
    }
    return sections.joinIntoString (";");
}

Form formFromText (const juce::String& text, int32_t maxBars)
{
    Form form;
    if (text.isEmpty())
        return form;

    juce::StringArray items;
    items.addTokens (text, ";", {});
    for (const auto& item : items)
    {
        juce::StringArray fields;
        fields.addTokens (item, "|", {});
        // Items with fewer than five fields are skipped, and missing later fields read as 0 before
        // clamping.
        if (fields.size() < 5)
            continue;

        Section s;
        s.name = fields[0].toStdString();
        // The bar count is at least 1 even when maxBars is 0 or negative.
        s.bars = fieldIn (fields, 1, 1, std::max (1, maxBars));
        s.keyOffset = fieldIn (fields, 2, -12, 12);
        s.dynamicLevel = fieldIn (fields, 3, 0, 2);
        // The solo part is only saturated to the int32 range here, and callers decide which values
        // are valid.
        s.soloPart = fieldIn (fields, 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        s.energy = fieldIn (fields, 5, 0, 6);
        s.tempo = fieldIn (fields, 6, 0, 240);
        s.timeNumerator = fieldIn (fields, 7, 0, 32);
        s.timeDenominator = fieldIn (fields, 8, 0, 32);
        s.modeChange = fieldIn (fields, 9, 0, 2);
        form.sections.push_back (std::move (s));
    }
    return form;
}
