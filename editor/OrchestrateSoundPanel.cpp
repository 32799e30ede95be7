// The sound and bank panel of the listen-and-edit view: each part's
// instrument, layer and mix, the bank chooser and the download of the
// maker's bank. The downloader lives in the processor and keeps running
// while the editor is closed; the panel only starts, cancels and polls it.

#include "editor/OrchestrateView.h"

#include "core/MelvaneProcessor.h"
#include "language/BankServer.h"
#include "language/Translation.h"
#include "sampler/BankFolders.h"

namespace
{
    /** The loaded bank, what its load left out, and which rule gave the
        parts their presets: a user who chose a bank by hand sees why each
        part plays what it plays. */
    juce::String bankStatus (const MultiSampler& sampler)
    {
        return tr ("Banco: ") + sampler.getStatusText() + tr (" · ") + sampler.getPresetRuleText();
    }
}

void MelvaneEditor::OrchestrateView::refreshPartSound()
{
    auto& sampler = processor->sampler;
    instrumentBox.setSelectedId (sampler.getPartPreset (selectedPart) + 1, juce::dontSendNotification);
    instrumentBox.setEnabled (sampler.getNumPresets() >= 1);
    layerBox.setSelectedId (sampler.getPartLayerPreset (selectedPart) + 2, juce::dontSendNotification);
    layerMixSlider.setValue (sampler.getPartLayerMix (selectedPart), juce::dontSendNotification);
}

void MelvaneEditor::OrchestrateView::refreshInstrumentList()
{
    auto& sampler = processor->sampler;
    instrumentBox.clear (juce::dontSendNotification);
    layerBox.clear (juce::dontSendNotification);
    layerBox.addItem (tr ("Ningún timbre"), 1);
    for (int i = 0; i < sampler.getNumPresets(); ++i)
    {
        const auto name = sampler.getPresetName (i);
        instrumentBox.addItem (name.isNotEmpty() ? name : juce::String (i + 1), i + 1);
        layerBox.addItem (name.isNotEmpty() ? name : juce::String (i + 1), i + 2);
    }
    refreshPartSound();

    const auto bankName = sampler.hasBank() ? sampler.getBankPath() : juce::String();
    const auto shortName = bankName.fromLastOccurrenceOf ("/", false, false);
    bankButton.setButtonText (shortName.isNotEmpty() ? shortName : tr ("Banco…"));
    // The banks the start-up search passed over, one a line under the path:
    // the status line tells them once and cuts what its two lines cannot
    // hold; here they stay until another bank takes this one's place.
    auto tooltip = bankName.isNotEmpty() ? bankName : tr ("Elige un banco de sonido (.sf2 o .sfz)");
    for (const auto& note : sampler.getPassedOverBanks())
        tooltip << "\n" << note;
    bankButton.setTooltip (tooltip);
}

void MelvaneEditor::OrchestrateView::showBankAtOpening()
{
    auto& sampler = processor->sampler;
    if (sampler.isLoadingInBackground())
        setStatus (tr ("Cargando el banco de sonido..."));
    else if (! sampler.hasBank())
        setStatus (tr ("No hay sonidos: pulsa \"Descargar sonidos\""));
    // A window opened after the start-up search passed over banks says so
    // as one open during the search does when the bank arrives.
    else if (! sampler.getPassedOverBanks().isEmpty())
        setStatus (bankStatus (sampler));
}

void MelvaneEditor::OrchestrateView::loadBankFile (const juce::File& file, const juce::String& statusPrefix)
{
    if (file == juce::File())
        return;
    // The file itself, an .sfz one too: the reader takes an .sfz file chosen
    // alone with the folder above its own as the bank's root, so that a
    // library of "Programs" and "Samples" folders reaches its samples. Its
    // own folder would end the root at "Programs". A project and the host's
    // state save this path and load it back the same way.
    const auto& bank = file;
    // Read on the bank loader: a large SoundFont takes about a second, and
    // the window keeps painting meanwhile. The panel's timer tells the end.
    chosenBankLoad = true;
    chosenBankSerial = processor->sampler.getBankSerial();
    chosenBankPrefix = statusPrefix;
    processor->sampler.loadBankInBackground (bank);
    setStatus (statusPrefix + tr ("Cargando el banco ") + bank.getFileName() + "...");
    bankLoadShown = true;
    showBankLoading (true);
}

void MelvaneEditor::OrchestrateView::showBankLoading (bool loading)
{
    bankButton.setEnabled (! loading);
    if (loading)
        bankButton.setButtonText (tr ("Cargando el banco..."));
    else
        refreshInstrumentList();
}

void MelvaneEditor::OrchestrateView::followBankLoad()
{
    auto& sampler = processor->sampler;
    const bool loading = sampler.isLoadingInBackground();
    if (loading && ! bankLoadShown)
    {
        bankLoadShown = true;
        showBankLoading (true);
        if (! chosenBankLoad && ! sampler.hasBank())
            setStatus (tr ("Cargando el banco de sonido..."));
    }
    if (loading)
        return;

    if (bankLoadShown)
    {
        bankLoadShown = false;
        showBankLoading (false);
        // The default bank's end replaces only the text that announced it.
        if (! chosenBankLoad && statusLabel.getText() == tr ("Cargando el banco de sonido..."))
            setStatus (sampler.hasBank() ? bankStatus (sampler)
                                         : tr ("No hay sonidos: pulsa \"Descargar sonidos\""));
    }
    if (chosenBankLoad)
    {
        chosenBankLoad = false;
        // The old bank stays loaded after a failure, so its name would hide why the new one failed.
        if (sampler.getBankSerial() != chosenBankSerial)
        {
            processor->noteProjectChanged(); // the user's choice: the project is another now
            setStatus (chosenBankPrefix + bankStatus (sampler));
        }
        else
            setStatus (chosenBankPrefix + tr ("No se pudo cargar el banco:") + " " + sampler.getErrorText());
    }
}

namespace
{
    /** The host (and port) of a catalogue address: what the user would
        recognise of it. Empty for an empty address. */
    juce::String hostOf (const juce::String& address)
    {
        const auto afterScheme = address.contains ("://") ? address.fromFirstOccurrenceOf ("://", false, false) : address;
        return afterScheme.upToFirstOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("@", false, false);
    }

    /** Whole mebibytes: needed rounded up, free rounded down, so that the
        figures never make the shortage look smaller than it is. */
    juce::String mebibytesUp (juce::int64 bytes) { return juce::String ((bytes + 1048575) / 1048576) + " MB"; }
    juce::String mebibytesDown (juce::int64 bytes) { return juce::String (bytes / 1048576) + " MB"; }
}

juce::String MelvaneEditor::OrchestrateView::downloadStateText (int state, int errorCode, juce::int64 bytesDone,
                                                              juce::int64 bytesTotal, double progress,
                                                              const juce::String& detail, juce::int64 spaceNeeded,
                                                              juce::int64 spaceFree, const juce::String& catalogueAddress)
{
    using Download = fenwald::DescargaBancos;
    constexpr juce::int64 mebibyte = 1048576;
    // The maker's server keeps its own rows; another catalogue (the
    // environment's) is named as it was asked.
    const auto host = hostOf (catalogueAddress);
    const bool ownServer = host.isEmpty() || host == QUILLMERE_BANK_SERVER_HOST;
    switch (state)
    {
        case Download::idle:             return {};
        case Download::fetchingCatalogue:
            return ownServer ? tr ("Buscando los sonidos en " QUILLMERE_BANK_SERVER_HOST "...")
                             : tr ("Buscando los sonidos en ") + host + "...";
        case Download::downloading:
            return tr ("Descargando sonidos:") + " " + juce::String (bytesDone / mebibyte) + " / "
                 + juce::String (bytesTotal / mebibyte) + " MB";
        case Download::verifying:        return tr ("Comprobando la descarga...");
        case Download::unpacking:        return tr ("Instalando los sonidos:") + " " + juce::String ((int) (100.0 * progress)) + " %";
        case Download::done:             return tr ("Sonidos instalados.");
        case Download::cancelled:        return tr ("Descarga cancelada.");
        default:                         break;
    }
    switch (errorCode)
    {
        case Download::catalogueNotFetched:
            return ownServer ? tr ("No se puede conectar con " QUILLMERE_BANK_SERVER_HOST ". Comprueba la conexión a internet.")
                             : tr ("No se puede conectar con ") + host + tr (". Comprueba la conexión a internet.");
        case Download::diskSpaceOrWrite:
        {
            // The figures of the step that found the shortage, or the write
            // that failed and why.
            const auto free = spaceFree >= 0 ? tr (" Libres ahora: ") + mebibytesDown (spaceFree) + "." : juce::String();
            if (spaceNeeded > 0)
                return tr ("No hay espacio en el disco: hacen falta unos ") + mebibytesUp (spaceNeeded) + tr (" libres.") + free;
            return tr ("No se pudo escribir en el disco:") + " " + detail + "." + free;
        }
        case Download::sizeMismatch:     return tr ("La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".");
        case Download::checksumMismatch:
        case Download::unpackFailed:     return tr ("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".");
        case Download::cannotPlace:      return tr ("No se pudieron instalar los sonidos en la carpeta de Brisolde.");
        case Download::noBankInArchive:
            return tr ("Lo descargado no tiene ningún banco de sonido que se pueda cargar; el banco anterior sigue instalado.")
                 + (detail.isNotEmpty() ? " " + detail : juce::String());
        case Download::downloadStalled:
            return tr ("La descarga se detuvo: el servidor dejó de enviar datos. Vuelve a pulsar \"Descargar sonidos\".");
        // Without an address nothing was asked of any server: blaming the
        // server's list would send the user looking for a fault elsewhere,
        // and the setting's name is no help to them. Their own bank is.
        case Download::noCatalogueAddress:
            return tr ("Esta instalación no tiene de dónde descargar sonidos: elige un archivo .sf2 o .sfz con el botón «Banco…».");
        default:                         break;
    }
    return ownServer ? tr ("La lista de sonidos de " QUILLMERE_BANK_SERVER_HOST " no se entiende. Prueba más tarde.")
                     : tr ("La lista de sonidos de ") + host + tr (" no se entiende. Prueba más tarde.");
}

juce::String MelvaneEditor::OrchestrateView::showDownloadProgress() const
{
    const auto& download = processor->bankDownload;
    return downloadStateText (download.state.load(), download.errorCode.load(), download.bytesDone.load(),
                              download.bytesTotal.load(), download.progress.load(), download.getMessage(),
                              download.spaceNeeded.load(), download.spaceFree.load(), download.getCatalogueAddress());
}

void MelvaneEditor::OrchestrateView::refreshBankPanel()
{
    followBankLoad();
    auto& download = processor->bankDownload;
    const bool busy = download.isBusy();
    const bool installed = fenwald::findInstalledBankFolder().isDirectory();

    const auto buttonText = busy ? tr ("Cancelar descarga") : installed ? tr ("Volver a descargar sonidos") : tr ("Descargar sonidos");
    if (downloadButton.getButtonText() != buttonText)
        downloadButton.setButtonText (buttonText);

    // The layout changes only with the panel's face, not every tick.
    if (! downloadButton.isVisible() || downloadBar.isVisible() != busy)
    {
        downloadButton.setVisible (true);
        downloadBar.setVisible (busy);
        bankButton.setVisible (! busy);
        resized();
    }

    const int state = download.state.load();
    if (busy)
    {
        downloadProgress = (state == fenwald::DescargaBancos::fetchingCatalogue || state == fenwald::DescargaBancos::verifying)
                         ? -1.0 : download.progress.load();
        setStatus (showDownloadProgress());
    }

    if (state == lastDownloadState)
        return;
    lastDownloadState = state;
    if (state == fenwald::DescargaBancos::done)
    {
        loadBankFile (download.getInstalledFolder(), showDownloadProgress() + "  ");
    }
    else if (state == fenwald::DescargaBancos::error || state == fenwald::DescargaBancos::cancelled)
    {
        setStatus (showDownloadProgress());
    }
}
