/*
 * Builds the interface-language texts for the listen and structure tabs while chapter music holds
 * the generations: the chapter's name is read from the processor's book session under the state
 * lock and wrapped in a note or a status.
 */
#include "editor/ChapterHoldTexts.h"

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace chapter_hold
{

juce::String holdingChapter (MelvaneProcessor& processor)
{
    auto* session = processor.getBookSession();
    if (session == nullptr || ! session->recomposesGenerations())
        return {};
    const StateLock lock (processor.stateLock);
    // An unnamed chapter still gets a non-empty name, so callers never take it for the empty "no
    // hold" answer.
    return session->nombre.isNotEmpty() ? session->nombre : tr ("sin nombre");
}

juce::String generateNote (const juce::String& chapter)
{
    return tr ("«Generar» recompone el capítulo «") + chapter
         + tr ("». Para orquestar tu propia melodía, impórtala, dibújala o captúrala, o aplica una estructura.");
}

juce::String recomposedStatus (const juce::String& chapter)
{
    return tr ("Capítulo «") + chapter + tr ("» recompuesto: el informe, arriba a la derecha");
}

} // namespace chapter_hold
