#pragma once

#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/SlotWords.h"
#include "platform/SharedMemory.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace meter_test
{
    /** The test program's own shared block, named before any meter opens one
        and removed when the program ends: the user's real block is never
        touched. */
    inline const std::string& testBlockName()
    {
        static const std::string name = [] {
            const auto n = "/QuillmereMeterTest." + std::to_string (::getpid());
            useMedidorBlockObjectName (n);
            std::atexit ([] { platform::removeSharedMemory ("/QuillmereMeterTest." + std::to_string (::getpid())); });
            return n;
        }();
        return name;
    }

    /** Named at start-up, before any test runs. */
    inline const bool blockNamed = ! testBlockName().empty();

    /** Every slot free with no command posted, and no calibration written or
        main plug-in reading: the block as a new session finds it. */
    inline void freeEverySlot (MedidorSharedBlock& block)
    {
        for (auto& s : block.slots)
        {
            storeWord (s.inUse, 0);
            storeWord (s.commandSeq, 0);
        }
        storeWord (block.calibrationFlags, 0);
        storeWord (block.mainReadBeat, 0);
    }
}
