/*
 * Carries the slot protocol over the shared block's words, each read or written through the
 * SlotWords helpers. A claim stamps the heartbeat that the MeterSlotClaim then carries; beats and
 * the release are exchanges from that value, so a hold lasts only while no one else changes the
 * heartbeat. On the main side, readLiveSlots turns each claimed, live slot into a checked
 * MedidorReading, and postSlotCommand bumps commandSeq after the command words.
 */
#include "meterlink/MeterSlots.h"

#include "meterlink/PartCodes.h"
#include "meterlink/SlotWords.h"
#include "meterlink/SteadyMillis.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Only the range 0..partCodeCount-1 is checked, and any other code, negative ones included,
    // becomes -1.
    int32_t checkedCode (int32_t code) noexcept { return code >= 0 && code < partCodeCount ? code : -1; }

    /** A float from another process: none when not finite or outside lowest..highest. */
    float checkedFloat (float value, float lowest, float highest, float none) noexcept
    {
        // NaN fails isfinite; a levelLufs of 150 checked against -1000..100 gives the none value,
        // -200.
        return std::isfinite (value) && value >= lowest && value <= highest ? value : none;
    }
}

void resetClaimedSlot (MedidorSlot& slot) noexcept
{
    // These match the none values of readMedidorSlot, so a fresh claim reads as nothing served or
    // measured; inUse and heartbeat are left to the caller.
    storeInt (slot.servedCode, -1);
    storeInt (slot.measuredCode, -1);
    storeFloat (slot.measuredLufs, -1000.0f);
    storeFloat (slot.levelLufs, -200.0f);
    storeFloat (slot.appliedGainDb, 0.0f);
    storeInt (slot.calibrationState, 0);
    storeWord (slot.bandsValid, 0);
}

MeterSlotClaim claimMeterSlot (MedidorSharedBlock* block, uint32_t now) noexcept
{
    if (block == nullptr)
        return {};

    for (auto& slot : block->slots)
    {
        uint32_t expected = 0;
        if (compareExchangeWord (slot.inUse, expected, 1u))
        {
            // The returned claim carries now as lastBeat, so it owns the slot at once and its
            // first beat's exchange can succeed.
            storeWord (slot.heartbeat, now);
            resetClaimedSlot (slot);
            return { &slot, now };
        }
    }

    for (auto& slot : block->slots)
    {
        uint32_t beat = loadWord (slot.heartbeat);
        // The loaded beat is the value the exchange expects, so a meter that beats or takes the
        // slot over after the load makes the exchange fail, and the slot is skipped.
        if (heartbeatIsStale (now, beat) && compareExchangeWord (slot.heartbeat, beat, now))
        {
            // A release that raced us renewed the heartbeat first, so our
            // exchange failed there; here the old owner is gone for good.
            storeWord (slot.inUse, 1u);
            resetClaimedSlot (slot);
            return { &slot, now };
        }
    }
    return {};
}

bool beatMeterSlot (MeterSlotClaim& claim, uint32_t now) noexcept
{
    if (claim.slot == nullptr)
        return false;
    // Example: with lastBeat 5000 and now 6000, the heartbeat moves to 6000 only if it still reads
    // 5000; after a takeover it holds another value and the claim keeps 5000.
    uint32_t expected = claim.lastBeat;
    if (! compareExchangeWord (claim.slot->heartbeat, expected, now))
        return false;
    claim.lastBeat = now;
    return true;
}

bool ownsMeterSlot (const MeterSlotClaim& claim) noexcept
{
    return claim.slot != nullptr && loadWord (claim.slot->heartbeat) == claim.lastBeat;
}

void releaseMeterSlot (MeterSlotClaim& claim, uint32_t now) noexcept
{
    // Only an owned slot is cleared, and the renewed heartbeat also defeats a takeover that loaded
    // the old beat.
    if (beatMeterSlot (claim, now))
    {
        auto& slot = *claim.slot;
        storeInt (slot.servedCode, -1);
        storeInt (slot.measuredCode, -1);
        storeWord (slot.bandsValid, 0);
        // inUse goes to 0 last, so a pass-1 claimer never gets the slot before its codes and bands
        // are cleared.
        storeWord (slot.inUse, 0);
    }
    // The claim is emptied even when the slot was lost, so later beats and ownsMeterSlot return
    // false.
    claim = {};
}

MedidorReading readMedidorSlot (const MedidorSlot& slot)
{
    MedidorReading reading;
    reading.code = checkedCode (loadInt (slot.servedCode));
    reading.measuredCode = checkedCode (loadInt (slot.measuredCode));
    reading.calibrationState = loadInt (slot.calibrationState);
    reading.live = 1;
    reading.levelLufs = checkedFloat (loadFloat (slot.levelLufs), -1000.0f, 100.0f, -200.0f);
    reading.measuredLufs = checkedFloat (loadFloat (slot.measuredLufs), -1000.0f, 100.0f, -1000.0f);
    reading.appliedGainDb = checkedFloat (loadFloat (slot.appliedGainDb), -24.0f, 24.0f, 0.0f);

    // Bands are read only when the meter marked them valid, and one non-finite level drops them
    // all rather than leaving a short list.
    if (loadWord (slot.bandsValid) != 0)
    {
        reading.bandLevels.reserve (medidorBandCount);
        for (const auto& word : slot.bandLevelsDb)
        {
            const float level = loadFloat (word);
            if (! std::isfinite (level))
            {
                reading.bandLevels.clear();
                break;
            }
            // Finite levels are clamped, so 150 becomes 100 and -300 becomes -200.
            reading.bandLevels.push_back (std::clamp (static_cast<double> (level), -200.0, 100.0));
        }
    }
    return reading;
}

std::vector<MedidorReading> readLiveSlots (const MedidorSharedBlock& block, uint32_t now)
{
    std::vector<MedidorReading> readings;
    // A slot is listed only when it is claimed and its heartbeat is live, so a slot whose meter
    // stopped beating is left out even though its inUse stays 1.
    for (const auto& slot : block.slots)
        if (loadWord (slot.inUse) != 0 && heartbeatIsLive (now, loadWord (slot.heartbeat)))
            readings.push_back (readMedidorSlot (slot));
    return readings;
}

void postSlotCommand (MedidorSlot& slot, const SlotCommand& command) noexcept
{
    storeFloat (slot.cmdHighPassHz, command.highPassHz);
    storeFloat (slot.cmdBodyHz, command.bodyHz);
    storeFloat (slot.cmdBodyDb, command.bodyDb);
    storeFloat (slot.cmdBrightHz, command.brightHz);
    storeFloat (slot.cmdBrightDb, command.brightDb);
    storeWord (slot.cmdEqOn, command.eqOn ? 1u : 0u);
    storeFloat (slot.cmdGainDb, command.gainDb);
    incrementWord (slot.commandSeq);
}

SlotCommand readSlotCommand (const MedidorSlot& slot) noexcept
{
    SlotCommand command;
    command.gainDb = loadFloat (slot.cmdGainDb);
    command.highPassHz = loadFloat (slot.cmdHighPassHz);
    command.bodyHz = loadFloat (slot.cmdBodyHz);
    command.bodyDb = loadFloat (slot.cmdBodyDb);
    command.brightHz = loadFloat (slot.cmdBrightHz);
    command.brightDb = loadFloat (slot.cmdBrightDb);
    command.eqOn = loadWord (slot.cmdEqOn) != 0;
    return command;
}

bool mainSideReads (const MedidorSharedBlock& block, uint32_t now) noexcept
{
    const uint32_t beat = loadWord (block.mainReadBeat);
    // readMetersAsMainSide writes 1 for a now of 0, so a beat of 0 means no main plug-in has read
    // the block.
    return beat != 0 && heartbeatIsLive (now, beat);
}
