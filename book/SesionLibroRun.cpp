#include "book/SesionLibro.h"

namespace corvel
{

void SesionLibro::planBookRun (bool, int32_t& chaptersToAnalyse, int32_t& requests)
{
    chaptersToAnalyse = 0;
    requests = 0;
}

bool SesionLibro::startBookRun (bool, bool, juce::String& error)
{
    error = tr ("Primero abre un libro (.epub).");
    return false;
}

juce::String SesionLibro::advanceBookRun()
{
    return {};
}

void SesionLibro::stopBookRun() {}

juce::String SesionLibro::bookRunProgressLabel (int32_t, int32_t) const
{
    return {};
}

} // namespace corvel
