#include "sampler/BankMap.h"

#include "platform/FileKind.h"

#include "sampler/SamplerConfig.h"
#include "textguard/JsonGuard.h"

#include <cstring>

namespace fenwald
{
namespace
{
    /** Calls add (property name, preset index) for every property of the
        object whose value names a preset, in the object's order. */
    template <typename Add>
    void forEachMappedPreset (const juce::var& object, const juce::StringArray& presetNames, Add&& add)
    {
        auto* dynamic = object.getDynamicObject();
        if (dynamic == nullptr)
            return;

        for (const auto& property : dynamic->getProperties())
        {
            const auto index = presetNames.indexOf (property.value.toString(), false);
            if (index >= 0)
                add (property.name.toString(), index);
        }
    }
}

int BankMap::presetForInstrument (int part, int instrument) const
{
    if (! loaded || instrument < 0)
        return instrument;

    const auto key = std::to_string (part) + ":" + std::to_string (instrument);
    if (const auto it = partInstrumentMap.find (key); it != partInstrumentMap.end())
        return it->second;

    if (const auto it = instrumentMap.find (instrument); it != instrumentMap.end())
        return it->second;

    return 0;
}

juce::File bankMapFile (const juce::File& bankPath)
{
    const auto folder = bankPath.isDirectory() ? bankPath : bankPath.getParentDirectory();
    return folder.getChildFile ("mapa.json");
}

BankMap parseBankMap (const juce::String& jsonText, const juce::StringArray& presetNames)
{
    BankMap map;

    // Checked before JUCE parses it: its parser recurses once per nesting
    // level, and a map of nested brackets would take the plug-in down while
    // it searches its default bank.
    juce::var root;
    if (textguard::parseJson (jsonText, root).failed() || ! root.isObject())
        return map;

    forEachMappedPreset (root.getProperty ("instrumentos", {}), presetNames,
                         [&map] (const juce::String& name, int index)
                         { map.instrumentMap[name.getIntValue()] = index; });

    forEachMappedPreset (root.getProperty ("porParte", {}), presetNames,
                         [&map] (const juce::String& name, int index)
                         { map.partInstrumentMap[name.toStdString()] = index; });

    map.loaded = ! map.instrumentMap.empty();
    return map;
}

BankMap readBankMapFile (const juce::File& bankPath, const juce::StringArray& presetNames)
{
    const auto file = bankMapFile (bankPath);
    if (platform::fileKind (file) != platform::FileKind::regularFile || file.getSize() > config::maxBankMapBytes)
        return {};

    // A map that is not UTF-8 is malformed and skipped like one; a
    // byte-order mark, as a Windows editor writes one, is allowed.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    if (! textguard::isValidUtf8 (text, size))
        return {};
    return parseBankMap (juce::String::fromUTF8 (text, static_cast<int> (size)), presetNames);
}

} // namespace fenwald
