#include "meterlink/MedidorBlockOpen.h"

#include "meterlink/SlotWords.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace
{
    std::string& injectedObjectName()
    {
        static std::string name;
        return name;
    }

    // Written once inside the call_once of getMedidorBlock, read after it.
    std::string openProblem;
    std::atomic<bool> blockGone { false };

    std::string describe (platform::SharedMemoryProblem problem)
    {
        using P = platform::SharedMemoryProblem;
        switch (problem)
        {
            case P::none: return {};
            // Only its owner or an administrator can remove another user's
            // object from /dev/shm (a sticky folder): the user has to ask.
            case P::otherOwner: return "El bloque compartido de los medidores es de otro usuario, que deja cambiarlo a los demás; solo ese usuario o un administrador pueden borrarlo: pídeselo y vuelve a abrir el DAW.";
            case P::otherOwnerClosed: return "El bloque compartido de los medidores es de otro usuario, que no te deja usarlo; solo ese usuario o un administrador pueden borrarlo: pídeselo y vuelve a abrir el DAW.";
            case P::openMode: return "El bloque compartido de los medidores tiene permisos abiertos a otros usuarios; bórralo y vuelve a abrir el DAW.";
            case P::ownModeClosed: return "El bloque compartido de los medidores es tuyo, pero sus permisos no te dejan usarlo y no se pueden cambiar; bórralo y vuelve a abrir el DAW.";
            case P::shrunk: return "Otro programa ha recortado el bloque compartido de los medidores; vuelve a abrir el DAW.";
            case P::cannotOpen:
            case P::cannotGrow:
            case P::cannotMap:
                break;
        }
        return "No se puede abrir el bloque compartido de los medidores.";
    }

    const std::string& chosenObjectName()
    {
        static const std::string name = injectedObjectName().empty() ? medidorBlockObjectName() : injectedObjectName();
        return name;
    }
}

const char* medidorBlockName() noexcept { return "QuillmereMedidores3"; }

std::string medidorBlockObjectName()
{
    return std::string ("/") + medidorBlockName() + "." + std::to_string (platform::currentUserId());
}

MedidorSharedBlock* openMedidorBlock (const std::string& objectName, std::string* problem)
{
    auto why = platform::SharedMemoryProblem::none;
    auto* block = static_cast<MedidorSharedBlock*> (platform::openSharedMemory (objectName, medidorBlockBytes, &why));
    if (problem != nullptr)
        *problem = describe (why);
    if (block == nullptr)
        return nullptr;

    // The creator stamps a zeroed block; later openers find it stamped.
    uint32_t expected = 0;
    compareExchangeWord (block->magic, expected, medidorMagic);
    // A block of the same name with another content is left alone; the view
    // stays mapped, unused, like the failed open it is.
    if (loadWord (block->magic) == medidorMagic)
        return block;
    if (problem != nullptr)
        *problem = "El bloque compartido de los medidores tiene otro contenido; bórralo y vuelve a abrir el DAW.";
    return nullptr;
}

void useMedidorBlockObjectName (const std::string& objectName) { injectedObjectName() = objectName; }

namespace
{
    // The block the process uses now: the first open's, then the one its
    // name opens after the name was removed and made again.
    std::atomic<MedidorSharedBlock*> currentBlock { nullptr };
    std::mutex followMutex;
    int reopenings = 0;            // with followMutex held
    std::string followProblem;     // with followMutex held
    /** The object whose open failed last, not tried again: an object of
        another content would leave one more view mapped at every try. */
    std::pair<uint64_t, uint64_t> refusedObject { 0, 0 };   // with followMutex held

    /** Each block moved to stays mapped with its descriptor open (a meter's
        audio thread may still hold a pointer into the one before), out of a
        table of 64 views: past this many moves, the process stays on the
        block it has. */
    constexpr int maxReopenings = 40;
}

MedidorSharedBlock* getMedidorBlock()
{
    static std::once_flag once;
    std::call_once (once, [] {
        currentBlock.store (openMedidorBlock (chosenObjectName(), &openProblem));
    });
    return currentBlock.load();
}

MedidorSharedBlock* followMedidorBlockName()
{
    auto* held = getMedidorBlock();
    if (held == nullptr)
        return nullptr; // a failed first open is not retried
    const std::lock_guard<std::mutex> guard (followMutex);
    held = currentBlock.load();
    if (platform::sharedMemoryIsNamed (held, chosenObjectName()))
        return held;
    if (reopenings >= maxReopenings)
    {
        followProblem = "El bloque compartido de los medidores se ha borrado y vuelto a hacer demasiadas veces; vuelve a abrir el DAW.";
        return held;
    }
    // The name was removed (a cleaner), perhaps made again (another host):
    // whoever opens it now meets the new object, so this process goes there
    // too, creating it when nobody has yet. An object that cannot be used
    // is tried again once it has been replaced (the user removed it).
    const auto named = platform::sharedMemoryNameIdentity (chosenObjectName());
    if (! followProblem.empty() && named == refusedObject && named.second != 0)
        return held;
    std::string why;
    auto* fresh = openMedidorBlock (chosenObjectName(), &why);
    if (fresh == nullptr)
    {
        followProblem = why;
        refusedObject = platform::sharedMemoryNameIdentity (chosenObjectName());
        return held;
    }
    ++reopenings;
    followProblem.clear();
    blockGone.store (false);
    currentBlock.store (fresh);
    return fresh;
}

std::string medidorBlockProblem()
{
    {
        const std::lock_guard<std::mutex> guard (followMutex);
        if (! followProblem.empty())
            return followProblem;
    }
    if (blockGone.load())
        return describe (platform::SharedMemoryProblem::shrunk);
    getMedidorBlock(); // the problem is written inside its once-only call
    return openProblem;
}

bool medidorBlockIntact (const MedidorSharedBlock* block) noexcept
{
    if (block == nullptr)
        return false;
    if (platform::sharedMemoryIntact (block))
        return true;
    // Only the block in use speaks for the process: one left behind by a
    // move to a new object may be cut without anyone being blind.
    if (block == currentBlock.load())
        blockGone.store (true);
    return false;
}

bool medidorBlockIsNamed (const MedidorSharedBlock* block) noexcept
{
    return block != nullptr && platform::sharedMemoryIsNamed (block, chosenObjectName());
}

MedidorSharedBlock* usableMedidorBlock()
{
    auto* block = followMedidorBlockName();
    return medidorBlockIntact (block) ? block : nullptr;
}

std::string medidorBlockFile()
{
    return "/dev/shm" + chosenObjectName();
}
