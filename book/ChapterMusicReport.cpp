#include "book/SesionLibro.h"

namespace corvel
{

juce::String describeChapterMusic (const SesionLibro&)
{
    return {};
}

} // namespace corvel
