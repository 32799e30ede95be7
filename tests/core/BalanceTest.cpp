// The balance: the meters' readings, the corrections computed from them and
// their delivery, against a meter of another process that knows only the
// block's byte layout.

#include "core/BalanceCorrection.h"
#include "core/MelvaneProcessor.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/PartCodes.h"
#include "meterlink/SlotWords.h"
#include "platform/MillisecondClock.h"
#include "platform/SharedMemory.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** This test program's own block, named before any processor opens one
        and removed when the program ends: the user's real block is never
        touched. */
    const std::string testBlockName = [] {
        const auto name = "/QuillmereCoreTest." + std::to_string (::getpid());
        useMedidorBlockObjectName (name);
        std::atexit ([] { platform::removeSharedMemory ("/QuillmereCoreTest." + std::to_string (::getpid())); });
        return name;
    }();

    constexpr double unmeasured = std::numeric_limits<double>::quiet_NaN();

    MedidorReading reading (int32_t measuredCode, float lufs, std::vector<double> bands = {})
    {
        MedidorReading r;
        r.code = measuredCode;
        r.measuredCode = measuredCode;
        r.measuredLufs = lufs;
        r.bandLevels = std::move (bands);
        return r;
    }

    juce::String runForeignMeter (const juce::StringArray& arguments)
    {
        juce::StringArray command { "/usr/bin/python3",
                                    juce::File (QUILLMERE_TEST_DATA).getChildFile ("foreign_meter.py").getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command))
            return "cannot start";
        auto out = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0 ? out.trim() : "failed: " + out;
    }
}

TEST (GainCorrections, MoveTracksTowardsTheirTargetsAroundTheMedian)
{
    std::vector<double> measured (108, unmeasured);
    measured[0] = -20.0;   // flutes, target -3: d = 17
    measured[11] = -14.0;  // violins I, target 0: d = 14
    auto gains = computeGainCorrections (measured);
    EXPECT_DOUBLE_EQ (gains[0], 1.5);
    EXPECT_DOUBLE_EQ (gains[11], -1.5);
    EXPECT_EQ (gains[5], 0.0);

    std::vector<double> alone (108, unmeasured);
    alone[40] = -31.0;
    EXPECT_EQ (computeGainCorrections (alone)[40], 0.0);

    // Far from the median: limited to 24 dB either way.
    std::vector<double> far (108, unmeasured);
    far[11] = -10.0;
    far[12] = -10.0;
    far[13] = -50.0;
    far[14] = 30.0;
    gains = computeGainCorrections (far);
    EXPECT_EQ (gains[13], 24.0);
    EXPECT_EQ (gains[14], -24.0);
}

TEST (BalanceReadings, MetersOfOneTrackAverageAsPowers)
{
    const auto measured = collectBalanceMeasurements ({ reading (11, -20.0f), reading (11, -14.0f), reading (5, -200.0f),
                                                        reading (-1, -10.0f) });
    ASSERT_EQ (measured.size(), 108u);
    EXPECT_NEAR (measured[11], -16.04, 0.005);
    EXPECT_TRUE (std::isnan (measured[5]));  // -200 is not a measurement
    int count = 0;
    for (double m : measured)
        count += std::isfinite (m) ? 1 : 0;
    EXPECT_EQ (count, 1);

    const std::vector<double> first (31, -20.0), second (31, -10.0);
    const auto bands = collectBandLevels ({ reading (3, -20.0f, first), reading (3, -20.0f, second), reading (4, -20.0f, { 1.0 }) });
    EXPECT_EQ (bands[3], first);
    EXPECT_TRUE (bands[4].empty());
}

TEST (EqCorrections, HighPassBelowTheRangeAndColourAgainstTheFamily)
{
    std::vector<PartRange> overrides (36);
    overrides[11] = { 55, -1 };
    std::vector<std::vector<double>> bands (108);
    auto rows = computeEqCorrections (bands, overrides);
    EXPECT_NEAR (rows[11].pasoAlto, 0.8 * 440.0 * std::pow (2.0, -14.0 / 12.0), 1e-9);
    EXPECT_NEAR (rows[11].pasoAlto, 156.8, 0.05);
    EXPECT_EQ (rows[16].pasoAlto, 0.0);
    EXPECT_EQ (rows[24].pasoAlto, 0.0);
    EXPECT_EQ (rows[35 + 36].pasoAlto, 0.0);
    EXPECT_GT (rows[47].pasoAlto, 20.0); // short track of part 11

    // Violins I alone in its family: only the high-pass.
    bands[11].assign (31, -20.0);
    rows = computeEqCorrections (bands, overrides);
    EXPECT_EQ (rows[11].cuerpoDb, 0.0);
    EXPECT_EQ (rows[11].brilloDb, 0.0);
    EXPECT_EQ (rows[11].cuerpoHz, 0.0);

    // Three strings; violins I are brighter in the upper octaves by 3 dB per
    // band above its note than the two others: a brightness cut, body kept.
    // The violins' calibration note of range 55..100 is 75 (622.3 Hz).
    for (int code : { 12, 13 })
        bands[static_cast<size_t> (code)].assign (31, -20.0);
    for (int k = 0; k < 31; ++k)
        bands[11][static_cast<size_t> (k)] = -20.0 + (k > 22 ? 3.0 * (k - 22) : 0.0);
    rows = computeEqCorrections (bands, overrides);
    EXPECT_LT (rows[11].brilloDb, 0.0);
    EXPECT_GE (rows[11].brilloDb, -4.0);
    EXPECT_EQ (std::fmod (rows[11].brilloDb * 2.0, 1.0), 0.0); // 0.5 dB steps
    EXPECT_EQ (rows[12].brilloDb, 0.0);
    EXPECT_NEAR (rows[11].brilloHz, std::clamp (10.0 * 440.0 * std::pow (2.0, (75 - 69) / 12.0), 2000.0, 12000.0), 1e-9);
}

TEST (EqCorrections, OctavesAbove16kHzCountAsNoDeviation)
{
    // Flutes, oboes and clarinets with notes of about 1200 Hz: the fourth
    // octave (19200 Hz) of the flutes differs wildly but is not judged.
    std::vector<PartRange> overrides (36);
    for (int part : { 0, 1, 2 })
        overrides[static_cast<size_t> (part)] = { 87, 87 }; // 1244.5 Hz
    std::vector<std::vector<double>> bands (108);
    for (int code : { 0, 1, 2 })
        bands[static_cast<size_t> (code)].assign (31, -20.0);
    bands[0][30] = -80.0; // 20159 Hz band only
    bands[0][29] = -80.0; // 16 kHz band
    const auto rows = computeEqCorrections (bands, overrides);
    EXPECT_EQ (rows[0].brilloDb, 0.0);
    EXPECT_EQ (rows[0].cuerpoDb, 0.0);
    EXPECT_EQ (rows[0].cuerpoHz, 3000.0); // 3 x 1244.5 Hz, limited
}

class BalanceThroughTheBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setMillisecondCounterSource ([] { return 5000000u; });
        block = getMedidorBlock();
        ASSERT_NE (block, nullptr);
        for (auto& slot : block->slots)
            storeWord (slot.inUse, 0);
    }
    void TearDown() override { platform::setMillisecondCounterSource ({}); }

    MedidorSharedBlock* block = nullptr;
    MelvaneProcessor p { MultiSampler::StartupBank::none };
};

TEST_F (BalanceThroughTheBlock, AForeignMeterIsListedMeasuredAndCommanded)
{
    // Two meters of another process: flutes at -20 and violins I at -14
    // LUFS with band levels; a third whose heartbeat is 3 s old.
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "3", "4999999", "0", "0", "-20" }), "");
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "9", "5000000", "11", "11", "-14", "-10" }), "");
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "10", "4997000", "12", "12", "-30" }), "");

    const auto readings = p.listMeasuredParts();
    ASSERT_EQ (readings.size(), 2u);
    EXPECT_EQ (readings[0].measuredCode, 0);
    EXPECT_EQ (readings[0].measuredLufs, -20.0f);
    EXPECT_EQ (readings[0].calibrationState, 4);
    EXPECT_TRUE (readings[0].bandLevels.empty());
    EXPECT_EQ (readings[1].code, 11);
    ASSERT_EQ (readings[1].bandLevels.size(), 31u);
    EXPECT_EQ (readings[1].bandLevels[30], -40.0);

    p.bounce.equilibrio[5] = 3.3;
    p.bounce.ecualizar = false;
    EXPECT_EQ (p.computeBalanceCorrection(), 2);
    EXPECT_EQ (p.bounce.equilibrio[0], 1.5);
    EXPECT_EQ (p.bounce.equilibrio[11], -1.5);
    EXPECT_EQ (p.bounce.equilibrio[5], 3.3);          // unmeasured: kept
    EXPECT_GT (p.bounce.eq[0].pasoAlto, 20.0);
    EXPECT_EQ (p.getUndoLabel(), "equilibrio");

    EXPECT_EQ (p.publishBalanceToMeters(), 2);
    const auto flutes = juce::StringArray::fromTokens (runForeignMeter ({ "command", testBlockName, "3" }), " ", "");
    ASSERT_EQ (flutes.size(), 8) << flutes.joinIntoString (" ");
    EXPECT_EQ (flutes[0], "1");
    EXPECT_EQ (flutes[1], "1.5");
    EXPECT_NEAR (flutes[2].getDoubleValue(), p.bounce.eq[0].pasoAlto, 1e-3);
    EXPECT_EQ (flutes[7], "0");
    const auto stale = juce::StringArray::fromTokens (runForeignMeter ({ "command", testBlockName, "10" }), " ", "");
    EXPECT_EQ (stale[0], "0");
}

TEST_F (BalanceThroughTheBlock, ABlockRemovedAndMadeAgainByAnotherHostIsReadInstead)
{
    // A meter of this session, then a second host (after a cleaner removed
    // the object's name) makes the block anew with six meters of its own.
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "3", "5000000", "0", "0", "-20" }), "");
    ASSERT_EQ (p.listMeasuredParts().size(), 1u);
    ASSERT_EQ (runForeignMeter ({ "remake", testBlockName, "6", "5000000" }), "");

    // The processor reads the block the name opens now, and stamps it read,
    // which is how its meters know they are seen.
    const auto readings = p.listMeasuredParts();
    ASSERT_EQ (readings.size(), 6u);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ (readings[(size_t) i].code, i);
    EXPECT_EQ (runForeignMeter ({ "seen", testBlockName }), "5000000");
    EXPECT_EQ (medidorBlockProblem(), "");
    block = getMedidorBlock();
    for (auto& slot : block->slots)
        storeWord (slot.inUse, 0);
}

TEST_F (BalanceThroughTheBlock, NothingMeasuredChangesNothing)
{
    const auto before = p.bounce;
    EXPECT_EQ (p.computeBalanceCorrection(), 0);
    EXPECT_TRUE (p.bounce == before);
    EXPECT_EQ (p.getUndoLabel(), "");
    EXPECT_EQ (p.publishBalanceToMeters(), 0);
}

TEST_F (BalanceThroughTheBlock, AMeterThatServesNoTrackReceivesNothing)
{
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "4", "5000000", "-1", "-1", "-1000" }), "");
    ASSERT_EQ (runForeignMeter ({ "claim", testBlockName, "5", "5000000", "500", "-1", "-1000" }), "");
    EXPECT_EQ (p.listMeasuredParts().size(), 2u);
    const auto before = runForeignMeter ({ "command", testBlockName, "4" }).upToFirstOccurrenceOf (" ", false, false);
    EXPECT_EQ (p.publishBalanceToMeters(), 0);
    EXPECT_EQ (runForeignMeter ({ "command", testBlockName, "4" }).upToFirstOccurrenceOf (" ", false, false), before);
}

TEST_F (BalanceThroughTheBlock, ABlockCutShortWhilePublishingLeavesTheHostAliveAndSaysWhy)
{
    // 128 live meters, each serving a track: the send touches every slot.
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        auto& slot = block->slots[i];
        storeWord (slot.inUse, 1);
        storeWord (slot.heartbeat, 5000000u);
        storeInt (slot.servedCode, i % partsPerTrackType);
    }
    ASSERT_EQ (p.publishBalanceToMeters(), medidorSlotCount);

    // In a child process, which inherits this program's block: a fault there
    // shows as a signal, not as the end of the test program. The child's
    // clock cuts the object to one page ("truncate -s 4096") at the moment
    // the send takes its time: after the block's size was checked, before
    // the slots are touched.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        platform::setMillisecondCounterSource ([] {
            static bool cut = false;
            if (! cut)
            {
                cut = true;
                const int fd = ::shm_open (testBlockName.c_str(), O_RDWR, 0600);
                if (fd < 0 || ::ftruncate (fd, 4096) != 0)
                    ::_exit (3);
                ::close (fd);
            }
            return 5000000u;
        });
        if (p.publishBalanceToMeters() != 0)
            ::_exit (4);
        if (medidorBlockProblem() != "Otro programa ha recortado el bloque compartido de los medidores; vuelve a abrir el DAW.")
            ::_exit (5);
        // Given up for good: nothing more is read or sent, and nothing faults.
        if (! p.listMeasuredParts().empty() || p.publishBalanceToMeters() != 0)
            ::_exit (6);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The object is this program's: give it its size and stamp back.
    const int fd = ::shm_open (testBlockName.c_str(), O_RDWR, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (medidorBlockBytes)), 0);
    ::close (fd);
    storeWord (block->magic, medidorMagic);
    ASSERT_TRUE (WIFEXITED (status)) << "signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
