// The sound and bank panel of the listen-and-edit view: the download's
// texts, the bank chooser's result, and each part's sound choices heard on
// the rendered output of the processor's engine.

#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "language/Translation.h"
#include "sampler/BankFolders.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using editor_kit::click;
using Download = fenwald::DescargaBancos;

namespace
{
    constexpr double rate = 44100.0;

    /** Goertzel power of one frequency over a stretch, in dB. */
    double toneDb (const float* x, int count, double frequency)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
        const double k = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        return 10.0 * std::log10 (std::max (power / ((double) count * count), 1.0e-20));
    }

    /** The spread in dB of the 10 ms RMS levels of a stretch: a steady tone
        stays within a fraction of a dB, a tremolo swings by several. */
    double levelSwingDb (const float* x, int count)
    {
        double lowest = 1000.0, highest = -1000.0;
        for (int at = 0; at + 441 <= count; at += 441)
        {
            const double level = testing_support::rmsDb (x + at, 441);
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
        return highest - lowest;
    }

    /** Two presets of looped sines at root key 69: "Centro" 440 Hz in the
        middle, "Derecha" 660 Hz panned hard right. */
    juce::File writeTwoPresetBank (const juce::File& file)
    {
        testing_support::SoundFontWriter writer;
        const int low = writer.addSample ("s440", testing_support::SoundFontWriter::sine (440.0, 44100, 44100), 44100, 69, 0, 44000);
        const int high = writer.addSample ("s660", testing_support::SoundFontWriter::sine (660.0, 44100, 44100), 44100, 69, 0, 44000);
        const int loop = 54; // sampleModes: loop continuously
        const int centre = writer.addInstrument ("Centro", { { 0, 127, 0, 127, low, { { loop, 1 } } } });
        const int right = writer.addInstrument ("Derecha", { { 0, 127, 0, 127, high, { { loop, 1 }, { 17, 500 } } } });
        writer.addPreset ("Centro", 0, 0, { centre });
        writer.addPreset ("Derecha", 0, 1, { right });
        return writer.writeTo (file);
    }

    struct SoundPanel : editor_kit::ListenTab
    {

        void TearDown() override
        {
            p.bankDownload.cancel();
            editor.reset();
        }

        /** Chooses a bank as the bank button does, and waits for the
            background load and the panel to tell its end. */
        void chooseBank (const juce::File& file)
        {
            view->loadBankFile (file);
            ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.sampler.isLoadingInBackground() && ! view->chosenBankLoad; },
                                                20000));
            editor_kit::pumpMessages();
        }

        int itemIdNamed (juce::ComboBox& box, const juce::String& text)
        {
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == text)
                    return box.getItemId (i);
            return 0;
        }

        /** One second of note 69 on a part through the processor's engine. */
        juce::AudioBuffer<float> playNote (int part)
        {
            constexpr int samples = 44100, block = 512;
            p.sampler.prepareToPlay (rate, block);
            juce::AudioBuffer<float> out (2, samples);
            out.clear();
            for (int done = 0; done < samples; done += block)
            {
                juce::AudioBuffer<float> buffer (2, block);
                buffer.clear();
                juce::MidiBuffer midi;
                if (done == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (part + 1, 69, 0.8f), 0);
                p.sampler.render (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, done, buffer, c, 0, std::min (block, samples - done));
            }
            p.sampler.allNotesOff();
            return out;
        }
    };
}

TEST (SoundPanelTexts, EveryDownloadStateAndErrorHasItsText)
{
    const testing_support::ScopedLanguage spanish (0);
    using V = MelvaneEditor::OrchestrateView;
    const struct { int state, error; const char* text; } cases[] = {
        { Download::idle, 0, "" },
        { Download::fetchingCatalogue, 0, "Buscando los sonidos en sonidos.quillmere.app..." },
        { Download::verifying, 0, "Comprobando la descarga..." },
        { Download::done, 0, "Sonidos instalados." },
        { Download::cancelled, 0, "Descarga cancelada." },
        { Download::error, Download::catalogueNotFetched, "No se puede conectar con sonidos.quillmere.app. Comprueba la conexión a internet." },
        { Download::error, Download::noUsableEntry, "La lista de sonidos de sonidos.quillmere.app no se entiende. Prueba más tarde." },
        { Download::error, Download::diskSpaceOrWrite, "No se pudo escribir en el disco: sin dirección." },
        { Download::error, Download::sizeMismatch, "La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\"." },
        { Download::error, Download::checksumMismatch, "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\"." },
        { Download::error, Download::unpackFailed, "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\"." },
        { Download::error, Download::cannotPlace, "No se pudieron instalar los sonidos en la carpeta de Brisolde." },
        { Download::error, Download::noCatalogueAddress,
          "Esta instalación no tiene de dónde descargar sonidos: elige un archivo .sf2 o .sfz con el botón «Banco…»." },
        { 9, 0, "La lista de sonidos de sonidos.quillmere.app no se entiende. Prueba más tarde." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (V::downloadStateText (c.state, c.error, 0, 0, 0.0, juce::String::fromUTF8 ("sin dirección")), juce::String::fromUTF8 (c.text))
            << c.state << " " << c.error;

    // Whole mebibytes, truncated; the unpacking percentage truncated too.
    EXPECT_EQ (V::downloadStateText (Download::downloading, 0, 123000000, 534000000, 0.0, {}), "Descargando sonidos: 117 / 509 MB");
    EXPECT_EQ (V::downloadStateText (Download::unpacking, 0, 0, 0, 0.579, {}), "Instalando los sonidos: 57 %");
}

TEST_F (SoundPanel, ADownloadInProgressShowsTheBarAndItsBytesThenItsEndOnce)
{
    // Without a bank the panel says how to get one, and offers the download.
    EXPECT_EQ (status(), "No hay sonidos: pulsa \"Descargar sonidos\"");
    EXPECT_TRUE (view->downloadButton.isVisible());
    EXPECT_EQ (view->downloadButton.getButtonText(), "Descargar sonidos");
    EXPECT_FALSE (view->instrumentBox.isEnabled());
    EXPECT_EQ (view->instrumentBox.getSelectedId(), 0);
    EXPECT_EQ (view->instrumentBox.getTextWhenNothingSelected(), "Sin SoundFont");

    p.bankDownload.bytesDone = 123000000;
    p.bankDownload.bytesTotal = 534000000;
    p.bankDownload.progress = 0.23;
    p.bankDownload.state = Download::downloading;
    view->refreshBankPanel();
    EXPECT_EQ (status(), "Descargando sonidos: 117 / 509 MB");
    EXPECT_EQ (view->downloadButton.getButtonText(), "Cancelar descarga");
    EXPECT_TRUE (view->downloadBar.isVisible());
    EXPECT_FALSE (view->bankButton.isVisible());
    EXPECT_DOUBLE_EQ (view->downloadProgress, 0.23);

    p.bankDownload.state = Download::verifying;
    view->refreshBankPanel();
    EXPECT_EQ (view->downloadProgress, -1.0); // the bar's busy mode

    p.bankDownload.state = Download::cancelled;
    view->refreshBankPanel();
    EXPECT_EQ (status(), "Descarga cancelada.");
    EXPECT_FALSE (view->downloadBar.isVisible());
    EXPECT_TRUE (view->bankButton.isVisible());
    EXPECT_EQ (view->downloadButton.getButtonText(), "Descargar sonidos");

    // The end is told once: a later message is not written over by the timer.
    view->setStatus ("otra cosa");
    view->refreshBankPanel();
    editor_kit::pumpUntil ([] { return false; }, 250);
    EXPECT_EQ (status(), "otra cosa");

    // A window opened after the download ended does not tell it again.
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    view = &editor->getOrchestrateView();
    editor_kit::pumpUntil ([] { return false; }, 250);
    EXPECT_EQ (status(), "No hay sonidos: pulsa \"Descargar sonidos\"");
    p.bankDownload.state = Download::idle;
}

TEST_F (SoundPanel, TheButtonCancelsARealDownloadThroughTheClientAndSaysSoOnce)
{
    // A catalogue server on this machine that takes the connection and never answers.
    juce::StreamingSocket server;
    ASSERT_TRUE (server.createListener (0, "127.0.0.1"));
    const juce::String address = "http://127.0.0.1:" + juce::String (server.getBoundPort()) + "/catalogo.json";
    ::setenv ("VENTROSK_CATALOGO", address.toRawUTF8(), 1);

    click (view->downloadButton);
    EXPECT_TRUE (p.bankDownload.isBusy());
    EXPECT_EQ (view->downloadButton.getButtonText(), "Cancelar descarga");
    // The catalogue asked is the one named, not the maker's server.
    EXPECT_EQ (status(), "Buscando los sonidos en 127.0.0.1:" + juce::String (server.getBoundPort()) + "...");

    click (view->downloadButton);
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return p.bankDownload.state.load() == Download::cancelled; }, 8000));
    editor_kit::pumpUntil ([this] { return status() == "Descarga cancelada."; }, 10000); // the view's timer tells it
    EXPECT_EQ (status(), "Descarga cancelada.");
    EXPECT_EQ (view->downloadButton.getButtonText(), "Descargar sonidos");

    // Without a catalogue address the download says so, not that the server failed.
    ::unsetenv ("VENTROSK_CATALOGO");
    if (Download::catalogueUrl().isEmpty())
    {
        ASSERT_TRUE (editor_kit::pumpUntil ([this] { click (view->downloadButton); return p.bankDownload.state.load() != Download::cancelled; }, 5000));
        ASSERT_TRUE (editor_kit::pumpUntil ([this] { return p.bankDownload.state.load() == Download::error; }, 5000));
        EXPECT_EQ (p.bankDownload.errorCode.load(), Download::noCatalogueAddress);
        // The user is sent to the bank button, not to a setting of the build.
        const auto noCatalogue = juce::String::fromUTF8 ("Esta instalación no tiene de dónde descargar sonidos: elige un archivo "
                                                         ".sf2 o .sfz con el botón «Banco…».");
        editor_kit::pumpUntil ([&] { return status() == noCatalogue; }, 10000); // the view's timer tells it
        EXPECT_EQ (status(), noCatalogue);
        EXPECT_EQ (view->bankButton.getButtonText(), juce::String::fromUTF8 ("Banco…")) << "the button the text names";
    }
}

TEST_F (SoundPanel, AnSfzFileLoadsAsItselfAndAFailedLoadSaysWhyAndKeepsTheBank)
{
    const auto folder = testing_support::freshFolder ("banks");
    const auto sf2 = writeTwoPresetBank (folder.getChildFile ("orch.sf2"));
    chooseBank (sf2);
    EXPECT_EQ (p.sampler.getBankPath(), sf2.getFullPathName());
    // Two presets numbered 0 and 1 say nothing of their instruments: positions.
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Banco: orch.sf2 · 2 instrumentos · instrumentos según su posición en el banco "
                                                 "(sin mapa.json ni números General MIDI)"));
    EXPECT_EQ (view->bankButton.getButtonText(), "orch.sf2");
    EXPECT_EQ (view->instrumentBox.getNumItems(), 2);
    EXPECT_TRUE (view->instrumentBox.isEnabled());

    // A broken bank: the reason, and the previous presets stay.
    const auto broken = folder.getChildFile ("roto.sf2");
    broken.replaceWithText ("RIFF nada");
    chooseBank (broken);
    EXPECT_TRUE (status().startsWith ("No se pudo cargar el banco: ")) << status();
    EXPECT_FALSE (status().contains (sf2.getFullPathName())) << status();
    EXPECT_EQ (p.sampler.getBankPath(), sf2.getFullPathName());
    EXPECT_EQ (view->instrumentBox.getNumItems(), 2);

    const auto piano = folder.getChildFile ("piano");
    piano.createDirectory();
    {
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < 4410; ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (piano.getChildFile ("la.wav")), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, 4410);
    }
    piano.getChildFile ("piano.sfz").replaceWithText ("<region> sample=la.wav pitch_keycenter=69\n");
    chooseBank (piano.getChildFile ("piano.sfz"));
    EXPECT_EQ (p.sampler.getBankPath(), piano.getChildFile ("piano.sfz").getFullPathName());
    EXPECT_EQ (view->bankButton.getButtonText(), "piano.sfz");

    view->loadBankFile (juce::File());
    EXPECT_EQ (p.sampler.getBankPath(), piano.getChildFile ("piano.sfz").getFullPathName());
}

TEST_F (SoundPanel, InstrumentLayerMixAndArticulationChangeWhatTheNextNotePlays)
{
    chooseBank (writeTwoPresetBank (testing_support::freshFolder ("banks").getChildFile ("dos.sf2")));
    view->reverbSlider.setValue (0.0, juce::sendNotificationSync);
    const int part = view->selectedPart;
    const int centre = itemIdNamed (view->instrumentBox, "Centro"), right = itemIdNamed (view->instrumentBox, "Derecha");
    ASSERT_GT (centre, 0);
    ASSERT_GT (right, 0);

    view->instrumentBox.setSelectedId (centre, juce::sendNotificationSync);
    auto out = playNote (part);
    const float* left = out.getReadPointer (0, 11025);
    const float* rightChannel = out.getReadPointer (1, 11025);
    EXPECT_NEAR (testing_support::zeroCrossingFrequency (left, 22050, rate), 440.0, 2.0);
    EXPECT_NEAR (testing_support::zeroCrossingFrequency (rightChannel, 22050, rate), 440.0, 2.0);
    EXPECT_NEAR (testing_support::rmsDb (left, 22050), testing_support::rmsDb (rightChannel, 22050), 1.0);

    // The other instrument: its pitch, and only on the right.
    view->instrumentBox.setSelectedId (right, juce::sendNotificationSync);
    EXPECT_EQ (status(), "Pista " + juce::String (part + 1) + ": Derecha");
    EXPECT_EQ (p.getUndoLabel(), "instrumento");
    out = playNote (part);
    EXPECT_NEAR (testing_support::zeroCrossingFrequency (out.getReadPointer (1, 11025), 22050, rate), 660.0, 3.0);
    EXPECT_LT (testing_support::rmsDb (out.getReadPointer (0, 11025), 22050),
               testing_support::rmsDb (out.getReadPointer (1, 11025), 22050) - 20.0);

    // Back to the centre with the other as a layer: 660 Hz joins in with the mix.
    view->instrumentBox.setSelectedId (centre, juce::sendNotificationSync);
    view->layerMixSlider.setValue (0.8, juce::dontSendNotification);
    view->layerBox.setSelectedId (itemIdNamed (view->layerBox, "Derecha"), juce::sendNotificationSync);
    EXPECT_EQ (p.sampler.getPartLayerPreset (part), right - 1);
    out = playNote (part);
    const double layered = toneDb (out.getReadPointer (1, 11025), 22050, 660.0);
    view->layerMixSlider.setValue (0.0, juce::sendNotificationSync);
    out = playNote (part);
    const double unlayered = toneDb (out.getReadPointer (1, 11025), 22050, 660.0);
    EXPECT_GT (layered, unlayered + 20.0) << layered << " " << unlayered;

    // "Ningún timbre" passes no layer with the slider's mix.
    view->layerMixSlider.setValue (0.8, juce::dontSendNotification);
    view->layerBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.sampler.getPartLayerPreset (part), -1);
    EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (part), 0.8f);

    // Tremolo makes the held note swing in level, on both channels.
    out = playNote (part);
    const double steady = std::max (levelSwingDb (out.getReadPointer (0, 11025), 22050), levelSwingDb (out.getReadPointer (1, 11025), 22050));
    view->articulationBox.setSelectedId (articulationTremolo + 1, juce::sendNotificationSync);
    EXPECT_EQ (status(), partDisplayName (part) + ": articulacion tremolo");
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("articulación"));
    out = playNote (part);
    EXPECT_LT (steady, 1.0);
    EXPECT_GT (levelSwingDb (out.getReadPointer (0, 11025), 22050), 3.0);
    EXPECT_GT (levelSwingDb (out.getReadPointer (1, 11025), 22050), 3.0);

    // Undo takes the articulation back.
    ASSERT_TRUE (p.undo());
    EXPECT_NE (p.sampler.getPartArticulation (part), (int) articulationTremolo);
}

TEST_F (SoundPanel, EveryDownloadButtonTextFitsAtTheSmallestWindow)
{
    for (int language : { 0, 1 })
    {
        const testing_support::ScopedLanguage scoped (language);
        editor->setSize (560, 620);
        for (const char* text : { "Descargar sonidos", "Cancelar descarga", "Volver a descargar sonidos" })
        {
            view->downloadButton.setButtonText (tr (text));
            EXPECT_EQ (editor_kit::textDoesNotFit (view->downloadButton), "") << view->downloadButton.getButtonText();
        }
    }
}

TEST_F (SoundPanel, TheListFollowsEveryBankPutInPlaceWhateverLoadedIt)
{
    const auto folder = testing_support::freshFolder ("followed-banks");
    const auto first = writeTwoPresetBank (folder.getChildFile ("primero.sf2"));
    const auto second = writeTwoPresetBank (folder.getChildFile ("segundo.sf2"));
    auto shows = [this] (const char* name)
    {
        return editor_kit::pumpUntil ([this, name] { return view->bankButton.getButtonText() == name && view->instrumentBox.getNumItems() == 2; });
    };

    // Loaded without the panel (as a script or the processor's own load would).
    ASSERT_TRUE (p.loadSoundBank (first));
    EXPECT_TRUE (shows ("primero.sf2"));
    EXPECT_TRUE (view->instrumentBox.isEnabled());
    const auto project = folder.getChildFile ("con_banco.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (project));

    ASSERT_TRUE (p.sampler.loadBank (second));
    EXPECT_TRUE (shows ("segundo.sf2"));

    // A project brings its own bank back, and the panel lists it.
    view->loadProject (project);
    EXPECT_TRUE (shows ("primero.sf2")) << view->bankButton.getButtonText();
    EXPECT_EQ (p.sampler.getBankPath(), first.getFullPathName());
}

namespace
{
    /** A mono 16-bit WAV at 44100 Hz whose frames are all zero. */
    void writeSilentWav (const juce::File& file, int frames)
    {
        juce::AudioBuffer<float> buffer (1, frames);
        buffer.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    /** A bank that reads but cannot sound, as a user would pick it, with
        the words its refusal must name. */
    struct SilentBank
    {
        const char* what;
        juce::File pick;          ///< the .sf2, or the .sfz the chooser is given
        juce::File bank;          ///< a bank a project could name: the file, or the SFZ's folder
        juce::String reason;      ///< its refusal when loaded as bank
        juce::String pickReason;  ///< its refusal when chosen as pick: a missing sample is named from the
                                  ///< folder above the .sfz file's, the root of an .sfz file chosen alone
    };

    std::vector<SilentBank> silentBanks (const juce::File& folder)
    {
        std::vector<SilentBank> banks;

        const auto missing = folder.getChildFile ("sin_muestra");
        missing.createDirectory();
        missing.getChildFile ("cuerdas.sfz").replaceWithText ("<region> sample=muestras/no_esta.wav pitch_keycenter=69\n");
        banks.push_back ({ "an SFZ naming a missing sample", missing.getChildFile ("cuerdas.sfz"), missing,
                           juce::String::fromUTF8 ("No suena: ninguna de sus muestras se puede leer. La primera que falta es muestras/no_esta.wav"),
                           juce::String::fromUTF8 ("No suena: ninguna de sus muestras se puede leer. La primera que falta es sin_muestra/muestras/no_esta.wav") });

        const auto quiet = folder.getChildFile ("muestra_muda");
        quiet.createDirectory();
        writeSilentWav (quiet.getChildFile ("muda.wav"), 44100);
        quiet.getChildFile ("muda.sfz").replaceWithText ("<region> sample=muda.wav pitch_keycenter=69\n");
        banks.push_back ({ "an SFZ whose sample is silent", quiet.getChildFile ("muda.sfz"), quiet,
                           juce::String::fromUTF8 ("No suena: sus muestras están vacías o en silencio."),
                           juce::String::fromUTF8 ("No suena: sus muestras están vacías o en silencio.") });

        testing_support::SoundFontWriter writer;
        const int zeros = writer.addSample ("cero", std::vector<int16_t> (44100, 0), 44100, 69, 0, 44000);
        writer.addPreset ("Flute", 0, 73, { writer.addInstrument ("Flute", { { 0, 127, 0, 127, zeros, { { 54, 1 } } } }) });
        const auto zeroSf2 = writer.writeTo (folder.getChildFile ("ceros.sf2"));
        banks.push_back ({ "a SoundFont whose samples are all zero", zeroSf2, zeroSf2,
                           juce::String::fromUTF8 ("No suena: sus muestras están vacías o en silencio."),
                           juce::String::fromUTF8 ("No suena: sus muestras están vacías o en silencio.") });
        return banks;
    }

    /** The same project file with another saved bank. */
    juce::File projectWithBank (const juce::File& project, const juce::File& bank, const juce::File& into)
    {
        auto xml = juce::parseXML (project);
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return {};
        xml->setAttribute ("banco", bank.getFullPathName());
        EXPECT_TRUE (xml->writeTo (into));
        return into;
    }
}

TEST_F (SoundPanel, ABankThatCannotSoundIsRefusedByTheChooserAndByAProjectAndTheOldOneKeepsPlaying)
{
    const auto working = juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_TRUE (working.existsAsFile()) << "tools/install-packages.sh installs timgm6mb-soundfont";
    const auto folder = testing_support::freshFolder ("silent-banks");
    chooseBank (working);
    ASSERT_EQ (p.sampler.getBankPath(), working.getFullPathName()) << status();
    view->reverbSlider.setValue (0.0, juce::sendNotificationSync);
    const auto project = folder.getChildFile ("con_banco.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (project));

    // The flutes, in the middle of their range, on both channels.
    const auto plays = [this] (const juce::String& when)
    {
        const auto out = playNote (0);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_GT (out.getRMSLevel (channel, 0, out.getNumSamples()), 0.001f) << when << " channel " << channel;
    };
    plays ("the working bank");
    const int serial = p.sampler.getBankSerial();

    for (const auto& silent : silentBanks (folder))
    {
        SCOPED_TRACE (silent.what);

        // Chosen with the bank button.
        chooseBank (silent.pick);
        EXPECT_EQ (p.sampler.getBankPath(), working.getFullPathName());
        EXPECT_EQ (status(), "No se pudo cargar el banco: " + silent.pickReason);
        EXPECT_EQ (view->bankButton.getButtonText(), "TimGM6mb.sf2");
        plays ("after the chooser");

        // Named by a project: the project loads, its bank does not, and the panel says why.
        const auto named = projectWithBank (project, silent.bank, folder.getChildFile ("silencioso.melvaneproj"));
        view->loadProject (named);
        EXPECT_EQ (p.sampler.getBankPath(), working.getFullPathName());
        EXPECT_EQ (status(), juce::String::fromUTF8 ("Proyecto cargado · No se pudo cargar el banco: ") + silent.reason);
        plays ("after the project");

        // The same document as a host's saved state.
        juce::MemoryBlock state;
        const auto xml = juce::parseXML (named);
        ASSERT_NE (xml, nullptr);
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        editor_kit::pumpMessages();
        EXPECT_EQ (p.sampler.getBankPath(), working.getFullPathName());
        EXPECT_EQ (status(), "No se pudo cargar el banco: " + silent.reason);
        plays ("after the host's state");

        // Loaded as a project's bank is, without the panel.
        EXPECT_FALSE (p.loadSoundBank (silent.bank));
        EXPECT_EQ (p.sampler.getErrorText(), silent.reason);
        EXPECT_EQ (p.sampler.getBankPath(), working.getFullPathName());
        plays ("after loadSoundBank");
        editor_kit::pumpMessages();
        EXPECT_EQ (p.sampler.getBankSerial(), serial);
    }
}

TEST_F (SoundPanel, ALibraryOfProgramsAndSamplesLoadsFromItsSfzFileAndComesBackWithAProject)
{
    // The usual library layout: the programs in one folder, their samples in
    // a sibling one reached through default_path.
    const auto folder = testing_support::freshFolder ("programs-and-samples");
    const auto library = folder.getChildFile ("lib");
    ASSERT_TRUE (testing_support::writeSineWav (library.getChildFile ("Samples/violin_a4.wav"), 440.0));
    const auto program = library.getChildFile ("Programs/strings.sfz");
    ASSERT_TRUE (program.getParentDirectory().createDirectory().wasOk());
    program.replaceWithText ("<control> default_path=../Samples/\n<region> sample=violin_a4.wav pitch_keycenter=69\n");
    view->reverbSlider.setValue (0.0, juce::sendNotificationSync);

    const auto playsTheLibrary = [&] (const juce::String& when)
    {
        EXPECT_EQ (p.sampler.getBankPath(), program.getFullPathName()) << when << ": " << status();
        EXPECT_EQ (view->bankButton.getButtonText(), "strings.sfz") << when;
        EXPECT_EQ (p.sampler.getPresetName (p.sampler.getPartPreset (view->selectedPart)), "strings") << when;
        const auto out = playNote (view->selectedPart);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_GT (out.getRMSLevel (channel, 0, out.getNumSamples()), 0.001f) << when << " channel " << channel;
    };

    // Chosen with the bank button.
    chooseBank (program);
    EXPECT_TRUE (status().startsWith (juce::String::fromUTF8 ("Banco: strings.sfz · 1 instrumentos"))) << status();
    playsTheLibrary ("the chooser");

    // Saved in a project, which brings it back after another bank.
    const auto project = folder.getChildFile ("biblioteca.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (project));
    chooseBank (writeTwoPresetBank (folder.getChildFile ("otro.sf2")));
    ASSERT_EQ (view->bankButton.getButtonText(), "otro.sf2") << status();
    view->loadProject (project);
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return view->bankButton.getButtonText() == "strings.sfz"; }));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Proyecto cargado")) << "nothing went wrong with its bank";
    playsTheLibrary ("the project");
}

namespace
{
    /** A bank the start-up search finds before the one that plays, and the
        English reason the window must give for passing over it. */
    struct PassedOver
    {
        juce::File file;
        juce::String reason;
        juce::String englishNote() const { return "The bank " + file.getFullPathName() + " could not be loaded: " + reason; }
    };

    /** Three banks that cannot sound where the start-up search looks first
        (the Brisolde folder), and Debian's FluidR3_GM after them (the
        Fenwald folder): garbage bytes, all-zero samples, a SoundFont cut
        after its first bytes. */
    std::vector<PassedOver> placeBanksPassedOver (const fenwald::BankSearchPlaces& places, const juce::File& fluidR3)
    {
        const auto first = places.localAppData.getChildFile ("Brisolde");
        EXPECT_TRUE (first.createDirectory().wasOk());

        const auto garbage = first.getChildFile ("Roto.sf2");
        juce::MemoryBlock bytes (4096);
        juce::Random random (20240611);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (garbage.replaceWithData (bytes.getData(), bytes.getSize()));

        testing_support::SoundFontWriter writer;
        const int zeros = writer.addSample ("cero", std::vector<int16_t> (44100, 0), 44100, 69, 0, 44000);
        writer.addPreset ("Flute", 0, 73, { writer.addInstrument ("Flute", { { 0, 127, 0, 127, zeros, { { 54, 1 } } } }) });
        const auto silent = writer.writeTo (first.getChildFile ("Silent.sf2"));

        juce::MemoryBlock whole;
        EXPECT_TRUE (silent.loadFileAsData (whole));
        const auto cut = first.getChildFile ("Corto.sf2");
        EXPECT_TRUE (cut.replaceWithData (whole.getData(), 64));

        const auto playing = places.localAppData.getChildFile ("Fenwald/FluidR3_GM.sf2");
        EXPECT_TRUE (playing.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (fluidR3.createSymbolicLink (playing, true));

        return { { garbage, "The file is not a valid SoundFont (.sf2)." },
                 { silent, "It makes no sound: its samples are empty or silent." },
                 { cut, "Incomplete SoundFont: required chunks are missing." } };
    }

    /** The language setting that windows read as they open, removed at the
        end of a scope, which ends in Spanish. */
    struct LanguageSettingRemoved
    {
        ~LanguageSettingRemoved()
        {
            languageSettingFile ("Quillmere").deleteFile();
            setLanguage (0);
        }
    };
}

TEST (StartUpBankNotes, TheWindowNamesEveryBankPassedOverInItsLanguageUntilAnotherBankTakesItsPlace)
{
    const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2"), timGm ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_TRUE (fluidR3.existsAsFile() && timGm.existsAsFile()) << "tools/install-packages.sh installs both SoundFonts";

    enum class Another { bankButton, projectBank };
    for (const auto another : { Another::bankButton, Another::projectBank })
    {
        SCOPED_TRACE (another == Another::bankButton ? "chosen with the bank button" : "brought by a project");
        const auto root = testing_support::freshFolder ("passed-over");
        fenwald::BankSearchPlaces places;
        places.localAppData = root.getChildFile ("home/.local/share");
        places.workingFolder = root.getChildFile ("cwd");
        places.workingFolder.createDirectory();
        const auto passedOver = placeBanksPassedOver (places, fluidR3);
        const generation_kit::DocumentsAt documentsAt (testing_support::freshFolder ("documents"));

        // The program starts in Spanish, searching for its bank as it always
        // does; the window opens in the language the user chose.
        const LanguageSettingRemoved languageSettingRemoved;
        const auto saved = fenwald::getBankSearchPlacesOverride();
        fenwald::setBankSearchPlacesOverride (places);
        MelvaneProcessor p;
        std::unique_ptr<MelvaneEditor> editor;
        MelvaneEditor::OrchestrateView* view = nullptr;
        const auto openWindow = [&] (const char* language)
        {
            editor.reset();
            EXPECT_TRUE (writeLanguageSetting ("Quillmere", language));
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->showCombinedTab (1);
            view = &editor->getOrchestrateView();
            editor_kit::pumpMessages();
        };
        const auto status = [&view] { return view->statusLabel.getText(); };
        openWindow ("en");
        const bool loaded = p.sampler.waitForStartupBank (60000);
        fenwald::setBankSearchPlacesOverride (saved);
        ASSERT_TRUE (loaded);
        ASSERT_EQ (p.sampler.getBankPath(), places.localAppData.getChildFile ("Fenwald/FluidR3_GM.sf2").getFullPathName());
        editor_kit::pumpUntil ([&] { return status().startsWith ("Bank: FluidR3_GM.sf2"); }, 20000);

        // Every bank passed over is named with its reason in English, on the
        // status line (whose tooltip holds what its two lines cut) and on the
        // bank button, which keeps saying it after the status line has moved on.
        EXPECT_TRUE (status().startsWith (juce::String::fromUTF8 ("Bank: FluidR3_GM.sf2 · 189 instruments · "))) << status();
        for (const auto& bank : passedOver)
        {
            SCOPED_TRACE (bank.file.getFileName());
            EXPECT_TRUE (status().contains (bank.englishNote())) << status();
            EXPECT_TRUE (view->statusLabel.getTooltip().contains (bank.englishNote())) << view->statusLabel.getTooltip();
            EXPECT_TRUE (view->bankButton.getTooltip().contains (bank.englishNote())) << view->bankButton.getTooltip();
        }
        EXPECT_FALSE (status().contains ("no se pudo") || status().contains ("El archivo") || status().contains ("SoundFont incompleto"))
            << status();

        // A window opened later in Spanish says it in Spanish.
        openWindow ("es");
        EXPECT_TRUE (status().contains ("El banco " + passedOver[0].file.getFullPathName()
                                        + " no se pudo cargar: El archivo no es un SoundFont valido (.sf2).")) << status();
        openWindow ("en");

        // Another bank in place: nothing is said any more of the banks the
        // start-up search passed over.
        if (another == Another::bankButton)
        {
            view->loadBankFile (timGm);
            ASSERT_TRUE (editor_kit::pumpUntil ([&] { return ! p.sampler.isLoadingInBackground() && ! view->chosenBankLoad; }, 20000));
            editor_kit::pumpMessages();
            EXPECT_TRUE (status().startsWith (juce::String::fromUTF8 ("Bank: TimGM6mb.sf2 · "))) << status();
        }
        else
        {
            const auto folder = testing_support::freshFolder ("passed-over-project");
            const auto project = folder.getChildFile ("con_banco.melvaneproj");
            ASSERT_TRUE (p.saveProjectFile (project));
            view->loadProject (projectWithBank (project, timGm, folder.getChildFile ("timgm.melvaneproj")));
            editor_kit::pumpUntil ([&] { return view->bankButton.getButtonText() == "TimGM6mb.sf2"; }, 20000);
        }
        EXPECT_EQ (p.sampler.getBankPath(), timGm.getFullPathName());
        EXPECT_EQ (view->bankButton.getTooltip(), timGm.getFullPathName());
        for (const auto& bank : passedOver)
        {
            SCOPED_TRACE (bank.file.getFileName());
            EXPECT_FALSE (status().contains (bank.file.getFileName())) << status();
            EXPECT_FALSE (view->statusLabel.getTooltip().contains (bank.file.getFileName())) << view->statusLabel.getTooltip();
        }

        // Nor does a window opened after that.
        openWindow ("en");
        EXPECT_FALSE (status().contains ("could not be loaded")) << status();
        EXPECT_EQ (view->bankButton.getTooltip(), timGm.getFullPathName());
        editor.reset();
    }
}
