// The balance tab against a shared block of this test program's own, with
// meters of other processes written from the block's byte layout alone: the
// table's rows, the corrections the view computes, and what the meters
// receive when the view sends them.

#include "core/StateLock.h"
#include "editor/EquilibrioView.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/SlotWords.h"
#include "platform/MillisecondClock.h"
#include "platform/SharedMemory.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unistd.h>

using editor_kit::click;

namespace
{
    /** Named before any view opens a block, so that no editor test of this
        program touches the user's real block; removed when the program ends. */
    const std::string testBlockName = [] {
        const auto name = "/QuillmereEditorTest." + std::to_string (::getpid());
        useMedidorBlockObjectName (name);
        std::atexit ([] { platform::removeSharedMemory ("/QuillmereEditorTest." + std::to_string (::getpid())); });
        return name;
    }();

    constexpr uint32_t now = 7000000;

    /** A meter process: "claim" a slot or read its "command" words. */
    juce::String foreignMeter (const juce::StringArray& arguments)
    {
        juce::StringArray command { "/usr/bin/python3", juce::File (QUILLMERE_TEST_DATA).getChildFile ("foreign_meter.py").getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command))
            return "cannot start";
        const auto out = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0 ? out.trim() : "failed: " + out;
    }

    /** The command sequence and gain a meter's slot holds. */
    std::pair<int, double> commandOf (int slot)
    {
        const auto words = juce::StringArray::fromTokens (foreignMeter ({ "command", testBlockName, juce::String (slot) }), " ", "");
        return { words[0].getIntValue(), words[1].getDoubleValue() };
    }

    struct BalanceTab : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> editor;
        EquilibrioView* view = nullptr;
        MedidorSharedBlock* block = nullptr;

        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            platform::setMillisecondCounterSource ([] { return now; });
            block = getMedidorBlock();
            ASSERT_NE (block, nullptr);
            for (auto& slot : block->slots)
                storeWord (slot.inUse, 0);
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->showCombinedTab (3);
            view = &editor->getEquilibrioView();
        }

        void TearDown() override
        {
            editor.reset();
            platform::setMillisecondCounterSource ({});
        }

        juce::String status() const { return view->statusLine.getText(); }

        const EquilibrioView::Row* rowOf (const juce::String& track) const
        {
            for (const auto& row : view->getRows())
                if (row.track == track)
                    return &row;
            return nullptr;
        }
    };
}

TEST (BalanceCells, CorrectionMeasuredAndHighPassTexts)
{
    const testing_support::ScopedLanguage spanish (0);
    using V = EquilibrioView;
    V::Row row;
    const struct { double correction; const char* text; bool grey; } corrections[] = {
        { 0.04, "+0.0 dB", true }, { 0.0, "+0.0 dB", true }, { -0.04, "-0.0 dB", true },
        { 0.05, "+0.1 dB", false }, { -2.25, "-2.3 dB", false }, { 13.0, "+13.0 dB", false } };
    for (const auto& c : corrections)
    {
        row.correction = c.correction;
        const auto cell = V::cellFor (row, V::correctionColumn);
        EXPECT_EQ (cell.text, c.text) << c.correction;
        EXPECT_EQ (cell.grey, c.grey) << c.correction;
    }
    EXPECT_EQ (V::cellFor (row, V::meterColumn).text, "sin medidor");
    EXPECT_TRUE (V::cellFor (row, V::meterColumn).grey);
    EXPECT_EQ (V::cellFor (row, V::measuredColumn).text, "-");
    EXPECT_EQ (V::cellFor (row, V::highPassColumn).text, "-");
    EXPECT_EQ (V::cellFor (row, V::colourColumn).text, "-");
    row.isMeasured = true;
    row.measured = -23.45;
    row.highPass = 42.5;
    row.meterState = 3;
    row.meterLevel = -95.0f;
    EXPECT_EQ (V::cellFor (row, V::measuredColumn).text, "-23.5 LUFS");
    EXPECT_EQ (V::cellFor (row, V::highPassColumn).text, "43 Hz");
    EXPECT_EQ (V::cellFor (row, V::meterColumn).text, "midiendo"); // -90 LUFS or below: no level
    row.meterLevel = -31.0f;
    EXPECT_EQ (V::cellFor (row, V::meterColumn).text, "midiendo -31.0");
}

TEST_F (BalanceTab, TheTableHasOneRowPerTrackOfTheCalibrationFile)
{
    // A window opened on another tab reads no meter until the balance tab shows.
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    editor->showCombinedTab (1);
    view = &editor->getEquilibrioView();
    editor->refreshAllViews();
    EXPECT_TRUE (view->getRows().empty());
    editor->showCombinedTab (3);
    EXPECT_EQ (view->getRows().size(), 35u);

    const struct { bool split, layer; size_t rows; } cases[] = { { false, false, 35 }, { false, true, 58 }, { true, false, 58 }, { true, true, 81 } };
    for (const auto& c : cases)
    {
        {
            const StateLock lock (p.stateLock);
            p.bounce.bounceSplit = c.split;
            p.bounce.bounceCapa = c.layer;
        }
        view->refresh();
        EXPECT_EQ (view->getRows().size(), c.rows) << c.split << c.layer;
        EXPECT_EQ (view->table.getNumRows(), (int) c.rows);
        for (const auto& row : view->getRows())
            EXPECT_NE (row.track, p.bounceTrackLabel (melodyGuidePart));
    }
    // In calibration order: the short tracks follow the 35 long ones.
    EXPECT_EQ (view->getRows()[0].track, p.bounceTrackLabel (0));
    EXPECT_EQ (view->getRows()[35].track, p.bounceTrackLabel (36));
    EXPECT_EQ (view->countLine.getText(), "0 medidores abiertos.");

    // A correction too small to show is grey "+0.0 dB" in the row that holds it.
    {
        const StateLock lock (p.stateLock);
        p.bounce.equilibrio[2] = 0.04;
    }
    view->refreshMeters();
    const auto cell = EquilibrioView::cellFor (view->getRows()[2], EquilibrioView::correctionColumn);
    EXPECT_EQ (cell.text, "+0.0 dB");
    EXPECT_TRUE (cell.grey);
}

TEST_F (BalanceTab, WithoutMetersTheActionsSayThereIsNothing)
{
    click (view->computeButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración."));
    click (view->sendButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No hay ningún medidor abierto que sepa su parte."));

    // A live meter that serves no track receives nothing either.
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "6", juce::String (now), "-1", "-1", "-1000" }), "");
    view->refreshMeters();
    EXPECT_EQ (view->countLine.getText(), "1 medidores abiertos.");
    click (view->sendButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No hay ningún medidor abierto que sepa su parte."));
    EXPECT_EQ (commandOf (6).first, 0);
}

TEST_F (BalanceTab, TwoMetersOfOtherProcessesReceiveTheCorrectionsTheViewComputed)
{
    // Flutes measured at -30 LUFS, violins I at -10 with band levels.
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "3", juce::String (now), "0", "0", "-30" }), "");
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "9", juce::String (now), "11", "11", "-10", "-10" }), "");
    view->refreshMeters();
    EXPECT_EQ (view->countLine.getText(), "2 medidores abiertos.");

    const auto* flutes = rowOf (p.bounceTrackLabel (0));
    ASSERT_NE (flutes, nullptr);
    EXPECT_EQ (flutes->meterState, 4);
    EXPECT_TRUE (flutes->isMeasured);
    EXPECT_EQ (EquilibrioView::cellFor (*flutes, EquilibrioView::meterColumn).text, "medido -30.0");

    click (view->computeButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Corrección calculada con 2 partes medidas."));
    EXPECT_EQ (p.getUndoLabel(), "equilibrio");
    flutes = rowOf (p.bounceTrackLabel (0));
    const auto* violins = rowOf (p.bounceTrackLabel (11));
    ASSERT_NE (violins, nullptr);
    const double fluteGain = flutes->correction, violinGain = violins->correction;
    EXPECT_NE (fluteGain, 0.0);
    EXPECT_NE (violinGain, 0.0);

    // On screen: the flutes' badge in the "medido" green, the bars gold up and blue down.
    const auto image = view->table.createComponentSnapshot (view->table.getLocalBounds(), true, 1.0f);
    auto& header = view->table.getHeader();
    auto cellAt = [&] (int columnId, int row) { return header.getColumnPosition (header.getIndexOfColumnId (columnId, true))
                                                     .withY (view->table.getHeaderHeight() + row * 22).withHeight (22); };
    const auto badge = cellAt (EquilibrioView::meterColumn, 0);
    EXPECT_EQ (image.getPixelAt (badge.getX() + 8, badge.getCentreY()), juce::Colour (0xff4f9d5a));
    for (const auto& [row, gain, colour] : { std::make_tuple (0, fluteGain, juce::Colour (0xffd9b13b)),
                                             std::make_tuple (11, violinGain, juce::Colour (0xff6f95c9)) })
    {
        const auto cell = cellAt (EquilibrioView::correctionColumn, row);
        const float x0 = std::min (cell.getWidth() / 2.0f, 62.0f), barWidth = cell.getWidth() - x0 - 6.0f;
        const float middleOfFill = x0 + barWidth / 2.0f + (float) (gain / 12.0) * barWidth / 4.0f;
        ASSERT_GT (std::abs (gain / 12.0) * barWidth / 2.0, 4.0) << "bar too short to sample";
        EXPECT_EQ (image.getPixelAt (cell.getX() + juce::roundToInt (middleOfFill), cell.getCentreY()), colour) << row;
    }

    click (view->sendButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Corrección enviada a 2 medidores."));
    // The command word is a float32: the meter receives the nearest float.
    const double fluteSent = static_cast<float> (fluteGain), violinSent = static_cast<float> (violinGain);
    EXPECT_EQ (commandOf (3), std::make_pair (1, fluteSent));
    EXPECT_EQ (commandOf (9), std::make_pair (1, violinSent));

    // Reset clears the project's correction, not the meters', until the next send.
    click (view->resetButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Corrección a cero. Pulsa «Aplicar a los medidores» para quitarla también de ellos."));
    EXPECT_EQ (rowOf (p.bounceTrackLabel (0))->correction, 0.0);
    EXPECT_EQ (rowOf (p.bounceTrackLabel (0))->highPass, 0.0);
    EXPECT_EQ (commandOf (3), std::make_pair (1, fluteSent));
    click (view->sendButton);
    EXPECT_EQ (commandOf (3), std::make_pair (2, 0.0));
    EXPECT_EQ (commandOf (9), std::make_pair (2, 0.0));

    // Undo brings the computed correction back into the table.
    ASSERT_TRUE (p.undo());
    view->refreshMeters();
    EXPECT_EQ (rowOf (p.bounceTrackLabel (0))->correction, fluteGain);
}

TEST_F (BalanceTab, SwitchesAreUndoableAndTheDragButtonListsTheCalibrationFile)
{
    const bool eqBefore = view->eqSwitch.getToggleState();
    click (view->cc7Switch);
    EXPECT_TRUE (p.bounce.equilibrioCC7);
    EXPECT_EQ (p.getUndoLabel(), "equilibrio");
    click (view->eqSwitch);
    EXPECT_EQ (p.bounce.ecualizar, ! eqBefore);
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (p.bounce.equilibrioCC7);
    EXPECT_FALSE (view->cc7Switch.getToggleState());
    EXPECT_EQ (view->eqSwitch.getToggleState(), eqBefore);

    juce::StringArray files;
    ASSERT_TRUE (view->dragButton.filesForDrag (files));
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (juce::File (files[0]).existsAsFile());
    EXPECT_EQ (juce::File (files[0]).getFileName(), "calibracion.mid");

    // A file that cannot be written: the reason, and no drag.
    const juce::File calibration (files[0]);
    calibration.deleteFile();
    calibration.createDirectory();
    files.clear();
    EXPECT_FALSE (view->dragButton.filesForDrag (files));
    EXPECT_TRUE (files.isEmpty());
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No se ha podido escribir el MIDI de calibración: ")
                             + calibration.getFullPathName() + ": " + juce::String (std::strerror (EISDIR)));
}

TEST_F (BalanceTab, ACorrectionHeldAtTheLimitNamesTheTrackAndWhatItLacks)
{
    // Flutes at -20 and violins I at -14 LUFS set the median (17 dB under
    // their targets); the timpani at -46.2 needs +29.2 dB, of which a meter
    // applies 24: it ends 5.2 dB under its target.
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "3", juce::String (now), "0", "0", "-20" }), "");
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "4", juce::String (now), "11", "11", "-14" }), "");
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "5", juce::String (now), "8", "8", "-46.2" }), "");
    click (view->computeButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Corrección calculada con 3 partes medidas. Al tope de ±24 dB: ")
                             + p.bounceTrackLabel (8) + juce::String::fromUTF8 (" (5.2 dB por debajo de su objetivo)."));
    EXPECT_EQ (rowOf (p.bounceTrackLabel (8))->correction, 24.0);

    // A track far too loud ends over its target; in English too.
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "5", juce::String (now), "8", "8", "13" }), "");
    const testing_support::ScopedLanguage english (1);
    click (view->computeButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Correction worked out from 3 measured parts. At the ±24 dB limit: ")
                             + p.bounceTrackLabel (8) + " (3.0 dB over its target).");

    // Within the limit: no word of it.
    ASSERT_EQ (foreignMeter ({ "claim", testBlockName, "5", juce::String (now), "8", "8", "-30" }), "");
    click (view->computeButton);
    EXPECT_FALSE (status().contains ("24 dB")) << status();
}
