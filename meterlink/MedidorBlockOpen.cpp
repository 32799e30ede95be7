#include "meterlink/MedidorBlockOpen.h"

#include "meterlink/SlotWords.h"
#include "platform/SharedMemory.h"

#include <mutex>

namespace
{
    std::string& injectedObjectName()
    {
        static std::string name;
        return name;
    }
}

const char* medidorBlockName() noexcept { return "QuillmereMedidores3"; }

std::string medidorBlockObjectName()
{
    return std::string ("/") + medidorBlockName() + "." + std::to_string (platform::currentUserId());
}

MedidorSharedBlock* openMedidorBlock (const std::string& objectName)
{
    auto* block = static_cast<MedidorSharedBlock*> (platform::openSharedMemory (objectName, medidorBlockBytes));
    if (block == nullptr)
        return nullptr;

    // The creator stamps a zeroed block; later openers find it stamped.
    uint32_t expected = 0;
    compareExchangeWord (block->magic, expected, medidorMagic);
    // A block of the same name with another content is left alone; the view
    // stays mapped, unused, like the failed open it is.
    return loadWord (block->magic) == medidorMagic ? block : nullptr;
}

void useMedidorBlockObjectName (const std::string& objectName) { injectedObjectName() = objectName; }

MedidorSharedBlock* getMedidorBlock()
{
    static std::once_flag once;
    static MedidorSharedBlock* block = nullptr;
    std::call_once (once, [] {
        const auto& injected = injectedObjectName();
        block = openMedidorBlock (injected.empty() ? medidorBlockObjectName() : injected);
    });
    return block;
}
