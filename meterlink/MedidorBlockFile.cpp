/*
 * Gives the main plug-in reads and writes of the shared block by byte offset through the
 * platform's shared-memory calls, never through the mapped view. copyMedidorBlock takes the whole
 * block in one read, and the listing functions parse that copy with readLiveSlots. The writers go
 * through writeWords, whose failure hands the block to medidorBlockIntact.
 */
#include "meterlink/MedidorBlockFile.h"

#include "meterlink/MedidorBlockOpen.h"
#include "platform/SharedMemory.h"

#include <bit>
#include <cstddef>

namespace
{
    /** Writes words at a byte offset of the block; a failure records the
        reason for medidorBlockProblem. */
    bool writeWords (const MedidorSharedBlock* block, size_t offset, const uint32_t* words, size_t count)
    {
        if (platform::writeSharedMemory (block, offset, words, count * sizeof (uint32_t)))
            return true;
        // Called only for its side effect: when this is the block in use and it no longer holds
        // the whole block, it is marked gone, and medidorBlockProblem then reports that.
        medidorBlockIntact (block);
        return false;
    }

    size_t slotOffset (int slotIndex) noexcept
    {
        // No range check here, so the caller keeps slotIndex within 0..medidorSlotCount-1; slot 2,
        // for example, starts at the offset of slots plus 2 * medidorSlotBytes.
        return offsetof (MedidorSharedBlock, slots) + static_cast<size_t> (slotIndex) * medidorSlotBytes;
    }
}

std::optional<MedidorSharedBlock> copyMedidorBlock (const MedidorSharedBlock* block)
{
    if (block == nullptr)
        return std::nullopt;
    MedidorSharedBlock copy {};
    if (! platform::readSharedMemory (block, 0, &copy, sizeof (copy)))
    {
        medidorBlockIntact (block); // records why the block is gone
        return std::nullopt;
    }
    return copy;
}

std::vector<MedidorReading> readLiveSlotsThroughFile (const MedidorSharedBlock* block, uint32_t now)
{
    const auto copy = copyMedidorBlock (block);
    return copy.has_value() ? readLiveSlots (*copy, now) : std::vector<MedidorReading> {};
}

std::vector<MedidorReading> readMetersAsMainSide (uint32_t now)
{
    auto* block = usableMedidorBlock();
    const auto copy = copyMedidorBlock (block);
    if (! copy.has_value())
        return {};
    // mainSideReads treats a mainReadBeat of 0 as never read, so a now of 0 is stamped as 1.
    const uint32_t beat = now != 0 ? now : 1u;
    writeWords (block, offsetof (MedidorSharedBlock, mainReadBeat), &beat, 1);
    // The readings come from the copy taken before the stamp, and a failed stamp does not change
    // what is returned.
    return readLiveSlots (*copy, now);
}

bool postSlotCommandThroughFile (const MedidorSharedBlock* block, int slotIndex, const SlotCommand& command,
                                 uint32_t sequenceSeen)
{
    if (block == nullptr || slotIndex < 0 || slotIndex >= medidorSlotCount)
        return false;
    // cmdHighPassHz .. cmdEqOn are six adjacent words; cmdGainDb stands apart.
    static_assert (offsetof (MedidorSlot, cmdEqOn) == offsetof (MedidorSlot, cmdHighPassHz) + 5 * sizeof (uint32_t));
    const uint32_t equaliser[] = { std::bit_cast<uint32_t> (command.highPassHz), std::bit_cast<uint32_t> (command.bodyHz),
                                   std::bit_cast<uint32_t> (command.bodyDb),     std::bit_cast<uint32_t> (command.brightHz),
                                   std::bit_cast<uint32_t> (command.brightDb),   command.eqOn ? 1u : 0u };
    const uint32_t gain = std::bit_cast<uint32_t> (command.gainDb);
    // Unsigned, so a sequenceSeen of 0xFFFFFFFF wraps to 0.
    const uint32_t sequence = sequenceSeen + 1u;
    const size_t slot = slotOffset (slotIndex);
    // The && stops at the first failed write, so commandSeq is written last and only after both
    // command writes succeeded.
    return writeWords (block, slot + offsetof (MedidorSlot, cmdHighPassHz), equaliser, 6)
        && writeWords (block, slot + offsetof (MedidorSlot, cmdGainDb), &gain, 1)
        && writeWords (block, slot + offsetof (MedidorSlot, commandSeq), &sequence, 1);
}

bool storeCalibrationFlagsThroughFile (const MedidorSharedBlock* block, uint32_t word)
{
    return block != nullptr && writeWords (block, offsetof (MedidorSharedBlock, calibrationFlags), &word, 1);
}
