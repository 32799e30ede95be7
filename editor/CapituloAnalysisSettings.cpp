#include "editor/CapituloView.h"

#include "book/AiService.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/CapituloSessionText.h"
#include "editor/CapituloTexts.h"
#include "language/Translation.h"
#include "net/HttpClient.h"

// Step 2's upper rows: the route, the model, the service address and the
// API key. The key field is masked and its text never leaves it except into
// the key store; a service address that came with a project is used for a
// keyed route only once the user has confirmed it.

namespace
{
    const juce::Colour emptyFieldGrey (0xff808080);
}

void CapituloView::refreshServiceSettings()
{
    const int route = session->via;
    const auto rows = capitulo::serviceRowsFor (route);

    for (juce::Component* c : { (juce::Component*) &modelCaption, (juce::Component*) &modelBox, (juce::Component*) &modelsButton,
                                (juce::Component*) &serverCaption, (juce::Component*) &serverEditor })
        c->setEnabled (rows.modelAndServer);
    keyCaption.setEnabled (rows.key);
    keyEditor.setEnabled (rows.key);

    bool hasParagraphs;
    {
        const StateLock lock (processor->stateLock);
        hasParagraphs = ! session->capitulo.parrafos.empty();
    }
    const bool threadRunning = session->hiloAnalisis.isRunning();
    analyseButton.setEnabled (rows.analyse && hasParagraphs && ! threadRunning && ! session->libroEnMarcha);
    cancelButton.setEnabled (threadRunning && ! session->libroEnMarcha);

    serverEditor.setTextToShowWhenEmpty (ia::defaultBaseUrl (route), emptyFieldGrey);
    const auto address = capitulo::shown (session->url);
    // A keyed route shows an address it would send the key to only once confirmed.
    const bool showAddress = ! rows.key || address.isEmpty() || session->urlConfirmada;
    serverEditor.setText (showAddress ? address : juce::String(), juce::dontSendNotification);
    serverEditor.setTooltip (showAddress ? juce::String()
                                         : tr ("El proyecto trae otra dirección: se te preguntará antes de enviarle la clave."));

    modelBox.clear (juce::dontSendNotification);
    if (route == 0)
    {
        juce::String error;
        const auto names = ia::listModels (session->aiSettings(), error, nullptr);
        for (int i = 0; i < names.size(); ++i)
            modelBox.addItem (names[i], i + 1);
    }
    const auto model = capitulo::shown (session->modelo);
    modelBox.setText (model.isNotEmpty() ? model : ia::defaultModel (route), juce::dontSendNotification);

    keyEditor.setText (rows.key ? session->claves.getKey (route) : juce::String(), juce::dontSendNotification);
    keyEditor.setTextToShowWhenEmpty (capitulo::keyFieldHint (route, session->claves.keepsKeys()), emptyFieldGrey);
}

void CapituloView::chooseRoute()
{
    const int id = viaBox.getSelectedId();
    if (id < 1)
        return;
    session->setVia (id - 1);
    refreshServiceSettings();
}

void CapituloView::commitModel()
{
    session->setModelo (modelBox.getText().trim().toStdString());
}

bool CapituloView::commitServer()
{
    const auto address = serverEditor.getText().trim();
    if (address.isNotEmpty())
    {
        // Plain http to the local network only for the route that sends no key.
        const auto problem = net::addressProblem (address, ! ia::needsApiKey (session->via));
        if (problem.isNotEmpty())
        {
            showMessage (statusLabel, problem, true);
            return false;
        }
    }
    // Typed here by the user: the key may go there.
    session->setUrl (address.toStdString());
    return true;
}

bool CapituloView::serverFieldEdited() const
{
    // An unconfirmed address from a project is not shown, so the field is
    // compared with what it showed, not with the session.
    const auto address = capitulo::shown (session->url);
    const bool shownAddress = ! ia::needsApiKey (session->via) || address.isEmpty() || session->urlConfirmada;
    return serverEditor.getText().trim() != (shownAddress ? address : juce::String());
}

void CapituloView::storeTypedKey()
{
    const int route = session->via;
    const auto typed = keyEditor.getText().trim();
    if (! ia::needsApiKey (route) || typed == session->claves.getKey (route))
        return;
    const bool stored = session->claves.setKey (route, typed);
    const auto& keys = session->claves;
    if (keys.unreadableFileRefusal().isNotEmpty())
    {
        showMessage (statusLabel, tr ("El archivo de claves no se puede leer ni guardar aparte (") + keys.unreadableFileRefusal()
                                      + tr ("): no se escribe encima, y la clave vale solo para esta sesión."), true);
        return;
    }
    if (! stored)
        keyEditor.setText (keys.getKey (route), juce::dontSendNotification);
    // Where the other routes' keys went comes first: without it they look lost.
    if (keys.unreadableFileKeptAs() != juce::File())
        showMessage (statusLabel, tr ("El archivo de claves no se podía leer: se ha guardado aparte, tal cual y solo para ti, en ")
                                      + keys.unreadableFileKeptAs().getFullPathName()
                                      + tr (", con las claves que guardara. Las claves se guardan desde ahora en un archivo nuevo."), true);
    else if (! stored)
        showMessage (statusLabel, tr ("No se ha podido cambiar la clave guardada: la anterior sigue guardada en ")
                                      + keys.keyFile().getFullPathName(), true);
}

void CapituloView::commitKey()
{
    const int route = session->via;
    storeTypedKey();
    keyEditor.setTextToShowWhenEmpty (capitulo::keyFieldHint (route, session->claves.keepsKeys()), emptyFieldGrey);
}

void CapituloView::withConfirmedServer (std::function<void()> then)
{
    const auto address = capitulo::shown (session->url);
    if (address.isEmpty() || session->urlConfirmada || ! session->addressNeedsConfirmation())
    {
        then();
        return;
    }
    if (! confirmServerAddress)
    {
        // Nobody to ask: an unconfirmed address is never used.
        showMessage (statusLabel, tr ("La dirección del proyecto no está confirmada: escríbela de nuevo en «Servidor»."), true);
        return;
    }

    juce::Component::SafePointer<CapituloView> self (this);
    const int route = session->via;
    confirmServerAddress (address, [self, address, route, then] (bool accepted)
    {
        if (self == nullptr)
            return;
        // The answer is about the address shown in the question. A project the
        // host restored meanwhile may have put another one in its place: a yes
        // asks about that one, a no leaves it for the next request.
        if (self->session->via != route || self->session->urlConfirmada || capitulo::shown (self->session->url) != address)
        {
            self->refreshServiceSettings();
            if (accepted)
                self->withConfirmedServer (then);
            return;
        }
        if (! accepted)
        {
            // Refused: the route's own address takes its place from the next
            // request on; this one, meant for the refused address, is not sent.
            self->session->setUrl ({});
            self->showMessage (self->statusLabel, tr ("Dirección del proyecto descartada: se usa la de la vía."));
            self->refreshServiceSettings();
            return;
        }
        self->session->confirmUrl();
        self->refreshServiceSettings();
        then();
    });
}

void CapituloView::requestModelList()
{
    showMessage (statusLabel, tr ("Pidiendo la lista de modelos…"));
    storeTypedKey();
    // A refused address blocks the request: nothing goes to an older one.
    if (serverFieldEdited() && ! commitServer())
        return;
    withConfirmedServer ([this] { sendModelListRequest(); });
}

void CapituloView::sendModelListRequest()
{
    juce::Component::SafePointer<CapituloView> self (this);
    session->requestModelList ([self] (const juce::StringArray& names, const juce::String& error)
    {
        if (self != nullptr)
            self->fillModelCombo (names, error);
    });
}

void CapituloView::fillModelCombo (const juce::StringArray& names, const juce::String& error)
{
    modelBox.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        modelBox.addItem (names[i], i + 1);
    if (! names.isEmpty() && capitulo::shown (session->modelo).isEmpty())
        modelBox.setSelectedId (1, juce::sendNotificationAsync);

    if (error.isNotEmpty())
        showMessage (statusLabel, error, true);
    else
        showMessage (statusLabel, juce::String (names.size()) + tr (" modelos disponibles."));
}
