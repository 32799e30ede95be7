// The session's AI service settings, its model-list worker and the setters
// of the settings that the project writer reads.

#include "book/SesionLibro.h"

#include "book/SessionStateGuard.h"
#include "net/HttpClient.h"

#include <juce_events/juce_events.h>

#include <system_error>

namespace corvel
{

//==============================================================================
// AI service.

ia::ServiceSettings SesionLibro::aiSettings() const
{
    ia::ServiceSettings settings;
    settings.via = via;
    settings.model = juce::String::fromUTF8 (modelo.c_str());
    // A key goes only where the user chose to send it: an address that came
    // with a project is used for a keyed route once the user confirmed it.
    if (urlConfirmada || ! addressNeedsConfirmation())
        settings.baseUrl = juce::String::fromUTF8 (url.c_str());
    // A model server elsewhere on the user's network, for the route that
    // sends no key, once the user has typed or confirmed its address.
    settings.privateHttpAllowed = ! ia::needsApiKey (via) && urlConfirmada;
    settings.apiKey = claves.getKey (via);
    settings.effort = "medium";
    settings.timeoutSeconds = 300;
    return settings;
}

void SesionLibro::requestModelList (ModelListCallback callback)
{
    joinModelListThread();
    cancelModelos.reset();
    try
    {
        hiloModelos = std::thread (&SesionLibro::modelListWorker, aiSettings(), std::weak_ptr<int32_t> (vivo), callback,
                                   std::ref (cancelModelos));
    }
    catch (const std::system_error&)
    {
        if (callback)
            callback ({}, tr ("No se ha podido pedir la lista de modelos."));
    }
}

void SesionLibro::modelListWorker (ia::ServiceSettings settings, std::weak_ptr<int32_t> token,
                                   ModelListCallback callback, ia::CancelToken& cancel)
{
    juce::String error;
    const auto names = ia::listModels (settings, error, &cancel);
    if (cancel.isCancelled())
        return;
    juce::MessageManager::callAsync ([names, error, token, callback]
    {
        if (! token.expired() && callback)
            callback (names, error);
    });
}

void SesionLibro::joinModelListThread()
{
    if (hiloModelos.joinable())
    {
        cancelModelos.cancel();
        hiloModelos.join();
    }
}

//==============================================================================
// Settings.

void SesionLibro::setVia (int32_t route)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    const auto chosen = juce::jlimit (0, 5, route);
    if (chosen == via)
        return;
    // Each route keeps its own address: the one typed for another route is
    // never where this route's key goes.
    if (! url.empty())
        urlsOtrasVias[via] = { url, urlConfirmada };
    else
        urlsOtrasVias.erase (via);
    const auto own = urlsOtrasVias.find (chosen);
    url = own != urlsOtrasVias.end() ? own->second.first : std::string();
    urlConfirmada = own != urlsOtrasVias.end() && own->second.second;
    if (own != urlsOtrasVias.end())
        urlsOtrasVias.erase (own);
    via = chosen;
}

bool SesionLibro::addressNeedsConfirmation() const
{
    if (ia::needsApiKey (via))
        return true;
    const auto address = juce::String::fromUTF8 (url.c_str());
    return address.startsWithIgnoreCase ("http:") && net::addressProblem (address).isNotEmpty();
}

void SesionLibro::setModelo (const std::string& model)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    modelo = model;
}

void SesionLibro::setUrl (const std::string& address)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    url = address;
    urlConfirmada = true;
}

void SesionLibro::confirmUrl()
{
    const SessionStateGuard lock (procesador.projectStateLock());
    urlConfirmada = true;
}

void SesionLibro::setRecortar (int32_t cut)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    recortar = cut == 600 || cut == 300 ? cut : 0;
}

void SesionLibro::setReceta (const std::string& recipe)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    receta = recipe;
}

void SesionLibro::setTonica (int32_t tonic)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    tonica = juce::jlimit (-1, 11, tonic);
}

void SesionLibro::setTemasPersonaje (bool themes)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    temasPersonaje = themes;
}

} // namespace corvel
