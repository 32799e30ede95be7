/*
 * Writes and reads a plain-text key map: comment lines, two key lines for the keyswitch lead and
 * length in ticks, then [keyswitches], [percusion] and [rangos] sections. writeKeyswitchMap
 * produces this text from the technique lists, the percussion map and the part ranges.
 * keyswitchMapTextFromBytes turns file bytes, UTF-8 or UTF-16, into UTF-8 text. readKeyswitchMap
 * then parses that text line by line into a KeyswitchMap of entries and error messages, going on
 * past errors. parseNoteName reads MIDI numbers and letter or solfège names in the same octave
 * convention the writer uses.
 */
#include "export/KeyswitchMapFile.h"

#include "engine/NoteNames.h"
#include "language/Translation.h"
#include "textguard/TextGuard.h"

#include <algorithm>
#include <utility>

namespace
{
    // Every header line starts with "#", so the reader skips it as a comment.
    constexpr const char* headerComments =
        "# Keyswitches y notas de percusion (Quillmere / Melvane)\n"
        "# Notas como en Cubase: C3 = 60, C-2 = 0. \"-\" = sin keyswitch.\n"
        "# Las partes se reconocen por su numero; lo que no aparezca se queda como este.\n"
        "\n";

    // Counts CR and LF as blanks too, so trimming also strips stray line-end characters.
    bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    std::string trimText (const std::string& s)
    {
        size_t a = 0, b = s.size();
        while (a < b && isBlank (s[a]))
            ++a;
        while (b > a && isBlank (s[b - 1]))
            --b;
        // An all-blank string comes back empty.
        return s.substr (a, b - a);
    }

    // Only ASCII letters are lowered; other bytes, such as UTF-8 sequences, are left as they are.
    std::string toLowerAscii (std::string s)
    {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return s;
    }

    /** 1 to 6 decimal digits; -1 otherwise. */
    int32_t parsePartNumber (const std::string& s)
    {
        // Six digits at most keeps std::stoi within int range; signs and other characters give -1.
        // Tick values in key lines are read through this as well.
        if (s.empty() || s.size() > 6 || ! std::all_of (s.begin(), s.end(), isDigit))
            return -1;
        return std::stoi (s);
    }

    /** name=value items separated by ";", each trimmed; empty items skipped.
        False when an item has no "=". */
    bool splitPairs (const std::string& text, std::vector<std::pair<std::string, std::string>>& items)
    {
        size_t start = 0;
        // The "<=" lets the text after the last ";" be read; for "a=1;" that final piece is empty
        // and is skipped.
        while (start <= text.size())
        {
            const size_t end = std::min (text.find (';', start), text.size());
            const auto item = trimText (text.substr (start, end - start));
            start = end + 1;
            if (item.empty())
                continue;
            const auto eq = item.find ('=');
            if (eq == std::string::npos)
                return false;
            // Name and value are trimmed separately, and the value may be empty.
            items.emplace_back (trimText (item.substr (0, eq)), trimText (item.substr (eq + 1)));
        }
        return true;
    }

    std::string noteText (int32_t note)
    {
        // Notes outside 0..127 are written as "-", which the reader takes as "no keyswitch".
        return note >= 0 && note <= 127 ? noteName (note).toStdString() : std::string ("-");
    }

    // The comparison is case-insensitive in ASCII; null names are skipped and the first match
    // wins.
    int32_t findName (const std::string& wanted, int32_t count, const char* (*nameOf) (int32_t) noexcept)
    {
        const auto lowered = toLowerAscii (wanted);
        for (int32_t i = 0; i < count; ++i)
            if (nameOf (i) != nullptr && toLowerAscii (nameOf (i)) == lowered)
                return i;
        return -1;
    }
}

std::string writeKeyswitchMap (const std::vector<std::vector<TechniqueKey>>& techniques, const PercussionMap& percussionMap,
                               int32_t lead, int32_t length, const std::vector<PartRange>& ranges)
{
    std::string text = headerComments;
    // The values are clamped on writing, so a written file always passes the reader's range check.
    text += "antelacion = " + std::to_string (std::clamp (lead, minKeyswitchTicks, maxKeyswitchTicks)) + "\n";
    text += "duracion = " + std::to_string (std::clamp (length, minKeyswitchTicks, maxKeyswitchTicks)) + "\n\n";

    // Drum parts are skipped because their notes go in [percusion]; parts from numParts on are
    // written like orchestral ones.
    const auto isOrchestral = [] (size_t p) { return p < (size_t) numOrchestralParts || p >= (size_t) numParts; };
    text += "[keyswitches]\n";
    for (size_t p = 0; p < techniques.size(); ++p)
    {
        if (! isOrchestral (p))
            continue;
        // A part with no techniques writes "p name:" with nothing after it, which the reader
        // accepts as an empty list.
        text += std::to_string (p) + " " + partName ((int32_t) p).toStdString() + ":";
        for (size_t t = 0; t < techniques[p].size(); ++t)
            text += (t == 0 ? " " : "; ") + techniques[p][t].name.toStdString() + "=" + noteText (techniques[p][t].note);
        text += "\n";
    }

    text += "\n[percusion]\n";
    for (int32_t d = 0; d < numDrums; ++d)
    {
        text += std::string (percussionDrumName (d)) + ":";
        for (int32_t s = 0; s < numStrokes; ++s)
            text += std::string (s == 0 ? " " : "; ") + percussionStrokeName (s) + "="
                  + noteName (percussionMap[(size_t) (d * numStrokes + s)]).toStdString();
        text += "\n";
    }

    text += "\n[rangos]\n";
    for (size_t p = 0; p < techniques.size(); ++p)
    {
        if (! isOrchestral (p))
            continue;
        // A part without a range entry writes a default PartRange.
        const auto range = p < ranges.size() ? ranges[p] : PartRange {};
        text += std::to_string (p) + " " + partName ((int32_t) p).toStdString() + ": desde=" + noteText (range.low)
              + "; hasta=" + noteText (range.high) + "\n";
    }
    return text;
}

namespace
{
    /** 0 not UTF-16, 1 little-endian, 2 big-endian. Without a mark, a text
        file with NUL bytes in most odd (or even) places is UTF-16: a key map
        is mostly ASCII, and UTF-8 text holds no NUL at all. */
    int utf16Form (const unsigned char* b, size_t size, size_t& skip)
    {
        skip = 0;
        // A byte-order mark decides the form outright and is skipped.
        if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) { skip = 2; return 1; }
        if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) { skip = 2; return 2; }
        // Without a mark, an empty or odd-sized file cannot be UTF-16.
        if (size < 2 || size % 2 != 0)
            return 0;
        size_t zeroEven = 0, zeroOdd = 0;
        for (size_t i = 0; i < size; ++i)
            if (b[i] == 0)
                ++(i % 2 == 0 ? zeroEven : zeroOdd);
        const size_t units = size / 2;
        // "ab" as little-endian UTF-16 is 61 00 62 00: both NULs sit at odd indexes, 2 * 2 > 2
        // units, and none at even ones, so the result is 1. A single NUL in the other parity rules
        // UTF-16 out.
        if (zeroOdd * 2 > units && zeroEven == 0)
            return 1;
        if (zeroEven * 2 > units && zeroOdd == 0)
            return 2;
        return 0;
    }
}

std::string keyswitchMapTextFromBytes (const char* bytes, size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    size_t skip = 0;
    const int form = utf16Form (b, size, skip);
    // Anything not detected as UTF-16 is returned byte for byte, with no check that it is valid
    // UTF-8.
    if (form == 0)
        return std::string (bytes, size);

    std::string out;
    out.reserve (size);
    // The last argument is true for big-endian input.
    textguard::appendUtf16AsUtf8 (out, b + skip, size - skip, form == 2);
    return out;
}

KeyswitchMap readKeyswitchMap (const std::string& text, int32_t partCount)
{
    KeyswitchMap map;
    // 0 is outside any section, 1 is [keyswitches], 2 is [percusion] and 3 is [rangos].
    int section = 0;
    int lineNumber = 0;
    // Each problem is told in the interface language; detail is the file's own text.
    int lastErrorLine = 0;
    // unreadLines counts lines, not messages: a line with three bad items adds three errors but
    // one unread line.
    const auto reportLineError = [&] (const char* message, const std::string& detail = {})
    {
        map.errors.push_back (std::string (translate ("linea ")) + std::to_string (lineNumber) + ": " + translate (message) + detail);
        if (lastErrorLine != lineNumber)
            ++map.unreadLines;
        lastErrorLine = lineNumber;
    };

    size_t start = 0;
    while (start < text.size())
    {
        // CR LF, LF or a lone CR ends a line.
        const size_t end = std::min (text.find_first_of ("\r\n", start), text.size());
        std::string line = text.substr (start, end - start);
        // CR LF skips two characters, and a lone CR or LF skips one.
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++lineNumber;
        // The UTF-8 byte-order mark is dropped only on the first line.
        if (lineNumber == 1 && line.compare (0, 3, "\xEF\xBB\xBF") == 0)
            line.erase (0, 3);
        line = trimText (line);

        // "#" only starts a comment at the beginning of a trimmed line.
        if (line.empty() || line[0] == '#')
            continue;

        if (line[0] == '[')
        {
            const auto header = toLowerAscii (line);
            if (header == "[keyswitches]")
                section = 1;
            else if (header == "[percusion]" || header == "[percusi\xC3\xB3n]")
                section = 2;
            else if (header == "[rangos]")
                section = 3;
            else
            {
                reportLineError ("seccion desconocida ", line);
                // After an unknown header, the lines that follow are parsed as key lines until the
                // next known section.
                section = 0;
            }
            continue;
        }

        const auto colon = line.find (':');
        const auto equals = line.find ('=');
        // A line is a part line when ":" comes before the first "=" or there is no "=": "0 Violin:
        // Legato=C0" is one, while "antelacion = 10" stays a key line even inside a section.
        const bool partLine = section != 0 && (equals == std::string::npos || (colon != std::string::npos && colon < equals));

        if (partLine)
        {
            if (colon == std::string::npos)
            {
                reportLineError ("falta ':'");
                continue;
            }
            const auto head = trimText (line.substr (0, colon));
            std::vector<std::pair<std::string, std::string>> items;
            if (! splitPairs (line.substr (colon + 1), items))
            {
                reportLineError ("cada tecnica va como nombre=nota");
                continue;
            }

            int32_t part = -1;
            if (section == 1 || section == 3)
            {
                // Only the text before the first space is the number, so "3 Viola" gives part 3
                // and the name is ignored.
                part = parsePartNumber (head.substr (0, head.find (' ')));
                if (part < 0 || part >= partCount)
                {
                    reportLineError ("la linea tiene que empezar por el numero de la parte");
                    continue;
                }
                // Drum parts are rejected here, while numbers from numParts up to partCount are
                // accepted.
                if (part >= numOrchestralParts && part < numParts)
                {
                    reportLineError (section == 1 ? "la percusion va en [percusion]"
                                                  : "la percusion no tiene rango: su nota es el golpe");
                    continue;
                }
            }

            if (section == 1)
            {
                for (const auto& [name, value] : items)
                {
                    const int32_t t = findName (name, numKeyswitchTechniques, techniqueName);
                    if (t < 0)
                    {
                        reportLineError ("tecnica desconocida ", name);
                        continue;
                    }
                    int32_t note = -1;
                    // An empty value or "-" is stored as -1, meaning no keyswitch for that
                    // technique.
                    if (! value.empty() && value != "-")
                    {
                        note = parseNoteName (value);
                        if (note < 0)
                        {
                            reportLineError ("nota no valida ", value);
                            continue;
                        }
                    }
                    // Entries are appended in file order, and repeated part and technique pairs
                    // are all kept.
                    map.keyswitches.push_back ({ part, t, note });
                }
            }
            else if (section == 2)
            {
                // A drum line is matched by its drum name, not by a part number.
                const int32_t drum = findName (head, numDrums, percussionDrumName);
                if (drum < 0)
                {
                    reportLineError ("instrumento de percusion desconocido ", head);
                    continue;
                }
                for (const auto& [name, value] : items)
                {
                    const int32_t stroke = findName (name, numStrokes, percussionStrokeName);
                    if (stroke < 0)
                    {
                        reportLineError ("tecnica de percusion desconocida ", name);
                        continue;
                    }
                    // Here "-" or an empty value is not allowed: parseNoteName returns -1 and it
                    // is reported.
                    const int32_t note = parseNoteName (value);
                    if (note < 0)
                        reportLineError ("nota no valida ", value);
                    else
                        map.percussion.push_back ({ drum, stroke, note });
                }
            }
            else
            {
                // -1 leaves that end of the range open; a line with neither item still stores an
                // open range.
                int32_t low = -1, high = -1;
                bool ok = true;
                for (const auto& [name, value] : items)
                {
                    int32_t note = -1;
                    if (! value.empty() && value != "-")
                    {
                        note = parseNoteName (value);
                        if (note < 0)
                        {
                            reportLineError ("nota no valida ", value);
                            ok = false;
                            continue;
                        }
                    }
                    const auto lowered = toLowerAscii (name);
                    if (lowered == "desde")
                        low = note;
                    else if (lowered == "hasta")
                        high = note;
                    else
                    {
                        reportLineError ("se esperaba desde= y hasta=, no ", name);
                        ok = false;
                    }
                }
                // One bad item drops the whole range line, even if its other item was valid.
                if (low >= 0 && high >= 0 && high < low)
                    reportLineError ("el rango va al reves");
                else if (ok)
                    map.ranges.push_back ({ part, low, high });
            }
            continue;
        }

        // A key line, or any line with "=" outside a section.
        if (equals == std::string::npos)
        {
            reportLineError ("no se entiende");
            continue;
        }
        const auto name = toLowerAscii (trimText (line.substr (0, equals)));
        const auto value = trimText (line.substr (equals + 1));
        // The range is checked before the key name, so an unknown key with a bad value is reported
        // as out of range.
        const int32_t number = parsePartNumber (value);
        if (number < minKeyswitchTicks || number > maxKeyswitchTicks)
        {
            reportLineError ("valor fuera de 1..240");
            continue;
        }
        if (name == "antelacion" || name == "antelaci\xC3\xB3n")
            map.lead = number;
        else if (name == "duracion" || name == "duraci\xC3\xB3n")
            map.length = number;
        else
            reportLineError ("clave desconocida ", name);
    }
    return map;
}

int32_t parseNoteName (const std::string& input)
{
    // Spaces and tabs are dropped anywhere, so "C # 3" reads as "C#3".
    std::string s;
    for (const char c : input)
        if (c != ' ' && c != '\t')
            s += c;
    if (s.empty())
        return -1;

    if (isDigit (s[0]))
    {
        // A bare number of up to three digits is a MIDI note 0..127.
        if (s.size() > 3 || ! std::all_of (s.begin(), s.end(), isDigit))
            return -1;
        const int value = std::stoi (s);
        return value < 128 ? value : -1;
    }

    s = toLowerAscii (s);
    // Solfège names come before single letters, so "do" and "fa" are not taken as "d" and "f"
    // followed by junk.
    static const std::pair<const char*, int32_t> names[] = {
        { "sol", 7 }, { "do", 0 }, { "re", 2 }, { "mi", 4 }, { "fa", 5 }, { "la", 9 }, { "si", 11 },
        { "c", 0 }, { "d", 2 }, { "e", 4 }, { "f", 5 }, { "g", 7 }, { "a", 9 }, { "b", 11 },
    };
    size_t i = 0;
    int32_t pitchClass = -1;
    for (const auto& [name, value] : names)
        if (s.compare (0, std::char_traits<char>::length (name), name) == 0)
        {
            pitchClass = value;
            i = std::char_traits<char>::length (name);
            break;
        }
    if (pitchClass < 0)
        return -1;

    int32_t accidentals = 0;
    // Once the name is taken, a lowercase "b" is a flat: "bb3" is B flat 3, and "eb3" gives 4 - 1
    // + 36 + 24 = 63.
    for (; i < s.size() && (s[i] == '#' || s[i] == 'b'); ++i)
        accidentals += s[i] == '#' ? 1 : -1;
    // A run of more than 1000 signs is rejected outright.
    if (accidentals < -1000 || accidentals > 1000)
        return -1;

    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const auto digits = s.substr (i);
    // The octave needs one to three digits after an optional sign.
    if (digits.empty() || digits.size() > 3 || ! std::all_of (digits.begin(), digits.end(), isDigit))
        return -1;
    const int32_t octave = std::stoi (digits) * (negative ? -1 : 1);

    // The +24 makes C3 = 60 and C-2 = 0: "C-2" gives 0 + 0 - 24 + 24 = 0, and "C-3" gives -12, so
    // -1 is returned.
    const int32_t note = pitchClass + accidentals + 12 * octave + 24;
    return note >= 0 && note <= 127 ? note : -1;
}

int32_t parseNoteNameText (const juce::String& text)
{
    // Only converts the JUCE string; the parsing rules are those of parseNoteName.
    return parseNoteName (text.toStdString());
}
