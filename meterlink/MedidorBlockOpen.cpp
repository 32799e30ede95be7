#include "meterlink/MedidorBlockOpen.h"

#include "meterlink/SlotWords.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <mutex>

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

MedidorSharedBlock* getMedidorBlock()
{
    static std::once_flag once;
    static MedidorSharedBlock* block = nullptr;
    std::call_once (once, [] {
        block = openMedidorBlock (chosenObjectName(), &openProblem);
    });
    return block;
}

std::string medidorBlockProblem()
{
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
    blockGone.store (true);
    return false;
}

MedidorSharedBlock* usableMedidorBlock()
{
    auto* block = getMedidorBlock();
    return medidorBlockIntact (block) ? block : nullptr;
}

std::string medidorBlockFile()
{
    return "/dev/shm" + chosenObjectName();
}
