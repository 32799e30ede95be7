/*
 * Reads and rewrites the preset-file form described in the header. componentState checks the
 * header, finds the chunk list through the offset stored at byte 40, and returns the first "Comp"
 * chunk. withComponentState builds a new file around a given state. withoutJucePrivateData cuts
 * off the block that JUCE's wrapper appends. int64At does no bounds check, so each caller checks
 * the size before reading.
 */
#include "tests/plugin/Vst3PresetChunk.h"

#include <cstring>

namespace vst3_preset
{
namespace
{
    constexpr size_t headerBytes = 48;      ///< "VST3", version, 32-character class id, list offset
    // The list offset fills the header's last eight bytes, 40 to 47, which is why headerBytes is
    // 40 + 8.
    constexpr size_t listOffsetAt = 40;
    // Each entry is 4 id bytes followed by two 8-byte numbers: 4 + 8 + 8 = 20.
    constexpr size_t listEntryBytes = 20;   ///< id, offset, size

    // Reads eight little-endian bytes at at; the caller must make sure at + 8 fits in bytes.
    juce::int64 int64At (const juce::MemoryBlock& bytes, size_t at)
    {
        return static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + at));
    }

    bool hasIdAt (const juce::MemoryBlock& bytes, size_t at, const char* id)
    {
        // The length test comes first, so memcmp never reads past the block.
        return at + 4 <= bytes.getSize() && std::memcmp (static_cast<const char*> (bytes.getData()) + at, id, 4) == 0;
    }
}

juce::MemoryBlock componentState (const juce::MemoryBlock& preset)
{
    if (preset.getSize() < headerBytes || ! hasIdAt (preset, 0, "VST3"))
        return {};
    const auto list = static_cast<size_t> (int64At (preset, listOffsetAt));
    // The list must start after the header and leave room for its id and 32-bit count (8 bytes)
    // before its id is compared.
    if (list < headerBytes || list + 8 > preset.getSize() || ! hasIdAt (preset, list, "List"))
        return {};
    const auto count = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (preset.getData()) + list + 4));
    for (size_t i = 0; i < count; ++i)
    {
        // Entries follow the 8-byte list head: a list at 148 puts entry 1 at 148 + 8 + 20 = 176.
        const auto entry = list + 8 + i * listEntryBytes;
        // A count larger than the entries actually present ends the search with empty rather than
        // reading past the block.
        if (entry + listEntryBytes > preset.getSize())
            return {};
        if (! hasIdAt (preset, entry, "Comp"))
            continue;
        const auto offset = static_cast<size_t> (int64At (preset, entry + 4));
        const auto size = static_cast<size_t> (int64At (preset, entry + 12));
        // The chunk must lie between the header and the list; only the first "Comp" entry is
        // returned.
        if (offset < headerBytes || offset + size > list)
            return {};
        return juce::MemoryBlock (static_cast<const char*> (preset.getData()) + offset, size);
    }
    return {};
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& preset, const juce::MemoryBlock& state)
{
    if (preset.getSize() < headerBytes || ! hasIdAt (preset, 0, "VST3"))
        return {};
    juce::MemoryOutputStream out;
    out.write (preset.getData(), listOffsetAt);                     // "VST3", version, class id
    // The list follows the header and the state: a 100-byte state puts it at 148 and makes the
    // whole file 148 + 8 + 20 = 176 bytes.
    out.writeInt64 (static_cast<juce::int64> (headerBytes + state.getSize()));
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (static_cast<juce::int64> (headerBytes));
    out.writeInt64 (static_cast<juce::int64> (state.getSize()));
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> withoutJucePrivateData (const juce::MemoryBlock& state)
{
    // ... state, int64 0, private data, int64 its size, "JUCEPrivateData".
    static constexpr char magic[] = "JUCEPrivateData";
    constexpr size_t magicBytes = sizeof (magic) - 1;
    const auto size = state.getSize();
    if (size < magicBytes + 16 || std::memcmp (static_cast<const char*> (state.getData()) + size - magicBytes, magic, magicBytes) != 0)
        return std::nullopt;
    // The private size is the eight bytes just before the magic.
    const auto privateBytes = static_cast<size_t> (int64At (state, size - magicBytes - 8));
    // The 16 bytes are the two 8-byte numbers around the private data. A 10-byte state with 5
    // private bytes gives 10 + 8 + 5 + 8 + 15 = 46 bytes, and 46 - 15 - 16 - 5 = 10 are kept.
    if (privateBytes > size - magicBytes - 16)
        return std::nullopt;
    return juce::MemoryBlock (state.getData(), size - magicBytes - 16 - privateBytes);
}

} // namespace vst3_preset
