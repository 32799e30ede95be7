// The meter's window under a display: choices, level text, calibration line,
// correction and its picture.

#include "meter/MedidorEditor.h"
#include "meter/MedidorProcessor.h"
#include "meterlink/SlotWords.h"
#include "tests/TestEnvironment.h"
#include "tests/meter/MeterBlockForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    struct MeterWindow : ::testing::Test
    {
        void SetUp() override
        {
            block = getMedidorBlock();
            ASSERT_NE (block, nullptr);
            for (auto& s : block->slots)
                storeWord (s.inUse, 0);
            storeWord (block->calibrationFlags, 0);
        }

        MedidorSharedBlock* block = nullptr;
    };
}

TEST_F (MeterWindow, OpensOnThePinnedPartAndTrack)
{
    MedidorProcessor meter;
    meter.setParteFija (40);
    storeWord (block->calibrationFlags, 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
    EXPECT_EQ (e.getWidth(), 440);
    EXPECT_EQ (e.getHeight(), 280);
    EXPECT_EQ (e.partChoiceBox().getSelectedId(), 6);
    EXPECT_EQ (e.trackChoiceBox().getSelectedId(), 2);
    EXPECT_TRUE (e.trackChoiceBox().isEnabled());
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

TEST_F (MeterWindow, OffersShortAndLayerTracksOnlyWhileTheFileHoldsThem)
{
    MedidorProcessor meter;
    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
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
    EXPECT_EQ (e.calibrationText(), "Medido: " + MedidorEditor::partDisplayNameFromBlock (40, 0) + ", -18.2 LUFS");
    EXPECT_TRUE (e.calibrationText().contains (" (corto)"));
    EXPECT_EQ (e.eqSummaryText(), "paso alto 80 Hz, cuerpo +1.5 dB, brillo -2.0 dB");
    EXPECT_DOUBLE_EQ (e.correctionSlider().getValue(), 3.0);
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
