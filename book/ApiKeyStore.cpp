#include "book/ApiKeyStore.h"

#include "platform/FileAside.h"
#include "platform/FileKind.h"
#include "platform/ShellFolders.h"
#include "platform/UserDataProtection.h"
#include "textguard/XmlGuard.h"

#include <juce_data_structures/juce_data_structures.h>

namespace ia
{
namespace
{
    // The key file holds a few short values; anything larger is not ours.
    constexpr juce::int64 maxKeyFileBytes = 64 * 1024;

    std::unique_ptr<juce::PropertiesFile> openKeyFile (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    /** The file may be read, and so written over: a regular file of a sane
        size, in UTF-8, that passes the checks every outside XML passes (no
        declarations, bounded nesting) and parses whole into a properties
        document. */
    bool readable (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (platform::fileKind (file) != platform::FileKind::regularFile || file.getSize() > maxKeyFileBytes
            || ! file.loadFileAsData (bytes))
            return false;
        const auto root = textguard::parseXmlBytes (bytes.getData(), bytes.getSize());
        return root != nullptr && root->hasTagName ("PROPERTIES");
    }
}

ApiKeyStore::ApiKeyStore (juce::File keyFile) : file (std::move (keyFile)) {}

juce::File ApiKeyStore::defaultFile()
{
    return platform::shellFolder (platform::ShellFolder::roamingAppData)
               .getChildFile ("Quillmere")
               .getChildFile ("claves.xml");
}

juce::String ApiKeyStore::getKey (int route) const
{
    if (const auto found = sessionKeys.find (route); found != sessionKeys.end())
        return found->second;
    if (! readable (file))
        return {};

    const auto stored = openKeyFile (file)->getValue (valueName (route));
    juce::MemoryBlock blob;
    if (stored.isEmpty() || ! blob.fromBase64Encoding (stored))
        return {};

    auto plain = platform::unprotectForUser (blob, valueName (route).toStdString());
    if (! plain)
        return {};
    auto key = juce::String::fromUTF8 (plain->data(), (int) plain->size());
    platform::wipeSecret (*plain);
    return key;
}

bool ApiKeyStore::setKey (int route, const juce::String& key)
{
    sessionKeys[route] = key;
    keptAside = juce::File();
    asideRefusal.clear();
    // A FIFO, device or socket at the file's name (or where a link there
    // leads) is not the key file: left as it is, as a folder that cannot be made.
    if (! file.getParentDirectory().createDirectory() || platform::fileKind (file) == platform::FileKind::other)
    {
        lastStoreFailed = key.isNotEmpty();
        if (file.exists())
            sessionKeys.erase (route);
        return ! file.exists();
    }
    if (file.exists() && ! readable (file))
    {
        // Somebody's keys that this reader cannot take in: never written over.
        if (const auto moved = platform::moveSecretFileAside (file, keptAside); moved.failed())
        {
            asideRefusal = moved.getErrorMessage();
            lastStoreFailed = key.isNotEmpty();
            return false;
        }
    }

    auto properties = openKeyFile (file);
    std::optional<juce::MemoryBlock> blob;
    if (key.isNotEmpty())
    {
        std::string plain (key.toRawUTF8());
        blob = platform::protectForUser (plain, valueName (route).toStdString());
        platform::wipeSecret (plain);
    }

    if (blob)
        properties->setValue (valueName (route), blob->toBase64Encoding());
    else
        properties->removeValue (valueName (route));

    const bool saved = properties->saveIfNeeded();
    lastStoreFailed = key.isNotEmpty() && (! blob || ! saved);
    // What the file holds now, read back: a save that failed in a read-only
    // or full folder leaves the old entry there.
    const bool stored = readable (file) && openKeyFile (file)->containsKey (valueName (route));
    const bool done = key.isEmpty() || ! blob ? ! stored : stored && saved;
    // The file could not be changed: this run uses what the file holds, as
    // the next start will, rather than a key the user believes gone.
    if (! done)
        sessionKeys.erase (route);
    return done;
}

} // namespace ia
