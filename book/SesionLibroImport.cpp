#include "book/SesionLibro.h"

namespace corvel
{

bool SesionLibro::openBookFile (const juce::File&, juce::String& error)
{
    error = tr ("Formato no admitido: usa .txt, .md, .docx o .epub.");
    return false;
}

} // namespace corvel
