// A host state the meter cannot read (cut short, bad bytes, another
// program's data) is the user's work all the same: it is kept on the disk
// byte for byte, the window says so and where, and the host gets it back as
// it came while the meter holds nothing of the user's.

#include "meter/MedidorEditor.h"
#include "meter/MedidorProcessor.h"
#include "language/Translation.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/SlotWords.h"
#include "tests/TestEnvironment.h"
#include "tests/meter/CalibrationPlayback.h"
#include "tests/meter/DamagedMeterStates.h"
#include "tests/meter/MeterBlockForTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    /** Where the user finds what the meter could not read. */
    juce::File keptFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Quillmere/estados-rechazados");
    }

    class MeterRefusedState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            block = getMedidorBlock();
            ASSERT_NE (block, nullptr);
            meter_test::freeEverySlot (*block);
            keptFolder().getParentDirectory().deleteRecursively();
        }

        MedidorSharedBlock* block = nullptr;
    };

    juce::MemoryBlock saved (MedidorProcessor& meter)
    {
        juce::MemoryBlock bytes;
        meter.getStateInformation (bytes);
        return bytes;
    }

    /** The user's state and its damages, the last one empty. */
    std::vector<meter_test::DamagedState> damagesOf (const juce::MemoryBlock& users)
    {
        auto damages = meter_test::damagedMeterStates (users);
        damages.push_back ({ "empty", {} });
        return damages;
    }

    juce::Array<juce::File> keptFiles()
    {
        return keptFolder().findChildFiles (juce::File::findFiles, false);
    }

    /** Every text the window shows, one label a line. */
    juce::String windowText (MedidorEditor& window)
    {
        window.timerCallback();
        juce::StringArray texts;
        for (auto* child : window.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
        return texts.joinIntoString ("\n");
    }

    const juce::String refusedText = juce::String::fromUTF8 ("El medidor no ha podido leer el estado que le da el anfitrión y sigue con los ajustes que tenía.");
    const juce::String handedBackText = juce::String::fromUTF8 (" El anfitrión lo sigue guardando tal cual hasta que cambien la corrección, la parte o la medida del medidor.");

    /** The window names the refusal and the copy's file and folder. */
    void expectToldAndKept (MedidorEditor& window, const juce::File& kept)
    {
        const auto text = windowText (window);
        EXPECT_TRUE (text.contains (refusedText)) << text;
        EXPECT_TRUE (text.contains (kept.getFileName() + juce::String::fromUTF8 (" en la carpeta ") + kept.getParentDirectory().getFullPathName()))
            << text;
    }

    /** Blocks of quiet noise through the meter, as a host playing the song. */
    void play (MedidorProcessor& meter, int blocks)
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    audio.setSample (ch, i, 0.05f * (2.0f * random.nextFloat() - 1.0f));
            meter.processBlock (audio, midi);
        }
    }
}

TEST_F (MeterRefusedState, AStateItCannotReadGoesBackToTheHostUntilSomethingChangesAndIsKeptAndTold)
{
    const auto users = meter_test::usersMeterState();
    ASSERT_EQ (users.getSize(), 197u);
    juce::MemoryBlock defaults;
    {
        MedidorProcessor fresh;
        defaults = saved (fresh);
    }

    struct Change
    {
        const char* what;
        std::function<void (MedidorProcessor&, MedidorEditor&, MedidorSharedBlock&)> make;
    };
    const Change changes[] = {
        { "a correction on the slider", [] (MedidorProcessor&, MedidorEditor& e, MedidorSharedBlock&) {
             e.correctionSlider().setValue (2.0, juce::sendNotificationSync); } },
        { "a calibration sync through the link", [] (MedidorProcessor& m, MedidorEditor&, MedidorSharedBlock& b) {
             postSlotCommand (b.slots[0], { 6.5f, 80.0f, 250.0f, 1.5f, 5000.0f, -2.0f, true });
             play (m, 1); } },
        { "a part pinned", [] (MedidorProcessor&, MedidorEditor& e, MedidorSharedBlock&) {
             e.partChoiceBox().setSelectedId (6, juce::sendNotificationSync); } },
        { "the equaliser switched off", [] (MedidorProcessor&, MedidorEditor& e, MedidorSharedBlock&) {
             e.ecualizarButton().setToggleState (false, juce::sendNotificationSync); } },
        { "a calibration measured", [] (MedidorProcessor& m, MedidorEditor&, MedidorSharedBlock&) {
             meter_test::FakePlayHead head;
             m.setPlayHead (&head);
             meter_test::playCalibration (m, head, 4);
             m.setPlayHead (nullptr); } },
    };

    for (const auto& damage : damagesOf (users))
    {
        if (damage.bytes.isEmpty())
        {
            // Nothing to keep and nothing to tell.
            SetUp();
            MedidorProcessor meter;
            meter.setStateInformation (nullptr, 0);
            MedidorEditor window (meter);
            EXPECT_TRUE (saved (meter) == defaults);
            EXPECT_TRUE (keptFiles().isEmpty());
            EXPECT_FALSE (windowText (window).contains (refusedText));
            EXPECT_EQ (window.getHeight(), 280);
            continue;
        }
        for (const auto& change : changes)
        {
            SCOPED_TRACE (std::string (damage.what) + ", then " + change.what);
            SetUp();
            MedidorProcessor meter;
            ASSERT_TRUE (meter.isConnected());
            meter.prepareToPlay (48000.0, 512);
            meter.setStateInformation (damage.bytes.getData(), static_cast<int> (damage.bytes.getSize()));
            MedidorEditor window (meter);
            EXPECT_EQ (meter.getGanancia(), 0.0f);

            // The host saves its song, while the song plays and the window is open.
            play (meter, 50);
            for (int save = 0; save < 2; ++save)
                EXPECT_TRUE (saved (meter) == damage.bytes);
            const auto kept = keptFiles();
            ASSERT_EQ (kept.size(), 1);
            EXPECT_TRUE (kept[0].getFileName().startsWith ("estado-medidor-"));
            juce::MemoryBlock onDisk;
            ASSERT_TRUE (kept[0].loadFileAsData (onDisk));
            EXPECT_TRUE (onDisk == damage.bytes);
            expectToldAndKept (window, kept[0]);
            EXPECT_TRUE (windowText (window).contains (handedBackText));
            EXPECT_GT (window.getHeight(), 280);

            change.make (meter, window, *block);
            const auto after = saved (meter);
            EXPECT_FALSE (after == damage.bytes);
            EXPECT_FALSE (after == defaults);
            EXPECT_TRUE (saved (meter) == after);
            // What the host now keeps reads back whole in the next session.
            MedidorProcessor next;
            next.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
            EXPECT_TRUE (saved (next) == after);
            // The copy stays and the window still names it, but no longer
            // says that the host keeps the damaged state.
            EXPECT_EQ (keptFiles().size(), 1);
            expectToldAndKept (window, kept[0]);
            EXPECT_FALSE (windowText (window).contains (handedBackText));
        }
    }
}

TEST_F (MeterRefusedState, AMeterHoldingTheUsersStateKeepsItWhenGivenADamagedOne)
{
    const auto users = meter_test::usersMeterState();
    for (const auto& damage : damagesOf (users))
    {
        SCOPED_TRACE (damage.what);
        SetUp();
        MedidorProcessor meter;
        meter.setStateInformation (users.getData(), static_cast<int> (users.getSize()));
        meter.setStateInformation (damage.bytes.getData(), static_cast<int> (damage.bytes.getSize()));
        EXPECT_EQ (meter.getGanancia(), 6.5f);
        EXPECT_TRUE (saved (meter) == users);

        MedidorEditor window (meter);
        EXPECT_FALSE (windowText (window).contains (handedBackText));
        const auto kept = keptFiles();
        if (damage.bytes.isEmpty())
        {
            EXPECT_TRUE (kept.isEmpty());
            EXPECT_FALSE (windowText (window).contains (refusedText));
            continue;
        }
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (kept[0].loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == damage.bytes);
        expectToldAndKept (window, kept[0]);

        // A state that reads puts the window's notice away.
        meter.setStateInformation (users.getData(), static_cast<int> (users.getSize()));
        EXPECT_FALSE (windowText (window).contains (refusedText));
    }
}

TEST_F (MeterRefusedState, ASongOpenedTwiceKeepsOneCopyAndACopyTheDiskRefusesIsToldWithItsReason)
{
    const auto damaged = meter_test::damagedMeterStates (meter_test::usersMeterState())[0].bytes;
    for (int opening = 0; opening < 2; ++opening)
    {
        MedidorProcessor meter;
        meter.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
        EXPECT_TRUE (saved (meter) == damaged);
    }
    EXPECT_EQ (keptFiles().size(), 1);

    // The data folder's "Quillmere" is a file: no copy can be made. The host
    // still gets the bytes back, and the window says why there is no copy.
    const auto product = keptFolder().getParentDirectory();
    ASSERT_TRUE (product.deleteRecursively());
    ASSERT_TRUE (product.replaceWithText ("no es una carpeta"));
    MedidorProcessor meter;
    meter.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    EXPECT_TRUE (saved (meter) == damaged);
    MedidorEditor window (meter);
    const auto text = windowText (window);
    EXPECT_TRUE (text.contains (refusedText)) << text;
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 (" No se ha podido guardar una copia de lo que no se ha podido leer: ")
                                + keptFolder().getFullPathName()))
        << text;
    EXPECT_TRUE (text.contains (handedBackText)) << text;
    EXPECT_TRUE (product.deleteFile());
}
