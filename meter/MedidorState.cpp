// The meter's saved state: the "Medidor" value tree in the host's project.

#include "meter/MedidorProcessor.h"
#include "meter/MedidorStateFormat.h"

#include "meterlink/PartCodes.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    /** The property as a number when it is one and finite; otherwise none. */
    std::optional<double> finiteProperty (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        if (! tree.hasProperty (key))
            return std::nullopt;
        const auto& value = tree.getProperty (key);
        if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString()))
            return std::nullopt;
        const double number = static_cast<double> (value);
        if (! std::isfinite (number))
            return std::nullopt;
        return number;
    }

    /** Stores the property clamped to lowest..highest, or the default when
        the tree lacks it; a value that is not a finite number keeps the
        current one (a NaN passes every clamp). */
    void load (std::atomic<float>& field, const juce::ValueTree& tree, const char* key, double fallback,
               double lowest, double highest)
    {
        if (! tree.hasProperty (key))
            field.store (static_cast<float> (fallback));
        else if (const auto v = finiteProperty (tree, key))
            field.store (static_cast<float> (std::clamp (*v, lowest, highest)));
    }

    void load (std::atomic<int32_t>& field, const juce::ValueTree& tree, const char* key)
    {
        if (! tree.hasProperty (key))
            field.store (-1);
        else if (const auto v = finiteProperty (tree, key))
            field.store (static_cast<int32_t> (std::clamp (*v, -1.0, static_cast<double> (partCodeCount - 1))));
    }

    constexpr double unbounded = 1.0e30;
}

namespace
{
    /** The text of count UTF-8 bytes (no NUL among them) when writing it
        gives the same bytes back. The library's decoder takes overlong forms
        (C0 80 is a NUL), five- and six-byte forms and stray continuation
        bytes and writes something else: a name read from them would be
        saved as another name, or cut at a NUL. */
    bool writtenBackAlike (const uint8_t* bytes, size_t count, juce::String& out)
    {
        const auto* chars = reinterpret_cast<const char*> (bytes);
        if (count > static_cast<size_t> (std::numeric_limits<int>::max())
            || ! juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (count)))
            return false;
        out = juce::String::fromUTF8 (chars, static_cast<int> (count));
        return out.getNumBytesAsUTF8() == count && std::memcmp (out.toRawUTF8(), chars, count) == 0;
    }

    /** A cursor over the saved bytes that never reads past their end. */
    struct BoundedBytes
    {
        const uint8_t* data;
        size_t size;
        size_t at = 0;

        size_t left() const noexcept { return size - at; }

        bool byte (uint8_t& out) noexcept
        {
            if (at >= size)
                return false;
            out = data[at++];
            return true;
        }

        /** The library's compressed integer: a length byte (high bit = sign)
            and up to four little-endian bytes. */
        bool compressedInt (int64_t& out) noexcept
        {
            uint8_t head = 0;
            if (! byte (head))
                return false;
            const int count = head & 0x7f;
            if (count > 4 || left() < static_cast<size_t> (count))
                return false;
            uint32_t value = 0;
            for (int i = 0; i < count; ++i)
                value |= static_cast<uint32_t> (data[at++]) << (8 * i);
            const auto signedValue = static_cast<int64_t> (static_cast<int32_t> (value));
            out = (head & 0x80) != 0 ? -signedValue : signedValue;
            return true;
        }

        /** A NUL-terminated UTF-8 text; false when no NUL comes before the end
            or the bytes are not exactly what writing the text gives back. */
        bool text (juce::String& out) noexcept
        {
            const auto* start = data + at;
            const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, left()));
            if (end == nullptr || ! writtenBackAlike (start, static_cast<size_t> (end - start), out))
                return false;
            at += static_cast<size_t> (end - start) + 1;
            return true;
        }

        template <typename T>
        bool littleEndian (T& out, size_t available) noexcept
        {
            if (available < sizeof (T))
                return false;
            std::memcpy (&out, data + at, sizeof (T));
            out = juce::ByteOrder::swapIfBigEndian (out);
            return true;
        }
    };

    // The markers of the library's binary value form.
    constexpr uint8_t markerInt = 1, markerBoolTrue = 2, markerBoolFalse = 3, markerDouble = 4,
                      markerString = 5, markerArray = 7, markerInt64 = 6;

    /** Deeper nesting than this is refused: the meter writes none at all. */
    constexpr int maxDepth = 16;

    bool readValue (BoundedBytes& in, juce::var& out, int depth);

    /** The elements of an array within its declared payload: each element
        takes at least one byte, so a count beyond the payload is refused. */
    bool checkArray (BoundedBytes& in, size_t end, int depth)
    {
        BoundedBytes inner { in.data, end, in.at };
        int64_t elements = 0;
        if (! inner.compressedInt (elements) || elements < 0 || static_cast<uint64_t> (elements) > inner.left())
            return false;
        for (int64_t i = 0; i < elements; ++i)
        {
            juce::var ignored;
            if (! readValue (inner, ignored, depth + 1))
                return false;
        }
        return true;
    }

    /** One value: its size, then that many bytes (a marker and its payload).
        The cursor always moves past the declared size. Arrays are checked
        but not kept; a value of a kind the meter does not keep comes back
        void. */
    bool readValue (BoundedBytes& in, juce::var& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        int64_t declared = 0;
        if (! in.compressedInt (declared) || declared < 0 || static_cast<uint64_t> (declared) > in.left())
            return false;
        out = juce::var();
        if (declared == 0)
            return true;
        const size_t start = in.at;
        const size_t payload = static_cast<size_t> (declared) - 1;
        const uint8_t marker = in.data[start];
        in.at = start + 1;
        switch (marker)
        {
            // A number of another size than its kind's is damage, not a number.
            case markerInt:       { int32_t v = 0; if (payload != sizeof (v) || ! in.littleEndian (v, payload)) return false; out = v; break; }
            case markerInt64:     { juce::int64 v = 0; if (payload != sizeof (v) || ! in.littleEndian (v, payload)) return false; out = v; break; }
            case markerDouble:    { double v = 0; if (payload != sizeof (v) || ! in.littleEndian (v, payload)) return false; out = v; break; }
            case markerBoolTrue:  out = true; break;
            case markerBoolFalse: out = false; break;
            case markerString:
            {
                // Kept only as the library writes a text, its UTF-8 bytes and
                // one NUL; anything else would be saved as another text (or a
                // longer one), so it is passed over like a kind the meter does
                // not keep.
                juce::String text;
                if (payload > 0 && in.data[in.at + payload - 1] == 0
                    && std::memchr (in.data + in.at, 0, payload - 1) == nullptr
                    && writtenBackAlike (in.data + in.at, payload - 1, text))
                    out = text;
                break;
            }
            case markerArray:
                if (! checkArray (in, start + static_cast<size_t> (declared), depth))
                    return false;
                break;
            default: break;
        }
        in.at = start + static_cast<size_t> (declared);
        return true;
    }

    /** One tree: its type, its properties (kept only at the top), its
        children (checked, not kept). Each property takes at least three
        bytes (a one-letter name, its NUL and an empty value) and each child
        at least three (a one-letter type, its NUL and its property count), so a count larger than a third of what is left cannot be true. */
    bool readTree (BoundedBytes& in, juce::ValueTree* keep, int depth)
    {
        if (depth > maxDepth)
            return false;
        juce::String type;
        if (! in.text (type) || type.isEmpty())
            return false;
        if (keep != nullptr)
            *keep = juce::ValueTree (juce::Identifier (type));

        int64_t properties = 0;
        if (! in.compressedInt (properties) || properties < 0 || static_cast<uint64_t> (properties) > in.left() / 3)
            return false;
        for (int64_t i = 0; i < properties; ++i)
        {
            juce::String name;
            juce::var value;
            if (! in.text (name) || name.isEmpty() || ! readValue (in, value, depth + 1))
                return false;
            if (keep != nullptr && ! value.isVoid())
                keep->setProperty (juce::Identifier (name), value, nullptr);
        }

        // A tree written without its child count (cut at this point) still
        // reads as the library reads it: no children.
        if (in.left() == 0)
            return true;
        int64_t children = 0;
        if (! in.compressedInt (children) || children < 0 || static_cast<uint64_t> (children) > in.left() / 3)
            return false;
        for (int64_t i = 0; i < children; ++i)
            if (! readTree (in, nullptr, depth + 1))
                return false;
        return true;
    }
}

std::optional<juce::ValueTree> readMedidorState (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxMedidorStateBytes)
        return std::nullopt;
    BoundedBytes in { static_cast<const uint8_t*> (data), numBytes };
    juce::ValueTree tree;
    if (! readTree (in, &tree, 0))
        return std::nullopt;
    // What is kept is never larger than what was read, but for the child
    // count a cut tree lacks: a state the meter would write and then refuse
    // to read is refused now.
    juce::MemoryOutputStream written;
    tree.writeToStream (written);
    if (written.getDataSize() > maxMedidorStateBytes)
        return std::nullopt;
    return tree;
}

void MedidorProcessor::writeOwnState (juce::MemoryBlock& destination) const
{
    juce::ValueTree tree ("Medidor");
    tree.setProperty ("ganancia", static_cast<double> (ganancia.load()), nullptr);
    tree.setProperty ("parteFija", parteFija.load(), nullptr);
    tree.setProperty ("parteMedida", parteMedida.load(), nullptr);
    tree.setProperty ("medido", static_cast<double> (medido.load()), nullptr);
    tree.setProperty ("eqActiva", eqActiva.load(), nullptr);
    tree.setProperty ("pasoAlto", static_cast<double> (pasoAlto.load()), nullptr);
    tree.setProperty ("cuerpoHz", static_cast<double> (cuerpoHz.load()), nullptr);
    tree.setProperty ("cuerpoDb", static_cast<double> (cuerpoDb.load()), nullptr);
    tree.setProperty ("brilloHz", static_cast<double> (brilloHz.load()), nullptr);
    tree.setProperty ("brilloDb", static_cast<double> (brilloDb.load()), nullptr);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

void MedidorProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    writeOwnState (destination);
    // A state the meter could not read is the host's only copy of the
    // user's work: it goes back as it came until the meter holds work of
    // its own.
    const std::scoped_lock lock (refusalLock);
    if (refusedBytes.isEmpty())
        return;
    if (destination == stateWhenMade)
        destination = refusedBytes;
    else
        refusedBytes.reset(); // its copy on the disk stays
}

void MedidorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's bytes go through the bounded reader: the library's own
    // reader believes every count it meets, so one damaged byte could make it
    // loop for a minute or allocate gigabytes on the host's message thread.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // A tree of another type is another program's data, not a meter whose
    // every setting is missing: the value-tree reader takes even JUCE's
    // binary XML for a tree (of type "VC2!…", with no properties), and
    // reading it would put the defaults over the user's state.
    const auto read = readMedidorState (data, static_cast<size_t> (sizeInBytes));
    if (! read.has_value() || ! read->hasType ("Medidor"))
    {
        keepRefusedState (data, static_cast<size_t> (sizeInBytes));
        return;
    }
    const auto& tree = *read;

    load (ganancia, tree, "ganancia", 0.0, -24.0, 24.0);
    load (parteFija, tree, "parteFija");
    load (parteMedida, tree, "parteMedida");
    load (medido, tree, "medido", -1000.0, -unbounded, unbounded);
    if (! tree.hasProperty ("eqActiva"))
        eqActiva.store (true);
    else if (const auto v = finiteProperty (tree, "eqActiva"))
        eqActiva.store (*v != 0.0);
    load (pasoAlto, tree, "pasoAlto", 0.0, 0.0, 2000.0);
    load (cuerpoHz, tree, "cuerpoHz", 0.0, -unbounded, unbounded);
    load (cuerpoDb, tree, "cuerpoDb", 0.0, -6.0, 6.0);
    load (brilloHz, tree, "brilloHz", 0.0, -unbounded, unbounded);
    load (brilloDb, tree, "brilloDb", 0.0, -6.0, 6.0);

    eqVersion.fetch_add (1);
    partChoiceDirty.store (true);
    publishToSlot();

    const std::scoped_lock lock (refusalLock);
    refusedBytes.reset();
    refusal = {};
}
