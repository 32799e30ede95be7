#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A VST3 plug-in's state in the SDK's preset-file form, as Ardour keeps it
    in a song (Base64 in the plug-in processor's "chunk" element): a 48-byte
    header ("VST3", a version, the class id in 32 ASCII characters, the list's
    offset), the chunks, then the list ("List", a count, and per chunk its id,
    offset and size). Numbers are little-endian; offsets and sizes 64-bit. */
namespace vst3_preset
{
    /** The bytes of the "Comp" chunk (what the plug-in's component gave);
        empty when there is none or the form does not hold together. */
    juce::MemoryBlock componentState (const juce::MemoryBlock& preset);

    /** A preset of the same class as preset, holding state as its one
        "Comp" chunk; empty when preset has no header. */
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& preset, const juce::MemoryBlock& state);

    /** A JUCE plug-in's state as the plug-in's processor was handed it: the
        bytes before the private block JUCE's VST3 wrapper appends (ending in
        "JUCEPrivateData"); nullopt when the state has no such block. */
    std::optional<juce::MemoryBlock> withoutJucePrivateData (const juce::MemoryBlock& state);
}
