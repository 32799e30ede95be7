#include "book/SesionLibro.h"

namespace corvel
{

juce::File SesionLibro::bookFolder() const
{
    return {};
}

juce::File SesionLibro::chapterFolder() const
{
    return {};
}

bool SesionLibro::exportChapter (bool, juce::String& message)
{
    message = tr ("Primero genera la música.");
    return false;
}

juce::File SesionLibro::writeCharacterFile()
{
    return {};
}

} // namespace corvel
