// The meter's window under a display: choices, level text, calibration line,
// correction and its picture.

#include "meter/MedidorEditor.h"
#include "meter/MedidorProcessor.h"
#include "language/Translation.h"
#include "meterlink/MedidorBlockFile.h"
#include "meterlink/SlotWords.h"
#include "meterlink/SteadyMillis.h"
#include "tests/TestEnvironment.h"
#include "tests/meter/CalibrationPlayback.h"
#include "tests/meter/MeterBlockForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
    // Before each test, every slot of the shared block is freed, and the calibration flags and the
    // main side's read beat are zeroed. A test therefore starts with no other meters, no
    // calibration split published, and no main side reading.
    struct MeterWindow : ::testing::Test
    {
        void SetUp() override
        {
            block = getMedidorBlock();
            ASSERT_NE (block, nullptr);
            for (auto& s : block->slots)
                storeWord (s.inUse, 0);
            storeWord (block->calibrationFlags, 0);
            storeWord (block->mainReadBeat, 0);
        }

        MedidorSharedBlock* block = nullptr;
    };
}

TEST_F (MeterWindow, OpensOnThePinnedPartAndTrack)
{
    MedidorProcessor meter;
    meter.setParteFija (40);
    // Calibration flag 1 is set before the editor is built, so the track choice opens enabled.
    storeWord (block->calibrationFlags, 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
    EXPECT_EQ (e.getWidth(), 440);
    EXPECT_EQ (e.getHeight(), 280);
    EXPECT_EQ (e.partChoiceBox().getSelectedId(), 6);
    EXPECT_EQ (e.trackChoiceBox().getSelectedId(), 2);
    EXPECT_TRUE (e.trackChoiceBox().isEnabled());
    // A place in the block, but no main plug-in reading it yet.
    EXPECT_TRUE (meter.isConnected());
    EXPECT_EQ (e.connectionText(), juce::String::fromUTF8 ("Sin conexión con el plugin principal: aplica su corrección guardada. "
                                                           "El plugin principal no está leyendo este medidor: lo lee mientras tiene su pestaña Equilibrio a la vista."));
    // Stamps the block as read by the main side. timerCallback is then called directly instead of
    // waiting for the editor's timer, and it refreshes the texts.
    readMetersAsMainSide (steadyMillis());
    e.timerCallback();
    EXPECT_EQ (e.connectionText(), "Conectado: el plugin principal ve este medidor.");
    EXPECT_EQ (e.levelText(), "Oye: silencio");
    EXPECT_EQ (e.eqSummaryText(), "sin ecualización todavía");

    // A percussion part: no track choice, track type 0 whatever it shows.
    e.partChoiceBox().setSelectedId (26 + 3, juce::sendNotificationSync);
    EXPECT_EQ (meter.getParteFija(), 27);
    EXPECT_FALSE (e.trackChoiceBox().isEnabled());
    e.partChoiceBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (meter.getParteFija(), -1);
}

// With flags 0, only the first track item is enabled. Flags 3 also enable items 2 and 3 at the
// next refresh.
TEST_F (MeterWindow, OffersShortAndLayerTracksOnlyWhileTheFileHoldsThem)
{
    MedidorProcessor meter;
    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
    // Id 6 selects part 4.
    e.partChoiceBox().setSelectedId (2 + 4, juce::sendNotificationSync);
    e.timerCallback();
    EXPECT_TRUE (e.trackChoiceBox().isItemEnabled (1));
    EXPECT_FALSE (e.trackChoiceBox().isItemEnabled (2));
    EXPECT_FALSE (e.trackChoiceBox().isItemEnabled (3));
    storeWord (block->calibrationFlags, 3);
    e.timerCallback();
    EXPECT_TRUE (e.trackChoiceBox().isItemEnabled (2));
    EXPECT_TRUE (e.trackChoiceBox().isItemEnabled (3));
    e.trackChoiceBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (meter.getParteFija(), 4 + 72);
}

// The state is restored from a "Medidor" value tree with no body or brightness frequencies set.
TEST_F (MeterWindow, ShowsTheMeasurementAndTheCorrection)
{
    MedidorProcessor meter;
    juce::ValueTree tree ("Medidor");
    tree.setProperty ("parteMedida", 40, nullptr);
    tree.setProperty ("medido", -18.25, nullptr);
    tree.setProperty ("pasoAlto", 80.0, nullptr);
    tree.setProperty ("cuerpoDb", 1.5, nullptr);
    tree.setProperty ("brilloDb", -2.0, nullptr);
    tree.setProperty ("ganancia", 3.0, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    meter.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));

    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
    // −18.25 is shown with one decimal, as −18.2. Code 40 is a short track, so the name carries "
    // (corto)".
    EXPECT_EQ (e.calibrationText(), "Medido: " + MedidorEditor::partDisplayNameFromBlock (40, 0) + ", -18.2 LUFS");
    EXPECT_TRUE (e.calibrationText().contains (" (corto)"));
    EXPECT_EQ (e.eqSummaryText(), "paso alto 80 Hz, cuerpo +1.5 dB, brillo -2.0 dB");
    EXPECT_DOUBLE_EQ (e.correctionSlider().getValue(), 3.0);
    // Part 4 gets no suffix with second argument 0 and " (largo)" with 1. Part 30 gets no suffix
    // even with 1.
    EXPECT_FALSE (MedidorEditor::partDisplayNameFromBlock (4, 0).contains ("("));
    EXPECT_TRUE (MedidorEditor::partDisplayNameFromBlock (4, 1).endsWith (" (largo)"));
    EXPECT_FALSE (MedidorEditor::partDisplayNameFromBlock (30, 1).contains ("("));

    // A command moves the slider within a refresh.
    meter.setGanancia (-7.5f);
    e.timerCallback();
    EXPECT_DOUBLE_EQ (e.correctionSlider().getValue(), -7.5);

    // The picture: the dark background and the gold mark of -18.2 LUFS.
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff15171eu);
    // QUILLMERE_KEEP_SNAPSHOTS=folder keeps the picture for a look.
    const char* keep = std::getenv ("QUILLMERE_KEEP_SNAPSHOTS");
    const auto folder = keep != nullptr ? juce::File (keep) : testing_support::freshFolder ("snapshots");
    folder.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (folder.getChildFile ("medidor.png"));
    EXPECT_TRUE (png.writeImageToStream (image, out));
}

namespace
{
    /** The label that shows this text, whatever its class. */
    const juce::Label* labelShowing (const juce::Component& editor, const juce::String& text)
    {
        for (auto* child : editor.getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (child); label != nullptr && label->getText() == text)
                return label;
        return nullptr;
    }

    /** Every word of the text fits the label: laid out in the label's font,
        wrapped at its width (less its border), the lines take no more than
        its height; and the label lies inside the window, above the next row. */
    void expectWhole (const juce::Component& editor, const juce::String& text, const juce::Component* below)
    {
        SCOPED_TRACE (text);
        const auto* label = labelShowing (editor, text);
        // A failed assertion here returns from the helper only; the calling test keeps running.
        ASSERT_NE (label, nullptr);
        juce::AttributedString attributed;
        attributed.setText (text);
        attributed.setFont (label->getFont());
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        const auto border = label->getBorderSize();
        layout.createLayout (attributed, static_cast<float> (label->getWidth() - border.getLeftAndRight()));
        EXPECT_LE (std::ceil (layout.getHeight()) + border.getTopAndBottom(), label->getHeight());
        EXPECT_TRUE (editor.getLocalBounds().contains (label->getBounds()));
        if (below != nullptr)
            EXPECT_LE (label->getBottom(), below->getY());
    }
}

// Every slot is held and beating now, so each new meter finds no place and shows its long
// explanations. The checks cover automatic and pinned meters, in Spanish and English.
TEST_F (MeterWindow, EveryMessageShowsWholeInBothLanguages)
{
    // Every place held by a live meter: the meter has no connection and says why.
    for (auto& s : block->slots)
    {
        // A slot in use whose heartbeat is current cannot be taken over, so the meter stays
        // unconnected.
        storeWord (s.inUse, 1);
        storeWord (s.heartbeat, steadyMillis());
    }
    struct Case { const char* what; int pinned; int played; int language; };
    for (const auto& c : { Case { "automatic, another session's file", -1, 40, 0 }, Case { "the same in English", -1, 40, 1 },
                           Case { "pinned in a new session", 40, 4, 0 }, Case { "the same in English", 40, 4, 1 } })
    {
        SCOPED_TRACE (c.what);
        // The language applies only until the end of this pass.
        const testing_support::ScopedLanguage language (c.language);
        MedidorProcessor meter;
        meter_test::FakePlayHead head;
        // The fake play head supplies the positions that playCalibration advances.
        meter.setPlayHead (&head);
        meter.setParteFija (c.pinned);
        meter.prepareToPlay (48000.0, 512);
        meter_test::playCalibration (meter, head, c.played);
        // Built directly: createEditor would put the saved language back.
        MedidorEditor e (meter);
        e.timerCallback();
        ASSERT_FALSE (meter.isConnected());
        // The lengths make sure the layout check really deals with long, wrapped messages.
        EXPECT_GT (e.calibrationText().length(), 100);
        EXPECT_GT (e.connectionText().length(), 150);
        // tr finds the correction label's text in the current language; the calibration text must
        // end above that label.
        expectWhole (e, e.calibrationText(), labelShowing (e, tr ("Corrección")));
        expectWhole (e, e.connectionText(), nullptr);
        EXPECT_EQ (e.getWidth(), 440);

        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        const char* keep = std::getenv ("QUILLMERE_KEEP_SNAPSHOTS");
        const auto folder = keep != nullptr ? juce::File (keep) : testing_support::freshFolder ("snapshots");
        folder.createDirectory();
        juce::PNGImageFormat png;
        juce::FileOutputStream out (folder.getChildFile ("medidor-mensajes-" + juce::String (c.pinned < 0 ? "auto" : "fija")
                                                         + (c.language == 0 ? "-es" : "-en") + ".png"));
        EXPECT_TRUE (png.writeImageToStream (image, out));
    }
    // Frees the slots again so later tests find an empty block.
    for (auto& s : block->slots)
        storeWord (s.inUse, 0);
}

// Half of a fresh processor's state is given to a new meter. The meter rejects it, keeps a copy of
// the bytes as a file in a folder under XDG_DATA_HOME, and shows a notice that names the file and
// the folder.
TEST_F (MeterWindow, AStateItCouldNotReadIsToldWholeInBothLanguages)
{
    const auto kept = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Quillmere/estados-rechazados");
    // The folder is emptied first, so only copies made here are counted.
    kept.deleteRecursively();
    juce::MemoryBlock cut;
    {
        MedidorProcessor source;
        source.getStateInformation (cut);
        // Halving the size leaves data that cannot be read as a state.
        cut.setSize (cut.getSize() / 2);
    }
    for (const int language : { 0, 1 })
    {
        SCOPED_TRACE (language);
        const testing_support::ScopedLanguage scoped (language);
        MedidorProcessor meter;
        meter.setStateInformation (cut.getData(), static_cast<int> (cut.getSize()));
        MedidorEditor e (meter);
        e.timerCallback();
        const auto copies = kept.findChildFiles (juce::File::findFiles, false);
        // Both passes reject the same bytes, yet the folder holds one file on the second pass, so
        // a repeated rejection does not add a copy.
        ASSERT_EQ (copies.size(), 1);
        // The notice is assembled from the same translated pieces in the current language, so it
        // must match a label exactly.
        const auto notice = tr ("El medidor no ha podido leer el estado que le da el anfitrión y sigue con los ajustes que tenía.")
                          + tr (" Lo que no se ha podido leer se conserva tal cual como ") + copies[0].getFileName()
                          + tr (" en la carpeta ") + kept.getFullPathName() + "."
                          + tr (" El anfitrión lo sigue guardando tal cual hasta que cambien la corrección, la parte o la medida del medidor.");
        if (language == 1)
            EXPECT_TRUE (notice.startsWith ("The meter could not read the state the host gave it and keeps the settings it had. "
                                            "What could not be read is kept as it was as estado-medidor-"));
        expectWhole (e, notice, nullptr);
        // The connection text must end above the notice label.
        expectWhole (e, e.connectionText(), labelShowing (e, notice));
        EXPECT_EQ (e.getWidth(), 440);
        // The window grows taller than the usual 280 to fit the notice row.
        EXPECT_GT (e.getHeight(), 280);
    }
}
