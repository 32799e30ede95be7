#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace ia
{

/** The user's API keys for the routes that need one: in memory for this run,
    and in "claves.xml" (a properties file, one value "clave_" + route per
    stored route) enciphered for this user, so a copied file or another
    user's does not open. No key is ever written in plain text. Message
    thread; no lock of its own. */
class ApiKeyStore
{
public:
    /** Nothing is read at construction. */
    explicit ApiKeyStore (juce::File keyFile = defaultFile());

    /** The user's settings folder / "Quillmere" / "claves.xml". */
    static juce::File defaultFile();

    /** This run's key for the route when one was set, even an empty one;
        else the stored key; empty when none opens. */
    juce::String getKey (int route) const;

    /** Sets this run's key and stores it enciphered; an empty key forgets
        the route's stored key. When the key cannot be enciphered the stored
        entry is removed (an old key must not come back at the next start)
        and the key lives in memory only.

        True when the file now holds what was asked: the new key, or no key
        for an empty one. False when the file could not be changed: the old
        key stays stored there, this run goes on with it as the next start
        would, and the caller tells the user where it is.

        A key file this store cannot read (cut, not UTF-8, empty, another
        program's) holds the other routes' keys all the same: it is set
        aside whole and private first (unreadableFileKeptAs), and the new
        file holds this key alone. Where it cannot be set aside nothing is
        written: false, unreadableFileRefusal says why, and this run keeps
        the key typed. */
    bool setKey (int route, const juce::String& key);

    /** Where the last setKey set an unreadable key file aside; none when it did not. */
    const juce::File& unreadableFileKeptAs() const { return keptAside; }
    /** Why the last setKey could not set an unreadable key file aside
        ("<path>: <reason>"); empty when it did not have to or could. */
    const juce::String& unreadableFileRefusal() const { return asideRefusal; }

    /** The key file. */
    const juce::File& keyFile() const { return file; }

    /** Whether keys outlive this run: false once a key could not be stored
        enciphered, so the view promises only what really happened. */
    bool keepsKeys() const { return ! lastStoreFailed; }

private:
    static juce::String valueName (int route) { return "clave_" + juce::String (route); }

    juce::File file;
    std::map<int, juce::String> sessionKeys;
    bool lastStoreFailed = false;
    juce::File keptAside;
    juce::String asideRefusal;
};

} // namespace ia
