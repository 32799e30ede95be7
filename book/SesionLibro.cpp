#include "book/SesionLibro.h"

namespace corvel
{

SesionLibro::SesionLibro (SessionHost& owner) : host (owner)
{
    host.setGenerationHook ([this] (int32_t seed) { return chapterRegenerationHook (seed); });
}

SesionLibro::~SesionLibro()
{
    host.setGenerationHook (nullptr);
    *alive = false;
}

int32_t SesionLibro::chapterRegenerationHook (int32_t)
{
    return -1;
}

juce::ValueTree SesionLibro::writeState() const
{
    juce::ValueTree capitulo ("Capitulo");
    if (chapterState.contains ("texto"))
        for (const auto& attribute : chapterState)
            capitulo.setProperty (attribute.name, attribute.value, nullptr);
    return capitulo;
}

void SesionLibro::readState (const juce::ValueTree& capitulo)
{
    if (! capitulo.isValid() || ! capitulo.hasProperty ("texto"))
        return;

    chapterState.clear();
    for (int i = 0; i < capitulo.getNumProperties(); ++i)
    {
        const auto name = capitulo.getPropertyName (i);
        chapterState.set (name, capitulo.getProperty (name));
    }
}

} // namespace corvel
