/*
 * Tests the project's three text encodings: packed note lists, packed controller lists and the
 * '|'/';' structure text. Note lists go through encodeNoteList and decodeNoteList as Base64 of
 * fixed 10-byte records, and controller lists as 5-byte records through encodeControllerList and
 * decodeControllerList. Forms go through formToText and formFromText. The worked examples pin
 * exact output, while the limit cases and a seeded fuzz loop check that each reader clamps or
 * rejects what it cannot read.
 */
#include "core/ProjectEncodings.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Builds a note with every field set explicitly, so tests can compare whole notes with
    // operator==.
    ScoreNote note (int pitch, int velocity, int start, int length, int part = 0)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.velocity = velocity;
        n.start = start;
        n.length = length;
        n.part = part;
        return n;
    }

    // Decodes with JUCE's own Base64 reader to expose the raw record bytes; a decode failure is
    // reported as a test failure, not thrown.
    std::vector<uint8_t> base64Bytes (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
        const auto* data = static_cast<const uint8_t*> (out.getData());
        return { data, data + out.getDataSize() };
    }

    /** RFC 4648 Base64 read by the letter of the standard, without JUCE:
        length a multiple of 4, the alphabet only, '=' only as one or two
        final characters. False for anything else. */
    bool strictBase64 (const std::string& text, std::vector<uint8_t>& bytes)
    {
        static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        if (text.size() % 4 != 0)
            return false;
        // Counts trailing '=' so the loop below stops before them; an '=' anywhere else is not in
        // the alphabet and fails the find.
        const size_t padding = text.size() >= 2 && text.compare (text.size() - 2, 2, "==") == 0 ? 2
                             : ! text.empty() && text.back() == '=' ? 1 : 0;
        bytes.clear();
        uint32_t bits = 0;
        int held = 0;
        // Empty text gives padding 0 and skips the loop, so it decodes to no bytes. Leftover bits
        // short of a full byte at the end are dropped.
        for (size_t i = 0; i < text.size() - padding; ++i)
        {
            const auto value = alphabet.find (text[i]);
            if (value == std::string::npos)
                return false;
            // Each character adds 6 bits; whenever 8 or more are held, the top 8 become the next
            // byte and the rest stay in held.
            bits = (bits << 6) | static_cast<uint32_t> (value);
            held += 6;
            if (held >= 8)
            {
                held -= 8;
                bytes.push_back (static_cast<uint8_t> (bits >> held));
            }
        }
        return true;
    }

    juce::String base64Of (std::vector<uint8_t> bytes)
    {
        return juce::Base64::toBase64 (bytes.data(), bytes.size());
    }

    // Arguments follow the field order of the structure text, from name to mode change.
    Section section (const char* name, int bars, int key, int level, int solo, int energy, int tempo, int num, int den, int mode)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        s.keyOffset = key;
        s.dynamicLevel = level;
        s.soloPart = solo;
        s.energy = energy;
        s.tempo = tempo;
        s.timeNumerator = num;
        s.timeDenominator = den;
        s.modeChange = mode;
        return s;
    }
}

TEST (ProjectEncodings, WorkedNoteListExample)
{
    auto withArticulation = note (60, 100, 480, 240, 3);
    withArticulation.articulation = 5; // not stored
    const auto text = encodeNoteList ({ withArticulation, note (64, 90, 720, 120, 3) });
    // The bytes show the record layout: pitch byte 0x3C = 60, velocity byte 0x64 = 100, then start
    // E0 01 00 00 = 480 and length F0 00 00 00 = 240, both 32-bit little-endian. Neither part nor
    // articulation is written.
    EXPECT_EQ (text, "PGTgAQAA8AAAAEBa0AIAAHgAAAA=");
    EXPECT_EQ (base64Bytes (text), (std::vector<uint8_t> { 0x3C, 0x64, 0xE0, 0x01, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00,
                                                           0x40, 0x5A, 0xD0, 0x02, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00 }));

    // The stale entry must vanish: a successful decode replaces the list, and every note takes the
    // part passed in, here 16, not the stored 3.
    std::vector<ScoreNote> decoded { note (1, 1, 1, 1) };
    ASSERT_TRUE (decodeNoteList (text, decoded, 16));
    EXPECT_EQ (decoded, (std::vector<ScoreNote> { note (60, 100, 480, 240, 16), note (64, 90, 720, 120, 16) }));
    EXPECT_EQ (decoded[0].articulation, 0);

    // Decoding twice into one list leaves the second list only.
    ASSERT_TRUE (decodeNoteList (encodeNoteList ({ note (70, 80, 0, 10) }), decoded, 2));
    EXPECT_EQ (decoded, std::vector<ScoreNote> { note (70, 80, 0, 10, 2) });

    EXPECT_EQ (encodeNoteList ({}), "");
    // Empty text is a valid empty list: decoding succeeds and clears the target.
    ASSERT_TRUE (decodeNoteList ("", decoded, 0));
    EXPECT_TRUE (decoded.empty());
}

TEST (ProjectEncodings, NoteValuesAreClampedWhenWritten)
{
    std::vector<ScoreNote> decoded;
    ASSERT_TRUE (decodeNoteList (encodeNoteList ({ note (200, -3, -10, 0), note (-1, 300, 7, -5) }), decoded, 0));
    // Pitch and velocity are held to 0..127, start to at least 0 and length to at least 0, e.g.
    // pitch 200 becomes 127 and length -5 becomes 0.
    EXPECT_EQ (decoded, (std::vector<ScoreNote> { note (127, 0, 0, 0), note (0, 127, 7, 0) }));
}

TEST (ProjectEncodings, BadNoteTextLeavesTheListUntouched)
{
    const std::vector<ScoreNote> before { note (60, 100, 0, 480), note (62, 100, 480, 480) };
    const juce::String badTexts[] = {
        base64Of (std::vector<uint8_t> (25, 7)),       // 25 bytes: not whole records
        "PGTgAQAA8AAAAEBa0AIAAHgAAA*=",                // a character outside the alphabet
        "PGTgAQAA8AAAAEBa0AIAAHgAAAA",                 // not a multiple of four characters
        "PG=gAQAA8AAAAEBa0AIAAHgAAAA=",                // padding inside the text
        "PGTgAQAA8AAAAEBa0AIAAHgAAA=A",                // padding before the last character
        juce::String::fromUTF8 ("PGTgAQAA8AAAAEBa0AIAAHgAAAñ="),
        " PGTgAQAA8AAAAEBa0AIAAHgAAAA=",
    };
    // Each bad text must both return false and leave the list exactly as it was, so a failed read
    // never half-fills a part.
    for (const auto& text : badTexts)
    {
        auto list = before;
        EXPECT_FALSE (decodeNoteList (text, list, 0)) << text;
        EXPECT_EQ (list, before) << text;
    }
}

TEST (ProjectEncodings, WorkedControllerListExample)
{
    // Records are 5 bytes: a 24-bit little-endian tick, then type, then value, so 960 becomes C0
    // 03 00 followed by 01 and 0x64 = 100.
    const auto text = encodeControllerList ({ { 0, 11, 64, 5 }, { 960, 1, 100, 5 } });
    EXPECT_EQ (text, "AAAAC0DAAwABZA==");
    EXPECT_EQ (base64Bytes (text), (std::vector<uint8_t> { 0x00, 0x00, 0x00, 0x0B, 0x40, 0xC0, 0x03, 0x00, 0x01, 0x64 }));

    std::vector<ControllerEvent> lane { { 5, 7, 1, 9 } };
    // Unlike the note reader, this one appends to the lane and stamps each event with the part
    // passed in, here 9.
    decodeControllerList (text, lane, 9);
    EXPECT_EQ (lane, (std::vector<ControllerEvent> { { 5, 7, 1, 9 }, { 0, 11, 64, 9 }, { 960, 1, 100, 9 } })); // appended

    decodeControllerList (text, lane, 9); // two texts into one lane add up
    EXPECT_EQ (lane.size(), 5u);
}

TEST (ProjectEncodings, ControllerRecordsAtTheirLimits)
{
    struct Case { const char* what; std::vector<uint8_t> bytes; size_t appended; };
    const Case cases[] = {
        { "12 bytes: two events, two bytes ignored", std::vector<uint8_t> (12, 1), 2 },
        { "4 bytes: nothing", std::vector<uint8_t> (4, 1), 0 },
        { "5 bytes: one", std::vector<uint8_t> (5, 1), 1 },
    };
    // Only whole 5-byte records are read; a short tail is ignored, so 12 bytes give two events and
    // 4 bytes none.
    for (const auto& c : cases)
    {
        std::vector<ControllerEvent> lane;
        decodeControllerList (base64Of (c.bytes), lane, 0);
        EXPECT_EQ (lane.size(), c.appended) << c.what;
    }

    std::vector<ControllerEvent> lane;
    // A negative tick is written as 0 and a tick past 24 bits keeps its low 24 bits, 16777225
    // giving 9; type and value keep their low byte, -1 giving 255.
    decodeControllerList (encodeControllerList ({ { -40, 128, -1, 0 }, { 16777215 + 10, 11, 64, 0 } }), lane, 3);
    EXPECT_EQ (lane, (std::vector<ControllerEvent> { { 0, 128, 255, 3 }, { 9, 11, 64, 3 } })); // low bytes and 24 bits

    // An unreadable text appends nothing and the lane keeps its two events.
    decodeControllerList ("AAAA*0DAAwABZA==", lane, 3);
    EXPECT_EQ (lane.size(), 2u);
}

TEST (ProjectEncodings, WorkedStructureTextExamples)
{
    Form form;
    form.name = "no se escribe";
    form.sections = { section ("Intro", 8, 0, 1, -1, 0, 0, 0, 0, 0), section ("Tema", 16, 5, 2, 16, 3, 96, 3, 4, 2) };
    const auto text = formToText (form);
    // Sections are joined by ';' and fields by '|'; the form's name is not written, so it reads
    // back empty.
    EXPECT_EQ (text, "Intro|8|0|1|-1|0|0|0|0|0;Tema|16|5|2|16|3|96|3|4|2");

    const auto back = formFromText (text);
    EXPECT_EQ (back.name, "");
    EXPECT_EQ (back.sections, form.sections);

    const auto clamped = formFromText ("Puente|70|-20|5|7");
    ASSERT_EQ (clamped.sections.size(), 1u);
    // bars is held to 1..64, key offset to -12..12 and dynamic level to 0..2. Missing fields after
    // the fifth read as 0.
    EXPECT_EQ (clamped.sections[0], section ("Puente", 64, -12, 2, 7, 0, 0, 0, 0, 0));

    // A section with fewer than five fields is skipped, and empty text gives no sections.
    EXPECT_TRUE (formFromText ("Coda|4|0|1").sections.empty());
    EXPECT_TRUE (formFromText ("").sections.empty());
    EXPECT_EQ (formToText (Form {}), "");
}

TEST (ProjectEncodings, StructureTextReadsEveryFieldDefensively)
{
    struct Case { const char* text; std::vector<Section> sections; };
    // The first case traces every clamp: bars 0 to 1, level -1 to 0, energy -2 to 0, tempo 300 to
    // 240, numerator 99 to 32, denominator -4 to 0 and mode 7 to 2. The spaces around the name are
    // kept and fields beyond the tenth are ignored.
    const Case cases[] = {
        { " x | 0 |+3| -1 |40|-2|300|99|-4|7|extra|fields",
          { section (" x ", 1, 3, 0, 40, 0, 240, 32, 0, 2) } },
        { "a|b|c|d|e", { section ("a", 1, 0, 0, 0, 0, 0, 0, 0, 0) } },
        { "big|99999999999999|-99999999999999|1|99999999999999",
          { section ("big", 64, -12, 1, 2147483647, 0, 0, 0, 0, 0) } },
        { ";;A|2|0|1|-1;;", { section ("A", 2, 0, 1, -1, 0, 0, 0, 0, 0) } },
        { "|||||||||", { section ("", 1, 0, 0, 0, 0, 0, 0, 0, 0) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formFromText (c.text).sections, c.sections) << c.text;
}

TEST (ProjectEncodings, SectionNamesSurviveTheRoundTrip)
{
    Form form;
    // Section names here contain both separators, which the writer must keep from splitting the
    // record.
    form.sections = { section ("A'", 8, 0, 1, -1, 0, 0, 0, 0, 0),
                      section (u8"Puente | noche; día", 4, 2, 0, 11, 2, 80, 6, 8, 1),
                      section ("Coda", 8, 0, 2, -1, 6, 0, 0, 0, 0) };
    const auto back = formFromText (formToText (form));
    ASSERT_EQ (back.sections.size(), 3u);
    EXPECT_EQ (back.sections[0], form.sections[0]);
    auto cleaned = form.sections[1];
    // The writer removes '|' and ';' from names instead of escaping them, so the reader still
    // finds the same section count.
    cleaned.name = u8"Puente  noche día"; // the separators are dropped, never split the section
    EXPECT_EQ (back.sections[1], cleaned);
    EXPECT_EQ (back.sections[2], form.sections[2]);
}

TEST (ProjectEncodings, ReadersSurviveRandomAndMangledInput)
{
    // Deterministic fuzzing of the three readers: random texts and mangled
    // valid ones. Built with -fsanitize=address,undefined it also checks that
    // no reader touches memory it does not own.
    std::mt19937 random (20240607u);
    // Mixes Base64 characters with the structure separators, '-' and space, so each reader meets
    // text that is partly in its own syntax.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=|;-0123456789 ";
    const auto valid = encodeNoteList ({ note (60, 100, 480, 240), note (64, 90, 720, 120), note (1, 2, 3, 4) });

    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        juce::String text;
        if (round % 2 == 0)
        {
            const auto length = random() % 64u;
            for (uint32_t i = 0; i < length; ++i)
                text += juce::String::charToString (static_cast<juce::juce_wchar> (alphabet[random() % alphabet.size()]));
        }
        else
        {
            // Odd rounds mangle a valid note text: each cut inserts one random character and may
            // also delete the one after it.
            text = valid;
            const auto cuts = 1 + random() % 3u;
            for (uint32_t i = 0; i < cuts; ++i)
            {
                // std::max keeps the modulus at least 1, so an empty text cannot cause a division
                // by zero.
                const int at = static_cast<int> (random() % static_cast<uint32_t> (std::max (1, text.length())));
                text = text.substring (0, at) + juce::String::charToString (static_cast<juce::juce_wchar> (alphabet[random() % alphabet.size()]))
                     + text.substring (at + static_cast<int> (random() % 2u));
            }
        }

        std::vector<ScoreNote> notes { note (9, 9, 9, 9) };
        if (decodeNoteList (text, notes, 4))
        {
            // Accepted: the text is strict RFC 4648 Base64 of whole records,
            // and each note holds exactly its record's fields.
            ++accepted;
            std::vector<uint8_t> bytes;
            // Any text the note reader accepts must pass the independent strict Base64 reader
            // above and hold whole 10-byte records.
            ASSERT_TRUE (strictBase64 (text.toStdString(), bytes)) << text;
            ASSERT_EQ (bytes.size() % 10, 0u) << text;
            ASSERT_EQ (notes.size(), bytes.size() / 10) << text;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                const uint8_t* r = bytes.data() + 10 * i;
                const auto int32At = [r] (int at) { return static_cast<int32_t> (static_cast<uint32_t> (r[at]) | static_cast<uint32_t> (r[at + 1]) << 8
                                                                                | static_cast<uint32_t> (r[at + 2]) << 16 | static_cast<uint32_t> (r[at + 3]) << 24); };
                // Rebuilds each expected note straight from its record bytes, using the part 4
                // passed to the reader.
                EXPECT_EQ (notes[i], (ScoreNote { r[0], int32At (2), int32At (6), r[1], 4, 0 })) << text;
            }
        }
        else
        {
            // A rejected text must leave the sentinel list untouched.
            EXPECT_EQ (notes, std::vector<ScoreNote> { note (9, 9, 9, 9) });
        }

        std::vector<ControllerEvent> lane;
        decodeControllerList (text, lane, 4);
        for (const auto& e : lane)
            EXPECT_TRUE (e.tick >= 0 && e.tick <= 0xFFFFFF && e.type >= 0 && e.type <= 255 && e.value >= 0 && e.value <= 255);

        for (const auto& s : formFromText (text).sections)
            EXPECT_TRUE (s.bars >= 1 && s.bars <= 64 && s.keyOffset >= -12 && s.keyOffset <= 12 && s.modeChange <= 2);
    }
    // Guards the fuzz loop itself: without enough accepted texts, the success-branch checks would
    // never run.
    EXPECT_GT (accepted, 100) << "the mangled texts must reach the reader's success branch";
}
