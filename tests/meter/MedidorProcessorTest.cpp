// The meter processor: its slot, the commands it takes, the gain ramp, its
// saved state, its buses, and a calibration heard through a host play head.

#include "meter/MedidorEditor.h"
#include "meter/MedidorProcessor.h"
#include "meterlink/MedidorBlockFile.h"
#include "meterlink/PartCodes.h"
#include "meterlink/SlotWords.h"
#include "meterlink/SteadyMillis.h"
#include "platform/MillisecondClock.h"
#include "tests/meter/CalibrationPlayback.h"
#include "tests/meter/MeterBlockForTests.h"
#include "tests/meter/MeterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace meter_test;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinite = std::numeric_limits<float>::infinity();

    class Meter : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            block = getMedidorBlock();
            ASSERT_NE (block, nullptr);
            freeEverySlot (*block);
        }

        /** Blocks of constant samples; returns the last block. */
        static juce::AudioBuffer<float> run (MedidorProcessor& meter, int blocks, int n = 480, float value = 0.25f)
        {
            juce::AudioBuffer<float> audio (2, n);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, n);
                meter.processBlock (audio, midi);
            }
            return audio;
        }

        MedidorSharedBlock* block = nullptr;
    };
}

TEST_F (Meter, ClaimsASlotAndReleasesIt)
{
    {
        MedidorProcessor meter;
        EXPECT_TRUE (meter.isConnected());
        EXPECT_EQ (loadWord (block->slots[0].inUse), 1u);
        EXPECT_EQ (loadInt (block->slots[0].servedCode), -1);
        meter.prepareToPlay (48000.0, 480);
        run (meter, 2);
        EXPECT_EQ (loadInt (block->slots[0].servedCode), -1);
        EXPECT_GT (loadFloat (block->slots[0].levelLufs), -200.0f);
        EXPECT_EQ (meter.getName(), "Quillmere Medidor");
    }
    EXPECT_EQ (loadWord (block->slots[0].inUse), 0u);
}

TEST_F (Meter, TakesCommandsCheckedAndClamped)
{
    postSlotCommand (block->slots[0], { 5.0f, 80.0f, 0, 0, 0, 0, true }); // before the meter: not for it
    MedidorProcessor meter;
    meter.prepareToPlay (48000.0, 480);
    run (meter, 1);
    EXPECT_EQ (meter.getGanancia(), 0.0f);

    struct Case { SlotCommand command; float gain, pasoAlto, cuerpoDb, brilloDb, cuerpoHz; };
    const Case cases[] = {
        { { 30.0f, -5.0f, 300.0f, 9.0f, 5000.0f, -9.0f, true }, 24.0f, 0.0f, 6.0f, -6.0f, 300.0f },
        { { -3.0f, 2500.0f, 250.0f, 1.5f, 5000.0f, 0.5f, true }, -3.0f, 2000.0f, 1.5f, 0.5f, 250.0f },
        // Not numbers: every one keeps the setting in force.
        { { notANumber, notANumber, infinite, notANumber, -infinite, notANumber, true }, -3.0f, 2000.0f, 1.5f, 0.5f, 250.0f },
    };
    for (const auto& c : cases)
    {
        postSlotCommand (block->slots[0], c.command);
        run (meter, 1);
        EXPECT_EQ (meter.getGanancia(), c.gain);
        EXPECT_EQ (meter.getPasoAlto(), c.pasoAlto);
        EXPECT_EQ (meter.getCuerpoDb(), c.cuerpoDb);
        EXPECT_EQ (meter.getBrilloDb(), c.brilloDb);
        EXPECT_EQ (meter.getCuerpoHz(), c.cuerpoHz);
        EXPECT_EQ (loadFloat (block->slots[0].appliedGainDb), c.gain);
        EXPECT_EQ (loadFloat (block->slots[0].usedHighPassHz), c.pasoAlto);
    }
    postSlotCommand (block->slots[0], { 0.0f, 0, 0, 0, 0, 0, false });
    run (meter, 1);
    EXPECT_FALSE (meter.getEqActiva());
    EXPECT_EQ (loadWord (block->slots[0].usedEqOn), 0u);
}

TEST_F (Meter, GainRampsOverExactly50Milliseconds)
{
    MedidorProcessor meter;
    meter.prepareToPlay (48000.0, 4800);
    EXPECT_EQ (meter.getGainRampLength(), 2400);
    run (meter, 1, 4800, 1.0f);
    postSlotCommand (block->slots[0], { 6.0f, 0, 0, 0, 0, 0, false });
    const auto out = run (meter, 1, 4800, 1.0f);
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_GT (out.getSample (0, 0), 1.0f);
    EXPECT_LT (out.getSample (0, 2398), target);
    EXPECT_EQ (out.getSample (0, 2399), target);
    EXPECT_EQ (out.getSample (1, 2399), target);
    EXPECT_EQ (out.getSample (0, 4799), target);
    for (int i = 1; i < 2400; ++i)
        ASSERT_GT (out.getSample (0, i), out.getSample (0, i - 1)) << i;

    // A block of no samples changes nothing.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    const float level = meter.getLevel();
    meter.processBlock (empty, midi);
    EXPECT_EQ (meter.getLevel(), level);
}

TEST_F (Meter, SavedStateIsCheckedBeforeItIsClamped)
{
    MedidorProcessor meter;
    meter.setGanancia (-4.5f);
    meter.setParteFija (40);
    juce::MemoryBlock saved;
    meter.getStateInformation (saved);

    MedidorProcessor other;
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (other.getGanancia(), -4.5f);
    EXPECT_EQ (other.getParteFija(), 40);
    EXPECT_TRUE (other.getEqActiva());

    struct Case { const char* key; juce::var value; std::function<void (MedidorProcessor&)> check; };
    const Case cases[] = {
        { "parteFija", 200, [] (MedidorProcessor& m) { EXPECT_EQ (m.getParteFija(), 107); } },
        { "parteFija", -7, [] (MedidorProcessor& m) { EXPECT_EQ (m.getParteFija(), -1); } },
        { "pasoAlto", 2500.0, [] (MedidorProcessor& m) { EXPECT_EQ (m.getPasoAlto(), 2000.0f); } },
        { "ganancia", 99.0, [] (MedidorProcessor& m) { EXPECT_EQ (m.getGanancia(), 24.0f); } },
        { "ganancia", std::numeric_limits<double>::quiet_NaN(), [] (MedidorProcessor& m) { EXPECT_EQ (m.getGanancia(), -4.5f); } },
        { "cuerpoDb", std::numeric_limits<double>::infinity(), [] (MedidorProcessor& m) { EXPECT_EQ (m.getCuerpoDb(), 0.0f); } },
        { "parteFija", std::numeric_limits<double>::quiet_NaN(), [] (MedidorProcessor& m) { EXPECT_EQ (m.getParteFija(), 40); } },
        { "medido", std::numeric_limits<double>::quiet_NaN(), [] (MedidorProcessor& m) { EXPECT_EQ (m.getMedido(), -1000.0f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        MedidorProcessor m;
        m.setGanancia (-4.5f);
        m.setParteFija (40);
        juce::ValueTree tree ("Medidor");
        tree.setProperty ("ganancia", -4.5, nullptr);
        tree.setProperty ("parteFija", 40, nullptr);
        tree.setProperty (c.key, c.value, nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        m.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
        c.check (m);
    }

    // Data that is no value tree changes nothing.
    const char junk[] = "\0not a tree";
    other.setStateInformation (junk, sizeof (junk));
    EXPECT_EQ (other.getGanancia(), -4.5f);
}

TEST_F (Meter, AcceptsMonoOrStereoInputEqualToOutput)
{
    MedidorProcessor meter;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool ok; };
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), true },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::create5point1(), Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (meter.checkBusesLayoutSupported (layout), c.ok);
    }
    juce::AudioProcessor::BusesLayout missing;
    missing.outputBuses.add (Set::stereo());
    EXPECT_FALSE (meter.checkBusesLayoutSupported (missing));
}

TEST_F (Meter, HearsItsCalibrationNoteAndPublishesIt)
{
    MedidorProcessor meter;
    FakePlayHead head;
    meter.setPlayHead (&head);
    meter.prepareToPlay (48000.0, 512);
    playCalibration (meter, head, 4);
    EXPECT_EQ (meter.getCalibrationState(), 4);
    EXPECT_EQ (meter.getParteMedida(), 4);
    EXPECT_NEAR (meter.getMedido(), loudnessFromMeanSquare (2 * 0.045), 1.0);
    const auto& slot = block->slots[0];
    EXPECT_EQ (loadInt (slot.measuredCode), 4);
    EXPECT_EQ (loadInt (slot.servedCode), 4);
    EXPECT_EQ (loadWord (slot.bandsValid), 1u);
    // The note's energy is in the 440 Hz band (band 13 at 396.9 Hz, band 14 at 500 Hz).
    const float peak = std::max (loadFloat (slot.bandLevelsDb[13]), loadFloat (slot.bandLevelsDb[14]));
    EXPECT_GT (peak, loadFloat (slot.bandLevelsDb[25]) + 30.0f);
}

TEST_F (Meter, AShortTrackThatTheFileLacksMeasuresNothing)
{
    MedidorProcessor meter;
    FakePlayHead head;
    meter.setPlayHead (&head);
    meter.setParteFija (40); // short track of part 4
    meter.prepareToPlay (48000.0, 512);
    playCalibration (meter, head, 4);
    EXPECT_TRUE (meter.isPinnedToInactiveTrack());
    EXPECT_EQ (meter.getParteMedida(), -1);
    EXPECT_EQ (meter.getCalibrationState(), 0);
    EXPECT_EQ (loadInt (block->slots[0].servedCode), 40);

    // With the split published, index 40 is that track: it is measured.
    storeWord (block->calibrationFlags, 1);
    playCalibration (meter, head, 40);
    EXPECT_FALSE (meter.isPinnedToInactiveTrack());
    EXPECT_EQ (meter.getParteMedida(), 40);
}

TEST_F (Meter, GivesUpASlotThatAnotherMeterTookOver)
{
    std::atomic<uint32_t> now { 1000 };
    platform::setMillisecondCounterSource ([&now] { return now.load(); });
    {
        MedidorProcessor stalled;
        ASSERT_TRUE (stalled.isConnected());
        for (int i = 1; i < medidorSlotCount; ++i)
            storeWord (block->slots[i].inUse, 1), storeWord (block->slots[i].heartbeat, 40000);
        now = 40000;
        MedidorProcessor newcomer; // slot 0 is 39 s old: taken over
        ASSERT_TRUE (newcomer.isConnected());
        storeInt (block->slots[0].measuredCode, 7);

        stalled.heartbeat();
        EXPECT_FALSE (stalled.isConnected());
        EXPECT_EQ (loadInt (block->slots[0].measuredCode), 7);
    } // both destroyed: only the newcomer releases slot 0
    EXPECT_EQ (loadWord (block->slots[0].inUse), 0u);
    platform::setMillisecondCounterSource ({});
}

TEST_F (Meter, ABlockCutShortByAnotherProgramLeavesTheMeterRunningAndSaysWhy)
{
    // In a child process, which inherits this program's block: a fault
    // there shows as a signal, not as the end of the test program.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        MedidorProcessor meter;
        meter.prepareToPlay (48000.0, 480);
        meter.setGanancia (-6.0f);
        run (meter, 2);
        if (! meter.isConnected())
            ::_exit (2);
        const int fd = ::shm_open (testBlockName().c_str(), O_RDWR, 0600);
        if (fd < 0 || ::ftruncate (fd, 0) != 0)
            ::_exit (3);
        ::close (fd);
        // The audio keeps flowing, corrected with the meter's own gain.
        const auto out = run (meter, 4);
        meter.heartbeat();
        run (meter, 2);
        if (meter.isConnected() || meter.getHeaderFlags() != 0)
            ::_exit (4);
        if (std::abs (out.getSample (1, 479) - 0.25f * std::pow (10.0f, -6.0f / 20.0f)) > 1e-4f)
            ::_exit (5);
        if (meter.getConnectionProblem() != "Otro programa ha recortado el bloque compartido de los medidores; vuelve a abrir el DAW.")
            ::_exit (6);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The object is this program's: give it its size and stamp back.
    const int fd = ::shm_open (testBlockName().c_str(), O_RDWR, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (medidorBlockBytes)), 0);
    ::close (fd);
    storeWord (block->magic, medidorMagic);
    ASSERT_TRUE (WIFEXITED (status)) << "signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST_F (Meter, ACalibrationOfAnotherSessionAsksToBeWrittenAgain)
{
    // The block is new (flags 0) but the file played holds short tracks: the
    // short track of part 4 plays its note at index 40.
    MedidorProcessor meter;
    FakePlayHead head;
    meter.setPlayHead (&head);
    meter.prepareToPlay (48000.0, 512);
    playCalibration (meter, head, 40);
    EXPECT_EQ (meter.getCalibrationState(), 5);
    EXPECT_TRUE (meter.calibrationLayoutUnknown());
    EXPECT_EQ (meter.getParteMedida(), -1);

    // Music that is no calibration at all says only that.
    head.samplePosition = 0;
    meter.prepareToPlay (48000.0, 512);
    playCalibration (meter, head, 200);
    EXPECT_EQ (meter.getCalibrationState(), 5);
    EXPECT_FALSE (meter.calibrationLayoutUnknown());

    // Written again, the flags announce the split: the same audio is measured.
    storeWord (block->calibrationFlags, 1);
    meter.prepareToPlay (48000.0, 512);
    playCalibration (meter, head, 40);
    EXPECT_EQ (meter.getCalibrationState(), 4);
    EXPECT_FALSE (meter.calibrationLayoutUnknown());
    EXPECT_EQ (meter.getParteMedida(), 40);
}

namespace
{
    const std::string allPlacesTaken = "Los 128 puestos del bloque compartido están ocupados por otros medidores; el de un medidor que se cerró de golpe queda libre a los 30 s. Este medidor lo vuelve a intentar solo.";

    int connectedCount (const std::vector<std::unique_ptr<MedidorProcessor>>& meters)
    {
        int n = 0;
        for (const auto& m : meters)
            n += m->isConnected() ? 1 : 0;
        return n;
    }
}

TEST_F (Meter, AfterAHostKilledAndRestartedEveryMeterConnectsOnceTheOldPlacesGoStale)
{
    std::atomic<uint32_t> now { 1000000 };
    platform::setMillisecondCounterSource ([&now] { return now.load(); });

    // A host with 81 meters killed with SIGKILL: their places stay held,
    // beating no more.
    const pid_t host = ::fork();
    ASSERT_GE (host, 0);
    if (host == 0)
    {
        std::vector<std::unique_ptr<MedidorProcessor>> meters;
        for (int i = 0; i < 81; ++i)
            meters.push_back (std::make_unique<MedidorProcessor>());
        ::kill (::getpid(), SIGKILL);
        ::_exit (1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (host, &status, 0), host);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    // Restarted 2 s later: 47 free places, 34 meters without one, each
    // saying why.
    now += 2000;
    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    for (int i = 0; i < 81; ++i)
        meters.push_back (std::make_unique<MedidorProcessor>());
    EXPECT_EQ (connectedCount (meters), 47);
    for (const auto& m : meters)
        EXPECT_EQ (m->getConnectionProblem(), m->isConnected() ? "" : allPlacesTaken);

    // The heartbeats go on (the clock moves 500 ms a beat): once the killed
    // host's places are 30 s old, every meter has one.
    int beats = 0;
    while (connectedCount (meters) < 81 && beats < 200)
    {
        now += static_cast<uint32_t> (heartbeatIntervalMillis);
        for (auto& m : meters)
            m->heartbeat();
        ++beats;
    }
    EXPECT_EQ (connectedCount (meters), 81);
    // 30 s after the kill, not before: 28 s after the restart, plus a beat.
    EXPECT_GE (beats, 56);
    EXPECT_LE (beats, 58);
    for (const auto& m : meters)
        EXPECT_EQ (m->getConnectionProblem(), "");
    platform::setMillisecondCounterSource ({});
}

TEST_F (Meter, The129thMeterSaysAllPlacesAreTakenAndTakesOneWhenItFrees)
{
    std::atomic<uint32_t> now { 2000000 };
    platform::setMillisecondCounterSource ([&now] { return now.load(); });
    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    for (int i = 0; i < medidorSlotCount; ++i)
        meters.push_back (std::make_unique<MedidorProcessor>());
    ASSERT_EQ (connectedCount (meters), medidorSlotCount);

    MedidorProcessor last;
    EXPECT_FALSE (last.isConnected());
    EXPECT_EQ (last.getConnectionProblem(), allPlacesTaken);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (last.createEditor());
        auto& e = dynamic_cast<MedidorEditor&> (*editor);
        EXPECT_EQ (e.connectionText(), juce::String::fromUTF8 ("Sin conexión con el plugin principal: aplica su corrección guardada. ")
                                           + juce::String::fromUTF8 (allPlacesTaken.c_str()));
    }

    // Still held and live: the next beats change nothing.
    for (int i = 0; i < 4; ++i)
    {
        now += 500;
        for (auto& m : meters)
            m->heartbeat();
        last.heartbeat();
    }
    EXPECT_FALSE (last.isConnected());

    // One meter closes: its place is taken at the next beat.
    meters.erase (meters.begin() + 17);
    now += 500;
    last.heartbeat();
    EXPECT_TRUE (last.isConnected());
    EXPECT_EQ (last.getConnectionProblem(), "");
    EXPECT_EQ (loadWord (block->slots[17].inUse), 1u);
    platform::setMillisecondCounterSource ({});
}

TEST_F (Meter, APinnedMeterInANewSessionAsksForTheCalibrationAgain)
{
    // A new session's block (flags 0, nothing written yet) while the DAW
    // plays last session's file, which holds short tracks; the meter is
    // pinned to the short track of part 4 (index 40 in that file).
    MedidorProcessor meter;
    FakePlayHead head;
    meter.setPlayHead (&head);
    meter.setParteFija (40);
    meter.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (meter.createEditor());
    auto& e = dynamic_cast<MedidorEditor&> (*editor);
    e.partChoiceBox().setSelectedId (2 + 4, juce::dontSendNotification);
    e.trackChoiceBox().setSelectedId (2, juce::dontSendNotification);
    playCalibration (meter, head, 40);
    e.timerCallback();
    EXPECT_EQ (meter.getParteMedida(), -1);
    EXPECT_EQ (e.calibrationText(), juce::String::fromUTF8 ("Calibración: no se ha escrito en esta sesión y el medidor no sabe si tiene esa pista; vuelve a escribirla con el botón de calibración del plugin principal."));
    EXPECT_TRUE (e.trackChoiceBox().isItemEnabled (2));

    // Written again with the short tracks: the same audio is measured.
    storeWord (block->calibrationFlags, 1 | 4);
    playCalibration (meter, head, 40);
    e.timerCallback();
    EXPECT_EQ (meter.getParteMedida(), 40);
    EXPECT_TRUE (e.calibrationText().startsWith ("Medido: "));

    // Written without them: now the track truly is not in the file.
    storeWord (block->calibrationFlags, 4);
    playCalibration (meter, head, 4);
    e.timerCallback();
    EXPECT_EQ (e.calibrationText(), juce::String::fromUTF8 ("Calibración: esa pista no está en la calibración"));
    EXPECT_FALSE (e.trackChoiceBox().isItemEnabled (2));
}

TEST_F (Meter, ABlockRemovedAndMadeAgainIsFollowedAndNoMeterClaimsASightItLacks)
{
    std::atomic<uint32_t> now { 3000000 };
    platform::setMillisecondCounterSource ([&now] { return now.load(); });
    auto seenCount = [] (const std::vector<std::unique_ptr<MedidorProcessor>>& meters)
    {
        int n = 0;
        for (const auto& m : meters)
            n += m->isSeenByMainSide() ? 1 : 0;
        return n;
    };
    auto beat = [&now] (std::vector<std::unique_ptr<MedidorProcessor>>& meters)
    {
        now += static_cast<uint32_t> (heartbeatIntervalMillis);
        for (auto& m : meters)
            m->heartbeat();
    };

    // Three meters of this host, seen by the main side.
    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back (std::make_unique<MedidorProcessor>());
    EXPECT_EQ (seenCount (meters), 0);                       // nobody reads yet
    EXPECT_EQ (readMetersAsMainSide (now).size(), 3u);
    EXPECT_EQ (seenCount (meters), 3);

    // A cleaner removes the name; a second host makes the block anew (its
    // own view of it here) and six meters of its own take places in it.
    ASSERT_TRUE (platform::removeSharedMemory (testBlockName()));
    auto* other = openMedidorBlock (testBlockName());
    ASSERT_NE (other, nullptr);
    ASSERT_NE (other, block);
    std::vector<MeterSlotClaim> theirs;
    for (int i = 0; i < 6; ++i)
        theirs.push_back (claimMeterSlot (other, now));

    // Until the main side reads the new block, no meter says it is seen:
    // not this host's (their block is no longer the name's), nor the ones
    // that move to the new block at their next beat.
    EXPECT_EQ (seenCount (meters), 0);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (meters[0]->createEditor());
        auto& e = dynamic_cast<MedidorEditor&> (*editor);
        EXPECT_TRUE (e.connectionText().startsWith (juce::String::fromUTF8 ("Sin conexión con el plugin principal"))) << e.connectionText();
    }
    beat (meters);
    for (auto& c : theirs)
        beatMeterSlot (c, now);
    EXPECT_EQ (seenCount (meters), 0);
    EXPECT_EQ (connectedCount (meters), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (loadWord (other->slots[6 + i].inUse), 1u);

    // The main side reads the block its name opens: all nine meters, which
    // now see that they are seen, this host's editor saying so.
    const auto readings = readMetersAsMainSide (now);
    EXPECT_EQ (readings.size(), 9u);
    EXPECT_EQ (seenCount (meters), 3);
    EXPECT_TRUE (mainSideReads (*other, now));
    EXPECT_EQ (medidorBlockProblem(), "");
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (meters[0]->createEditor());
        auto& e = dynamic_cast<MedidorEditor&> (*editor);
        EXPECT_EQ (e.connectionText(), "Conectado: el plugin principal ve este medidor.");
    }

    // A main side that stops reading is no longer claimed after 3 s.
    for (int i = 0; i < 6; ++i)
        beat (meters);
    EXPECT_EQ (seenCount (meters), 0);
    EXPECT_EQ (connectedCount (meters), 3);

    meters.clear();
    for (auto& c : theirs)
        releaseMeterSlot (c, now);
    // The process works on the new object from now on (through a view of
    // its own).
    block = getMedidorBlock();
    EXPECT_TRUE (medidorBlockIsNamed (block));
    platform::setMillisecondCounterSource ({});
}

TEST_F (Meter, ABlockMadeAgainWithAnotherContentIsRefusedWithItsReasonUntilItIsReplaced)
{
    std::atomic<uint32_t> now { 4000000 };
    platform::setMillisecondCounterSource ([&now] { return now.load(); });
    MedidorProcessor meter;
    ASSERT_EQ (readMetersAsMainSide (now).size(), 1u);

    // Made again by something else under the same name: the main side keeps
    // the block it has, says why, and leaves the object alone until it is
    // replaced (one look, not one more mapping, per reading).
    ASSERT_TRUE (platform::removeSharedMemory (testBlockName()));
    const int fd = ::shm_open (testBlockName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (medidorBlockBytes)), 0);
    const uint32_t foreign = 0x12345678u;
    ASSERT_EQ (::pwrite (fd, &foreign, sizeof foreign, 0), (ssize_t) sizeof foreign);
    ::close (fd);
    for (int i = 0; i < 100; ++i)
    {
        now += 500;
        meter.heartbeat();
        EXPECT_EQ (readMetersAsMainSide (now).size(), 1u);
    }
    EXPECT_EQ (medidorBlockProblem(), "El bloque compartido de los medidores tiene otro contenido; bórralo y vuelve a abrir el DAW.");
    EXPECT_FALSE (meter.isSeenByMainSide());

    // Removed by the user: both sides meet again in a new block.
    ASSERT_TRUE (platform::removeSharedMemory (testBlockName()));
    EXPECT_EQ (readMetersAsMainSide (now).size(), 0u);
    EXPECT_EQ (medidorBlockProblem(), "");
    meter.heartbeat();
    EXPECT_EQ (readMetersAsMainSide (now).size(), 1u);
    EXPECT_TRUE (meter.isSeenByMainSide());
    block = getMedidorBlock();
    platform::setMillisecondCounterSource ({});
}
