#pragma once

#include "meterlink/MedidorBlock.h"

#include <cstdint>
#include <vector>

// The slot protocol of the shared block: a meter claims a slot, beats in it
// and releases it; the main plug-in lists the live slots and posts commands.
// The heartbeat word doubles as the owner's token: a meter's beat and its
// release are compare-and-exchanges from the value it wrote last, so a meter
// whose slot was taken over (it stopped beating for 30 s) can neither keep
// beating in it nor erase the new owner's claim.

/** A meter's hold on a slot: the slot and the heartbeat it wrote last. */
struct MeterSlotClaim
{
    MedidorSlot* slot = nullptr;
    uint32_t lastBeat = 0;
};

/** Pass 1: the first slot whose inUse changes from 0 to 1; pass 2: the first
    slot whose heartbeat is more than 30000 ms older than now, taken by a
    compare-and-exchange of the heartbeat. The claimed slot gets its claim
    values (resetClaimedSlot). No slot when the block is null or every slot
    is held and live. Message thread of the meter. */
MeterSlotClaim claimMeterSlot (MedidorSharedBlock* block, uint32_t now) noexcept;

/** servedCode -1, measuredCode -1, measuredLufs -1000, levelLufs -200,
    appliedGainDb 0, calibrationState 0, bandsValid 0. */
void resetClaimedSlot (MedidorSlot& slot) noexcept;

/** The heartbeat: a compare-and-exchange from claim.lastBeat to now. False,
    and nothing written, when another meter has taken the slot over. Any thread. */
bool beatMeterSlot (MeterSlotClaim& claim, uint32_t now) noexcept;

/** True while the slot's heartbeat is still the one this claim wrote. */
bool ownsMeterSlot (const MeterSlotClaim& claim) noexcept;

/** Releases a slot this claim still owns: the heartbeat is renewed to now
    first (so nobody takes it over meanwhile), then servedCode -1,
    measuredCode -1, bandsValid 0 and inUse 0 last. A slot taken over is left
    alone. The claim is emptied. Message thread of the meter. */
void releaseMeterSlot (MeterSlotClaim& claim, uint32_t now) noexcept;

/** One live slot as the main plug-in reads it. Values from another process
    are checked: a non-finite or out-of-range float keeps its "none" value,
    band levels with a non-finite value are dropped. */
struct MedidorReading
{
    int32_t code = -1;              ///< servedCode, -1 or 0..107
    int32_t measuredCode = -1;      ///< -1 or 0..107
    int32_t calibrationState = 0;
    int32_t live = 1;
    float levelLufs = -200.0f;
    float measuredLufs = -1000.0f;
    float appliedGainDb = 0.0f;
    std::vector<double> bandLevels; ///< 31 levels in dB when the slot holds valid bands, else empty
};

/** The reading of one slot (whether live or not). Any thread. */
MedidorReading readMedidorSlot (const MedidorSlot& slot);

/** One reading per slot with inUse not 0 and a live heartbeat, in slot
    order. Message thread. */
std::vector<MedidorReading> readLiveSlots (const MedidorSharedBlock& block, uint32_t now);

/** Whether a main plug-in has read the block's slots within the last
    3000 ms (mainReadBeat, 0 never). Any thread. */
bool mainSideReads (const MedidorSharedBlock& block, uint32_t now) noexcept;

/** The correction the main plug-in sends to one slot. */
struct SlotCommand
{
    float gainDb = 0.0f;
    float highPassHz = 0.0f;
    float bodyHz = 0.0f;
    float bodyDb = 0.0f;
    float brightHz = 0.0f;
    float brightDb = 0.0f;
    bool eqOn = true;
};

/** Writes the seven command words, each by an interlocked exchange, and only
    then increments commandSeq. Message thread of the main plug-in. */
void postSlotCommand (MedidorSlot& slot, const SlotCommand& command) noexcept;

/** The command words as they stand, unchecked (the meter checks and clamps). */
SlotCommand readSlotCommand (const MedidorSlot& slot) noexcept;
