#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace fenwald
{

/** A status or error text of the engine, kept as pieces and translated only
    when shown: a text built before the interface language was applied (the
    engine is built first in the processor) still shows in the chosen language. */
class SamplerStatus
{
public:
    SamplerStatus() = default;

    /** Appends an interface text (a key of the translation table). */
    SamplerStatus& text (const char* interfaceText);
    /** Appends a literal (a file name, a number, an already translated message). */
    SamplerStatus& literal (const juce::String& value);

    /** Appends the pieces of another status. */
    SamplerStatus& append (const SamplerStatus& other);

    bool isEmpty() const noexcept { return pieces.empty(); }

    /** The pieces joined, interface texts translated now. */
    juce::String toDisplay() const;

private:
    struct Piece
    {
        juce::String value;
        const char* interfaceText = nullptr;
    };
    std::vector<Piece> pieces;
};

} // namespace fenwald
