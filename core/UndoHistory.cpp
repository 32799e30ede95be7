/*
 * Keeps the undo steps as whole snapshots, but while a step is stored its generation's and
 * variations' note lists and controller lanes are held in a compact byte form. record packs those
 * lists with packUndoLists, adds the step, then drops the oldest steps by count and by estimated
 * bytes. packUndoLists writes the lists through ByteWriter as delta, zigzag and variable-length
 * integers, and deflates the result when it is over 1 MiB. takeNewest pops a step and rebuilds its
 * lists with unpackUndoLists, whose ByteReader reads in the writing order: for each part the notes
 * and then the lane, for the generation first and then each variation. steps and packedLists are
 * parallel vectors that must always grow and shrink together.
 */
#include "core/UndoHistory.h"

#include <algorithm>
#include <climits>

namespace
{
    // Deflate's fastest level: a 1,536-bar generation packs in a few tens of
    // milliseconds and still to about a twentieth of its size.
    constexpr int packingLevel = 1;
    // Lists that pack to at most 1 MiB of integers stay undeflated: sixteen
    // such steps stay under 17 MiB, and deflating costs milliseconds.
    constexpr size_t deflatedFrom = 1024 * 1024;

    /** Variable-length integers, 7 bits a byte, low group first. */
    struct ByteWriter
    {
        std::vector<uint8_t> bytes;

        // Writes seven bits per byte, setting the high bit while more bytes follow: 300 becomes
        // 0xAC and then 0x02.
        void unsignedValue (uint64_t v)
        {
            while (v >= 0x80)
            {
                bytes.push_back (static_cast<uint8_t> (v | 0x80));
                v >>= 7;
            }
            bytes.push_back (static_cast<uint8_t> (v));
        }

        /** Zigzag: small magnitudes of either sign take one byte. */
        void signedValue (int64_t v)
        {
            // Zigzag maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4. The shift doubles the value, and the
            // arithmetic shift by 63 gives all ones for a negative value and zero otherwise, so -1
            // gives 0xFF…FE ^ 0xFF…FF = 1.
            unsignedValue ((static_cast<uint64_t> (v) << 1) ^ static_cast<uint64_t> (v >> 63));
        }

        void notes (const std::vector<ScoreNote>& list, int64_t part)
        {
            // Stores the length plus one, which leaves 0 free as the reference to the generation's
            // list; an empty list is written as 1.
            unsignedValue (list.size() + 1);
            int64_t start = 0, pitch = 0;
            for (const auto& n : list)
            {
                // Start and pitch are differences from the previous note, starting from 0. Part is
                // stored relative to the index of the list it sits in, so a note in its own part
                // writes 0.
                signedValue (n.start - start);
                signedValue (n.length);
                signedValue (n.pitch - pitch);
                signedValue (n.velocity);
                signedValue (n.part - part);
                // Articulation is one raw byte, not a variable-length integer; the reader takes
                // exactly one byte for it at the same place.
                bytes.push_back (n.articulation);
                start = n.start;
                pitch = n.pitch;
            }
        }

        void events (const std::vector<ControllerEvent>& list, int64_t part)
        {
            unsignedValue (list.size() + 1);
            int64_t tick = 0, value = 0;
            for (const auto& e : list)
            {
                // Tick and value are differences from the previous event, and type is stored as it
                // is, so the reader must add the deltas back in the same order.
                signedValue (e.tick - tick);
                signedValue (e.type);
                signedValue (e.value - value);
                signedValue (e.part - part);
                tick = e.tick;
                value = e.value;
            }
        }
    };

    struct ByteReader
    {
        const uint8_t* at;
        const uint8_t* end;
        bool ok = true;

        uint64_t unsignedValue()
        {
            uint64_t v = 0;
            // Reads at most ten bytes (shifts 0 to 63). If the input runs out, or a tenth byte
            // still has its continuation bit, the reader is marked failed and the result is 0.
            for (int shift = 0; shift < 64; shift += 7)
            {
                if (at == end)
                    break;
                const uint8_t b = *at++;
                v |= static_cast<uint64_t> (b & 0x7f) << shift;
                if ((b & 0x80) == 0)
                    return v;
            }
            ok = false;
            return 0;
        }

        int64_t signedValue()
        {
            const uint64_t v = unsignedValue();
            // Undoes the zigzag: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
            return static_cast<int64_t> (v >> 1) ^ -static_cast<int64_t> (v & 1);
        }

        int32_t int32Value (int64_t v)
        {
            // A rebuilt value outside the 32-bit range marks the whole read failed; the cast value
            // is still returned.
            if (v < INT32_MIN || v > INT32_MAX)
                ok = false;
            return static_cast<int32_t> (v);
        }

        /** A list's length + 1 (0: the same list as the generation's). */
        bool count (size_t& n, bool& same)
        {
            // stored - 1 is only taken when stored is nonzero, so a reference never wraps to a
            // huge count.
            const uint64_t stored = unsignedValue();
            same = stored == 0;
            n = same ? 0 : static_cast<size_t> (stored - 1);
            // Every element takes at least one byte per field.
            ok = ok && n <= static_cast<size_t> (end - at);
            return ok;
        }

        /** True when the stored list is a reference to the generation's. */
        bool notes (std::vector<ScoreNote>& list, int64_t part)
        {
            size_t n = 0;
            bool same = false;
            // A failed count also returns false, with ok cleared, so callers must check ok and not
            // only the return value.
            if (! count (n, same) || same)
                return same;
            list.resize (n);
            int64_t start = 0, pitch = 0;
            for (auto& note : list)
            {
                note.start = int32Value (start + signedValue());
                note.length = int32Value (signedValue());
                note.pitch = int32Value (pitch + signedValue());
                note.velocity = int32Value (signedValue());
                note.part = int32Value (part + signedValue());
                // The articulation byte is read directly, so running out of input here has to be
                // caught by hand, as unsignedValue does for the other fields.
                if (at == end)
                    ok = false;
                else
                    note.articulation = *at++;
                start = note.start;
                pitch = note.pitch;
                // Stops at the first failure, so no more bytes are used from a stream already
                // known to be bad.
                if (! ok)
                    break;
            }
            return false;
        }

        bool events (std::vector<ControllerEvent>& list, int64_t part)
        {
            size_t n = 0;
            bool same = false;
            if (! count (n, same) || same)
                return same;
            list.resize (n);
            int64_t tick = 0, value = 0;
            for (auto& e : list)
            {
                e.tick = int32Value (tick + signedValue());
                e.type = int32Value (signedValue());
                e.value = int32Value (value + signedValue());
                e.part = int32Value (part + signedValue());
                tick = e.tick;
                value = e.value;
                if (! ok)
                    break;
            }
            return false;
        }
    };

    bool hasLists (const UndoSnapshot& s) noexcept
    {
        // Each part index is also used for controllerLanes, so a record needs at least as many
        // lanes as parts.
        const auto any = [] (const GenerationRecord& g)
        {
            for (size_t p = 0; p < g.parts.size(); ++p)
                if (! g.parts[p].empty() || ! g.controllerLanes[p].empty())
                    return true;
            return false;
        };
        // When every list is empty, packUndoLists returns an empty block, and unpackUndoLists
        // treats that as nothing to restore.
        return any (s.generation) || std::any_of (s.variations.begin(), s.variations.end(), any);
    }
}

PackedUndoLists packUndoLists (UndoSnapshot& s)
{
    PackedUndoLists packed;
    if (! hasLists (s))
        return packed;

    ByteWriter writer;
    const auto& current = s.generation;
    // For each part, writes the note list and then the lane. A variation list equal to the
    // generation's list for the same part is written as a single 0.
    const auto write = [&] (const GenerationRecord& g, bool isVariation)
    {
        for (size_t p = 0; p < g.parts.size(); ++p)
        {
            // current is indexed by the variation's part number, so each variation needs no more
            // parts than the generation.
            if (isVariation && g.parts[p] == current.parts[p])
                writer.unsignedValue (0);
            else
                writer.notes (g.parts[p], static_cast<int64_t> (p));
            if (isVariation && g.controllerLanes[p] == current.controllerLanes[p])
                writer.unsignedValue (0);
            else
                writer.events (g.controllerLanes[p], static_cast<int64_t> (p));
        }
    };
    // The generation is written first because the reader must have restored it before it copies a
    // variation's reference from it.
    write (current, false);
    for (const auto& v : s.variations)
        write (v, true);

    // The first byte says how the rest is stored: small lists as they are
    // (deflating them would cost more time than the memory is worth).
    juce::MemoryOutputStream out;
    // Only strictly more than 1 MiB is deflated; a stream of exactly 1,048,576 bytes is stored
    // raw.
    const bool deflate = writer.bytes.size() > deflatedFrom;
    out.writeByte (deflate ? 1 : 0);
    if (deflate)
    {
        // The inner scope ends the compressor before out is read below.
        juce::GZIPCompressorOutputStream deflated (out, packingLevel);
        deflated.write (writer.bytes.data(), writer.bytes.size());
        deflated.flush();
    }
    else
    {
        out.write (writer.bytes.data(), writer.bytes.size());
    }
    out.flush();
    // Exactly the bytes written: the stream's block grows ahead of them, and
    // the history counts what a step holds.
    packed.bytes = juce::MemoryBlock (out.getData(), out.getDataSize());

    // Only now that the packing is complete are the lists given up.
    const auto empty = [] (GenerationRecord& g)
    {
        // Swapping with a new vector frees the capacity, which clear would keep. The number of
        // lists stays, so unpacking can index the same parts.
        for (auto& list : g.parts)
            std::vector<ScoreNote>().swap (list);
        for (auto& lane : g.controllerLanes)
            std::vector<ControllerEvent>().swap (lane);
    };
    empty (s.generation);
    for (auto& v : s.variations)
        empty (v);
    return packed;
}

bool unpackUndoLists (const PackedUndoLists& packed, UndoSnapshot& s)
{
    // An empty block means packUndoLists found no lists, and the snapshot's lists are already
    // empty.
    if (packed.bytes.isEmpty())
        return true;

    juce::MemoryBlock raw;
    {
        // The flag byte written by packUndoLists: 1 means deflated, 0 means raw.
        const bool deflated = static_cast<const uint8_t*> (packed.bytes.getData())[0] == 1;
        // The false argument makes the stream read the packed block in place instead of copying
        // it.
        juce::MemoryInputStream in (packed.bytes.begin() + 1, packed.bytes.getSize() - 1, false);
        if (deflated)
        {
            juce::GZIPDecompressorInputStream inflated (in);
            inflated.readIntoMemoryBlock (raw);
        }
        else
        {
            in.readIntoMemoryBlock (raw);
        }
    }
    ByteReader reader { static_cast<const uint8_t*> (raw.getData()), static_cast<const uint8_t*> (raw.getData()) + raw.getSize() };
    const auto read = [&] (GenerationRecord& g, bool isVariation)
    {
        // The number of parts comes from the snapshot, so the snapshot must still have the part
        // count it was packed with. The loop ends at the first failed read.
        for (size_t p = 0; p < g.parts.size() && reader.ok; ++p)
        {
            // A true result is a reference. It is only valid in a variation, where the
            // generation's list, already restored, is copied in; in the generation it fails the
            // read.
            if (reader.notes (g.parts[p], static_cast<int64_t> (p)))
            {
                if (! isVariation)
                    reader.ok = false;
                else
                    g.parts[p] = s.generation.parts[p];
            }
            if (reader.events (g.controllerLanes[p], static_cast<int64_t> (p)))
            {
                if (! isVariation)
                    reader.ok = false;
                else
                    g.controllerLanes[p] = s.generation.controllerLanes[p];
            }
        }
    };
    read (s.generation, false);
    for (auto& v : s.variations)
        read (v, true);
    // Needs both a clean read and no bytes left over, so trailing data also fails.
    return reader.ok && reader.at == reader.end;
}

uint64_t estimateUndoSize (const UndoSnapshot& snapshot) noexcept
{
    // Counts only the lists still present. In record, packing has already emptied the generation
    // and variation lists, so a melody of 200 notes and imports of 300 give 1400 + 24 × 500 =
    // 13,400.
    uint64_t notes = snapshot.melody.notes.size();
    uint64_t events = 0;
    const auto addGeneration = [&] (const GenerationRecord& g)
    {
        for (const auto& part : g.parts)
            notes += part.size();
        for (const auto& lane : g.controllerLanes)
            events += lane.size();
    };
    addGeneration (snapshot.generation);
    for (const auto& variation : snapshot.variations)
        addGeneration (variation);
    for (const auto& track : snapshot.importedMaterial)
        notes += track.notes.size();

    return undoFixedBytes + undoBytesPerNote * notes + undoBytesPerControllerEvent * events;
}

// With lastTime 4,294,967,040 and now 100, the unsigned difference is 356, so the push still
// merges.
bool UndoHistory::continuesLastStep (const juce::String& label, uint32_t now) const noexcept
{
    // Without lastStepIsNewest, a change made right after an undo would merge
    // into a step that is no longer there and could never be undone.
    return lastStepIsNewest && label == lastLabel && static_cast<uint32_t> (now - lastTime) < undoMergeWindowMs;
}

void UndoHistory::clear()
{
    steps.clear();
    packedLists.clear();
    totalBytes = 0;
    lastLabel = {};
    lastTime = 0;
    // With lastStepIsNewest false, the next push can't merge even if it has the same label.
    lastStepIsNewest = false;
}

void UndoHistory::record (UndoSnapshot snapshot, uint32_t now)
{
    lastLabel = snapshot.label;
    lastTime = now;
    lastStepIsNewest = true;

    auto packed = packUndoLists (snapshot);
    // For example, 13,400 estimated bytes plus 650,000 packed bytes gives a step of 663,400 bytes.
    snapshot.sizeEstimate = estimateUndoSize (snapshot) + packed.bytes.getSize(); // the lists now count as packed
    totalBytes += snapshot.sizeEstimate;
    steps.push_back (std::move (snapshot));
    packedLists.push_back (std::move (packed));

    size_t drop = 0;
    uint64_t bytesLeft = totalBytes;
    // Counts the oldest steps to drop in one pass, then erases them from both vectors, so the
    // pairs stay aligned. The size condition needs two steps left, so a lone step over 24 MiB
    // stays. With 17 steps, one is dropped.
    while (steps.size() - drop > maxUndoSteps || (bytesLeft > maxUndoBytes && steps.size() - drop >= 2))
        bytesLeft -= steps[drop++].sizeEstimate;
    steps.erase (steps.begin(), steps.begin() + static_cast<std::ptrdiff_t> (drop));
    packedLists.erase (packedLists.begin(), packedLists.begin() + static_cast<std::ptrdiff_t> (drop));
    totalBytes = bytesLeft;
}

bool UndoHistory::takeNewest (UndoSnapshot& destination)
{
    if (steps.empty())
        return false;
    // The step and its packed lists are taken from the back of both vectors together, so they stay
    // aligned.
    destination = std::move (steps.back());
    steps.pop_back();
    const auto packed = std::move (packedLists.back());
    packedLists.pop_back();
    // Packed by this program in this run: it reads back whole.
    [[maybe_unused]] const bool whole = unpackUndoLists (packed, destination);
    jassert (whole);
    // Unpacking doesn't change sizeEstimate, so the total loses exactly what record added for this
    // step.
    totalBytes -= destination.sizeEstimate;
    // After an undo, a later push with the same label starts a new step.
    lastStepIsNewest = false;
    return true;
}

juce::String UndoHistory::newestLabel() const
{
    return steps.empty() ? juce::String() : steps.back().label;
}
