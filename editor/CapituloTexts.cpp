/*
 * Decides which analysis settings a route turns on and writes the key-field hint and the
 * whole-book plan, using only the ia route queries and tr. No view or window is involved, so these
 * answers depend on their arguments alone.
 */
#include "editor/CapituloTexts.h"

#include "book/AiService.h"
#include "language/Translation.h"

namespace capitulo
{

ServiceRows serviceRowsFor (int32_t route)
{
    ServiceRows rows;
    // Model, server and key rows follow the ia module's answers for the route.
    rows.modelAndServer = ia::usesNetwork (route);
    rows.key = ia::needsApiKey (route);
    // The outside chat goes through "Copiar el prompt" and "Pegar la respuesta".
    rows.analyse = route >= 0 && route <= 5 && route != 4;
    return rows;
}

juce::String keyFieldHint (int32_t route, bool keyStoreKeepsKeys)
{
    // A route without a key gets the same hint whatever the key store does.
    if (! ia::needsApiKey (route))
        return tr ("no hace falta");
    return keyStoreKeepsKeys ? tr ("se guarda cifrada en este equipo") : tr ("solo para esta sesión");
}

juce::String bookRunPlanText (int32_t toAnalyse, int32_t chapters, int32_t calls, int32_t route,
                              const juce::String& address, const juce::File& bookFolder, bool withAudio)
{
    juce::String text;
    // Zero or fewer to analyse: every chapter already has its analysis, so the plan speaks only of
    // music and export.
    if (toAnalyse <= 0)
    {
        text << tr ("Los ") << chapters << tr (" capítulos ya tienen análisis: solo se pondrá música y se exportarán.");
    }
    else
    {
        // A network route names its service, the address and the number of calls; any other says
        // the chapters go without AI.
        if (ia::usesNetwork (route))
            text << tr ("Se analizarán ") << toAnalyse << tr (" de ") << chapters << tr (" capítulos con ")
                 << juce::String::fromUTF8 (ia::serviceName (route)) << " (" << address << "): " << calls << tr (" llamadas");
        else
            text << tr ("Se analizarán ") << toAnalyse << tr (" capítulos sin IA");
        // Analysing 3 of 10 chapters adds that the other chapters recover their analysis.
        if (toAnalyse < chapters)
            text << tr (" (los demás recuperan su análisis)");
        text << ".";
    }
    // The export folder, the audio choice and the prompt to press «Empezar» end every plan.
    text << tr (" Cada uno se exporta en ") << bookFolder.getFullPathName()
         << (withAudio ? tr (", con el audio.") : tr (", sin el audio.")) << tr (" Pulsa «Empezar» para seguir.");
    return text;
}

} // namespace capitulo
