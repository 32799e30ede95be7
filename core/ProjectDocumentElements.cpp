/*
 * Converts between the project's data (generated pieces, imported tracks and variation slots) and
 * the juce::ValueTree elements the project document holds. Each writer packs note and controller
 * lists with the encoders in ProjectEncodings and stores numbers as attributes. Each reader parses
 * attributes with readInteger, readReal or readFlag, clamps values into range and falls back to
 * defaults when an attribute is missing. Readers of note and controller data also accept the older
 * layout with one child element per note or event. Articulations travel as a separate digit string
 * that is applied only when its length matches the decoded notes.
 */
#include "core/ProjectDocumentElements.h"

#include "core/ExportSettingsDocument.h"
#include "core/ProjectEncodings.h"
#include "engine/Arithmetic.h"
#include "engine/TickResolution.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // Valid part indexes are 0 to numParts - 1; readers use this to drop children and solo parts
    // that point outside the part table.
    bool isPart (int32_t part) { return part >= 0 && part < numParts; }

    // Six decimal places of a score, so 0.5 scales to 500000.
    constexpr int64_t millionths = 1000000;
    constexpr int maxArticulationCode = 7;   ///< marcato

    /** Decimal integers joined by ","; empty items are skipped. */
    std::vector<int32_t> readIntegerList (const juce::String& text)
    {
        juce::StringArray items;
        items.addTokens (text, ",", {});
        std::vector<int32_t> values;
        for (const auto& item : items)
            if (item.trim().isNotEmpty())
                values.push_back (leadingInt (item));
        return values;
    }

    /** A score with six decimals, halves away from zero: 0.5 gives "0.500000". */
    juce::String sixDecimals (double value)
    {
        // Scores lie in 0..1; anything else is bounded so the scaling stays in int64.
        value = std::isfinite (value) ? juce::jlimit (-1.0e12, 1.0e12, value) : 0.0;
        // The ±1e12 bound keeps the product at most 1e18, below the int64 limit of about 9.22e18.
        const int64_t scaled = roundHalfAway64 (value * static_cast<double> (millionths));
        const int64_t magnitude = scaled < 0 ? -scaled : scaled;
        // The sign is written separately so a negative value prints as one "-" before both halves:
        // -0.25 scales to -250000 and prints as "-0.250000".
        return (scaled < 0 ? "-" : "") + juce::String (magnitude / millionths) + "."
             + juce::String (magnitude % millionths).paddedLeft ('0', 6);
    }
}

bool readFlag (const juce::ValueTree& element, const juce::Identifier& key, bool fallback)
{
    // Present values go through juce::var's bool conversion; an absent key never reaches it, so a
    // missing flag cannot become false by accident.
    return element.hasProperty (key) ? static_cast<bool> (element.getProperty (key)) : fallback;
}

int32_t readInteger (const juce::ValueTree& element, const juce::Identifier& key, int32_t fallback)
{
    // Every integer attribute is parsed from its text form with leadingInt, so a value stored as a
    // number or as a string reads the same way.
    return element.hasProperty (key) ? leadingInt (element.getProperty (key).toString()) : fallback;
}

double readReal (const juce::ValueTree& element, const juce::Identifier& key, double fallback)
{
    return element.hasProperty (key) ? leadingDouble (element.getProperty (key).toString()) : fallback;
}

std::vector<ScoreNote> readElementNotes (const juce::ValueTree& element, int32_t part)
{
    std::vector<ScoreNote> notes;
    // The packed "notes" attribute takes precedence; children are read only when it is absent.
    if (element.hasProperty ("notes"))
    {
        // If the text fails to decode, decodeNoteList leaves notes empty, and the articulation
        // step then has no notes to change.
        decodeNoteList (element.getProperty ("notes").toString(), notes, part);
        readArticulations (element, notes);
        return notes;
    }
    // In the older layout each child is one note, and missing attributes take the defaults written
    // below.
    for (const auto& child : element)
    {
        ScoreNote n;
        n.pitch = readInteger (child, "p", 60);
        n.start = readInteger (child, "s", 0);
        n.length = readInteger (child, "d", 0);
        n.velocity = readInteger (child, "v", 100);
        n.part = part;
        notes.push_back (n);
    }
    return notes;
}

void readElementControllerEvents (const juce::ValueTree& element, std::vector<ControllerEvent>& lane, int32_t part)
{
    if (element.hasProperty ("data"))
    {
        decodeControllerList (element.getProperty ("data").toString(), lane, part);
        return;
    }
    for (const auto& child : element)
        lane.push_back ({ readInteger (child, "t", 0), readInteger (child, "c", 0), readInteger (child, "v", 0), part });
}

juce::String writeArticulations (const std::vector<ScoreNote>& notes)
{
    // When every code is 0 the result is empty, and callers then write no attribute, so documents
    // without articulations stay as they were.
    if (std::all_of (notes.begin(), notes.end(), [] (const ScoreNote& n) { return n.articulation == 0; }))
        return {};
    // During a size-only pass the digit string is replaced by a run of '0' sized from the note
    // count, since the string has one digit per note.
    if (auto standIn = SizeOnlyEncoding::standIn (notes.size()))
        return *standIn;
    std::string digits;
    digits.reserve (notes.size());
    for (const auto& n : notes)
        digits += static_cast<char> ('0' + std::min<int> (n.articulation, maxArticulationCode));
    return juce::String (digits);
}

void readArticulations (const juce::ValueTree& element, std::vector<ScoreNote>& notes)
{
    const auto text = element.getProperty ("articulaciones").toString();
    // A count mismatch rejects the whole string rather than applying a prefix, so codes never
    // shift onto the wrong notes.
    if (text.length() != static_cast<int> (notes.size()))
        return;
    if (! text.containsOnly ("01234567"))
        return;
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].articulation = static_cast<uint8_t> (text[static_cast<int> (i)] - '0');
}

juce::ValueTree pieceElement (const GenerationPiece& piece)
{
    juce::ValueTree element ("Obra");
    element.setProperty ("nombre", juce::String::fromUTF8 (piece.form.name.c_str()), nullptr);
    element.setProperty ("forma", formToText (piece.form), nullptr);
    element.setProperty ("tempo", piece.tempo, nullptr);
    element.setProperty ("key", piece.keyUsed, nullptr);
    element.setProperty ("ppq", piece.metre.ppq, nullptr);
    element.setProperty ("timeNum", piece.metre.numerator, nullptr);
    element.setProperty ("timeDen", piece.metre.denominator, nullptr);
    element.setProperty ("scale", piece.mode, nullptr);
    element.setProperty ("escalas", writePieceScales (piece.pieceScales), nullptr);
    element.setProperty ("incorporadas", writePieceScales (piece.reincorporatedParts), nullptr);
    // The homecoming tick is written only when it is set, which means zero or above; the reader's
    // default of -1 then means none.
    if (piece.timeline.homecoming >= 0)
        element.setProperty ("regreso", piece.timeline.homecoming, nullptr);
    return element;
}

bool readPieceElement (const juce::ValueTree& element, GenerationPiece& piece)
{
    if (! element.hasType ("Obra"))
        return false;
    // formFromText accepts any solo part value, so the loop below resets each one outside the part
    // table to -1.
    Form form = formFromText (element.getProperty ("forma").toString(), maxPieceSectionBars);
    form.name = element.getProperty ("nombre").toString().toStdString();
    for (auto& section : form.sections)
        if (! isPart (section.soloPart))
            section.soloPart = -1;

    // The new piece is built in a copy, so fields this element does not hold, such as the sounds,
    // carry over unchanged from the caller's piece.
    GenerationPiece read = piece;
    read.form = std::move (form);
    // Values are clamped rather than rejected, so an out-of-range tempo of 300 reads as 240.
    read.tempo = juce::jlimit (40, 240, readInteger (element, "tempo", 112));
    read.keyUsed = juce::jlimit (0, 11, readInteger (element, "key", 0));
    read.metre.ppq = readablePpq (readInteger (element, "ppq", defaultPpq));
    read.metre.numerator = juce::jlimit (1, 32, readInteger (element, "timeNum", 4));
    read.metre.denominator = pieceDenominator (readInteger (element, "timeDen", 4));
    read.mode = juce::jlimit (0, 12, readInteger (element, "scale", 0));
    read.pieceScales = readPieceScales (element.getProperty ("escalas").toString());
    read.reincorporatedParts.clear();
    // Part numbers outside 0 to numParts - 1 are dropped, and reincorporatedCount below counts
    // only the parts that were kept.
    for (const auto part : readIntegerList (element.getProperty ("incorporadas").toString()))
        if (part >= 0 && part < numParts)
            read.reincorporatedParts.push_back (part);
    read.reincorporatedCount = static_cast<int32_t> (read.reincorporatedParts.size());
    // The driver's own tempo map of these values: the same function, the same inputs.
    read.timeline = buildTimeline (read.form, read.tempo, read.metre.numerator, read.metre.denominator,
                                   read.metre.ppq, read.keyUsed, read.mode == 1 || read.mode == 2);
    // Where a chapter's lifted last scene comes home: a tick inside the last section, else none.
    const int32_t homecoming = readInteger (element, "regreso", -1);
    // Example: if the last section starts at 3840 and the timeline ends at 4800, then 4000 is
    // accepted and 4800 is not. A rejected value leaves whatever buildTimeline set.
    if (! read.timeline.sections.empty() && homecoming >= read.timeline.sections.back().start
        && homecoming < read.timeline.endTick())
        read.timeline.homecoming = homecoming;
    piece = std::move (read);
    return true;
}

juce::String writePieceScales (const std::vector<int32_t>& scales)
{
    juce::StringArray items;
    for (const auto scale : scales)
        items.add (juce::String (scale));
    return items.joinIntoString (",");
}

std::vector<int32_t> readPieceScales (const juce::String& text)
{
    juce::StringArray items;
    items.addTokens (text, ",", {});
    std::vector<int32_t> scales;
    for (const auto& item : items)
        if (item.trim().isNotEmpty())
            scales.push_back (juce::jlimit (0, 12, leadingInt (item)));
    return scales;
}

juce::ValueTree importedPartElement (const ImportedTrack& track)
{
    juce::ValueTree element ("ImportedPart");
    element.setProperty ("name", track.name, nullptr);
    element.setProperty ("drum", track.drum, nullptr);
    // An empty track writes no "notes" attribute. On reading, that empty element makes
    // readImportedPart return false.
    if (! track.notes.empty())
        element.setProperty ("notes", encodeNoteList (track.notes), nullptr);
    return element;
}

bool readImportedPart (const juce::ValueTree& element, ImportedTrack& track)
{
    ImportedTrack read;
    read.name = element.getProperty ("name").toString();
    read.drum = readFlag (element, "drum", false);
    read.enabled = true;
    // Imported notes are always decoded onto part 0; the destination parts of imported tracks are
    // kept separately in the piece's "incorporadas".
    read.notes = readElementNotes (element, 0);
    if (read.notes.empty())
        return false;
    // The orchestration relies on start order; a hand-made file may not keep it.
    std::stable_sort (read.notes.begin(), read.notes.end(), [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    track = std::move (read);
    return true;
}

void VariationSlots::clear()
{
    parts.clear();
    lanes.clear();
    scores.clear();
    reports.clear();
}

juce::ValueTree variationElement (const VariationSlots& slots, size_t slot)
{
    juce::ValueTree element ("Variacion");
    element.setProperty ("index", static_cast<int> (slot), nullptr);
    // Each list is checked against slot on its own, so a slot beyond the end of one list simply
    // omits that attribute or child.
    if (slot < slots.reports.size())
        element.setProperty ("report", slots.reports[slot], nullptr);
    if (slot < slots.scores.size())
    {
        juce::StringArray values;
        for (const double value : slots.scores[slot].values())
            values.add (sixDecimals (value));
        element.setProperty ("score", values.joinIntoString (","), nullptr);
    }

    if (slot < slots.parts.size())
        for (int32_t p = 0; p < numParts; ++p)
            if (const auto& notes = slots.parts[slot][static_cast<size_t> (p)]; ! notes.empty())
            {
                juce::ValueTree part ("VParte");
                part.setProperty ("index", p, nullptr);
                part.setProperty ("notes", encodeNoteList (notes), nullptr);
                if (const auto codes = writeArticulations (notes); codes.isNotEmpty())
                    part.setProperty ("articulaciones", codes, nullptr);
                element.appendChild (part, nullptr);
            }

    if (slot < slots.lanes.size())
        for (int32_t p = 0; p < numParts; ++p)
            if (const auto& lane = slots.lanes[slot][static_cast<size_t> (p)]; ! lane.empty())
            {
                juce::ValueTree ccs ("VCC");
                ccs.setProperty ("index", p, nullptr);
                ccs.setProperty ("data", encodeControllerList (lane), nullptr);
                element.appendChild (ccs, nullptr);
            }
    return element;
}

void readVariationElement (const juce::ValueTree& element, VariationSlots& slots)
{
    // A missing or unparsable index falls to -1 or 0. The range check rejects -1, so the element
    // is ignored.
    const int32_t index = readInteger (element, "index", -1);
    if (index < 0 || index >= maxVariationSlots)
        return;

    const auto slot = static_cast<size_t> (index);
    // Growth follows the parts list's size, and every parallel list is resized with it so each
    // slot index stays valid for all four.
    if (slot >= slots.count())
    {
        slots.parts.resize (slot + 1);
        slots.lanes.resize (slot + 1);
        slots.scores.resize (slot + 1);
        slots.reports.resize (slot + 1);
    }
    // The report is always overwritten; an element without one leaves an empty string.
    slots.reports[slot] = element.getProperty ("report").toString();

    juce::StringArray items;
    items.addTokens (element.getProperty ("score").toString(), ",", {});
    // Any other item count leaves the slot's previous scores in place.
    if (items.size() == OrchestrationScores::numValues)
    {
        std::array<double, OrchestrationScores::numValues> values {};
        for (int i = 0; i < items.size(); ++i)
            values[static_cast<size_t> (i)] = leadingDouble (items[i]);
        slots.scores[slot] = OrchestrationScores::fromValues (values);
    }

    for (const auto& child : element)
    {
        const int32_t p = readInteger (child, "index", -1);
        if (! isPart (p))
            continue;
        if (child.hasType ("VParte"))
        {
            auto& notes = slots.parts[slot][static_cast<size_t> (p)];
            // On a decode failure the existing notes stay and no articulations are applied.
            if (decodeNoteList (child.getProperty ("notes").toString(), notes, p))
                readArticulations (child, notes);
        }
        else if (child.hasType ("VCC"))
        {
            // A repeated element replaces the lane; one without events is skipped.
            std::vector<ControllerEvent> lane;
            decodeControllerList (child.getProperty ("data").toString(), lane, p);
            // An empty or undecodable lane leaves the slot's previous lane as it was.
            if (! lane.empty())
                slots.lanes[slot][static_cast<size_t> (p)] = std::move (lane);
        }
    }
}
