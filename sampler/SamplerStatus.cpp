#include "sampler/SamplerStatus.h"

#include "language/Translation.h"

namespace fenwald
{

SamplerStatus& SamplerStatus::text (const char* interfaceText)
{
    pieces.push_back ({ {}, interfaceText });
    return *this;
}

SamplerStatus& SamplerStatus::literal (const juce::String& value)
{
    pieces.push_back ({ value, nullptr });
    return *this;
}

SamplerStatus& SamplerStatus::append (const SamplerStatus& other)
{
    pieces.insert (pieces.end(), other.pieces.begin(), other.pieces.end());
    return *this;
}

juce::String SamplerStatus::toDisplay() const
{
    juce::String result;
    for (const auto& piece : pieces)
        result += piece.interfaceText != nullptr ? tr (piece.interfaceText) : piece.value;
    return result;
}

} // namespace fenwald
