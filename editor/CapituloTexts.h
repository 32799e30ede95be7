#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Texts and enabling rules of the chapter tab that depend on plain figures
    only, apart from the view so that they can be checked without a window.
    Every text is in the interface language. Message thread. */
namespace capitulo
{

/** Which rows of the analysis settings a route enables. */
struct ServiceRows
{
    bool modelAndServer = false; ///< "Modelo", "Modelos" and "Servidor": the route talks to a service
    bool key = false;            ///< "Clave": the route needs an API key
    bool analyse = false;        ///< "Analizar" may run (with a chapter open and no analysis running)
};

ServiceRows serviceRowsFor (int32_t route);

/** The grey text of the empty key field: "no hace falta" for a route without
    a key; with one, the promise the key store can keep: "se guarda cifrada en
    este equipo" only while keys really are stored enciphered, else "solo para
    esta sesión". */
juce::String keyFieldHint (int32_t route, bool keyStoreKeepsKeys);

/** The plan shown before a whole-book run starts: what will be analysed and
    by what, at which service address, and where the chapters go. toAnalyse
    chapters of chapters lack an analysis the run can reuse; calls is the
    number of service requests they need. */
juce::String bookRunPlanText (int32_t toAnalyse, int32_t chapters, int32_t calls, int32_t route,
                              const juce::String& address, const juce::File& bookFolder, bool withAudio);

} // namespace capitulo
