#pragma once

#include "meterlink/MeterSlots.h"

#include <cstdint>
#include <optional>
#include <vector>

// The main plug-in's access to the shared block. It never touches the mapped
// pages: another process of the same user can cut the object short at any
// moment, and a touch of a cut page kills the host with SIGBUS. Every read
// and write goes through the object's descriptor instead (pread, pwrite),
// which fails where the pages would fault; the block is then given up and
// medidorBlockProblem says why. System calls: message thread only, never the
// audio thread. The meters, which run on the audio thread, keep the mapped
// view and check its size before each touch.

/** A copy of the whole block as it stands, or none when the block is not
    open or is cut short (given up from then on). The copy is not one
    instant of the block (nor are its words read by interlocked loads), so
    every value is checked where it is used, as any value of another
    process is. */
std::optional<MedidorSharedBlock> copyMedidorBlock (const MedidorSharedBlock* block);

/** One reading per live slot of the copy (readLiveSlots over it); empty
    when the block cannot be read. */
std::vector<MedidorReading> readLiveSlotsThroughFile (const MedidorSharedBlock* block, uint32_t now);

/** The main plug-in's reading of the meters: the block its name opens now
    (followMedidorBlockName), one reading per live slot, then mainReadBeat :=
    now (1 when now is 0) through the descriptor, by which the meters know
    that a main plug-in sees them. Empty when the block cannot be read (then
    nothing is stamped). */
std::vector<MedidorReading> readMetersAsMainSide (uint32_t now);

/** The command handshake through the descriptor: the seven command words,
    then commandSeq := sequenceSeen + 1 (the main plug-in is the only writer
    of the command words and the sequence). False when the block was cut
    short before the sequence was written. */
bool postSlotCommandThroughFile (const MedidorSharedBlock* block, int slotIndex, const SlotCommand& command,
                                 uint32_t sequenceSeen);

/** calibrationFlags := word through the descriptor; false when cut short. */
bool storeCalibrationFlagsThroughFile (const MedidorSharedBlock* block, uint32_t word);
