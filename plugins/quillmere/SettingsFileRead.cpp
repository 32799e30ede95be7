#include "plugins/quillmere/SettingsFileRead.h"

#include "textguard/XmlGuard.h"

#include <string_view>

namespace
{
    /** Whether the bytes are the settings as XML text that the program reads
        whole: markup the guard reads as surely as the parser does (JUCE's
        parser reads on after many errors and stops at the end of the
        document element), nothing but white space after that element, and
        every entry one the library takes in (an element VALUE with a name
        and a value; it passes over any other without a word). The
        library's binary settings form counts as read: the library checks
        it itself. */
    bool readWholeAsText (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        if (bytes.getSize() >= 4 && (std::string_view (data, 4) == "PROP" || std::string_view (data, 4) == "CPRP"))
            return true;
        const auto document = textguard::parseXmlBytes (data, bytes.getSize());
        if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
            return false;
        for (const auto* entry : document->getChildIterator())
            if (! entry->hasTagName ("VALUE") || entry->getStringAttribute ("name").isEmpty()
                || (! entry->hasAttribute ("val") && entry->getFirstChildElement() == nullptr))
                return false;
        std::string_view text (data, bytes.getSize());
        while (! text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
            text.remove_suffix (1);
        const auto endsWith = [&] (std::string_view end) { return text.size() >= end.size() && text.substr (text.size() - end.size()) == end; };
        return endsWith ("</PROPERTIES>") || endsWith ("<PROPERTIES/>");
    }
}

std::string whySettingsAreNotReadWhole (const juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();
    if (! file.exists() || (file.existsAsFile() && file.getSize() == 0))
        return {};
    juce::MemoryBlock bytes;
    if (! settings.isValidFile() || ! file.loadFileAsData (bytes) || ! readWholeAsText (bytes))
        return "El archivo de ajustes del programa está dañado o cortado y no se puede leer: se ha empezado con el proyecto inicial.";
    // The framework's standalone holder hands the plug-in this value only
    // when it decodes to some bytes; otherwise the plug-in never sees it.
    if (settings.containsKey ("filterState"))
    {
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.isEmpty())
            return "El estado guardado en el archivo de ajustes del programa está dañado y no se puede leer: se ha empezado con el proyecto inicial.";
    }
    return {};
}
