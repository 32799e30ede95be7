/*
 * Tests that ApiKeyStore keeps keys by route number in an XML file across instances without the
 * key text showing in the file. They also check that an empty key removes the route, that damaged
 * or foreign-encrypted values read as empty, and that failed writes leave this run matching the
 * file. Each test works in its own fresh folder from keyFileIn. The third test also moves the
 * per-user master key from platform::userProtectionKeyFile aside and puts it back, so it must
 * restore that file before its last check.
 */
#include "book/ApiKeyStore.h"
#include "platform/UserDataProtection.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // A recognisable value whose "MARKER" part can be searched for in the raw bytes of the file.
    const juce::String marker = "sk-MARKER-9d41c7e2";

    juce::File keyFileIn (const juce::String& name)
    {
        return testing_support::freshFolder (name).getChildFile ("claves.xml");
    }
}

TEST (ApiKeyStore, AKeySurvivesANewInstanceAndNeverSitsInTheFileInClear)
{
    const auto file = keyFileIn ("keys");
    {
        ia::ApiKeyStore store (file);
        store.setKey (1, marker);
        EXPECT_EQ (store.getKey (1), marker);
        EXPECT_TRUE (store.keepsKeys());
    }
    ia::ApiKeyStore restarted (file);
    EXPECT_EQ (restarted.getKey (1), marker);
    // A route that was never set reads as an empty string, not as an error.
    EXPECT_EQ (restarted.getKey (0), juce::String());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The file names the clave_1 attribute but holds no marker text, so the value is stored
    // transformed.
    EXPECT_EQ (bytes.toString().indexOf ("MARKER"), -1);
    EXPECT_TRUE (bytes.toString().contains ("clave_1"));
}

TEST (ApiKeyStore, AnEmptyKeyForgetsTheRouteForTheSessionAndTheFile)
{
    const auto file = keyFileIn ("forget");
    ia::ApiKeyStore store (file);
    store.setKey (2, marker);
    // Setting an empty key removes the route. Both this instance and a new one then read empty,
    // and the file no longer names clave_2.
    store.setKey (2, {});
    EXPECT_EQ (store.getKey (2), juce::String());
    EXPECT_FALSE (file.loadFileAsString().contains ("clave_2"));
    EXPECT_EQ (ia::ApiKeyStore (file).getKey (2), juce::String());
}

TEST (ApiKeyStore, ValuesThatDoNotOpenGiveAnEmptyKey)
{
    const auto file = keyFileIn ("bad");
    {
        ia::ApiKeyStore store (file);
        store.setKey (0, marker);
    }
    // good is the file as written for route 0. Each case below either damages a copy of it or
    // replaces it entirely.
    const auto good = file.loadFileAsString();

    struct Case { const char* name; juce::String text; };
    const Case cases[] = {
        { "bad base64", good.replace ("clave_0\" val=\"", "clave_0\" val=\"!!!") },
        { "moved to another route", good.replace ("clave_0", "clave_1") },
        { "entity declaration", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><PROPERTIES/>" },
        { "not xml", "garbage" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        ia::ApiKeyStore store (file);
        // Each case is read by a new store and checked on both routes 0 and 1.
        EXPECT_EQ (store.getKey (0), juce::String()) << c.name;
        EXPECT_EQ (store.getKey (1), juce::String()) << c.name;
    }

    // A foreign master key (another user's file copied here) opens nothing.
    ASSERT_TRUE (file.replaceWithText (good));
    const auto masterKey = platform::userProtectionKeyFile();
    juce::MemoryBlock saved;
    ASSERT_TRUE (masterKey.loadFileAsData (saved));
    // Without the master key that wrote it, the stored value cannot be opened and reads as empty.
    ASSERT_TRUE (masterKey.deleteFile());
    EXPECT_EQ (ia::ApiKeyStore (file).getKey (0), juce::String());
    ASSERT_TRUE (masterKey.deleteFile()); // a new master key may have been made; put the old one back
    ASSERT_TRUE (masterKey.replaceWithData (saved.getData(), saved.getSize()));
    ::chmod (masterKey.getFullPathName().toRawUTF8(), 0600);
    // With the old master key back, the same file opens again, so the empty result above came from
    // the key swap and not from damage to the file.
    EXPECT_EQ (ia::ApiKeyStore (file).getKey (0), marker);
}

TEST (ApiKeyStore, AKeyThatCannotBeForgottenOrReplacedIsReported)
{
    const auto file = keyFileIn ("readonly");
    ia::ApiKeyStore store (file);
    // The first write must succeed while the folder is still writable, so the later failures come
    // only from the lock.
    ASSERT_TRUE (store.setKey (1, marker));

    // A read-only settings folder.
    const bool locked = testing_support::setReadOnlyWithFolder (file, true);
    const bool forgotten = store.setKey (1, {});
    const auto afterForgetting = store.getKey (1);
    const bool replaced = store.setKey (1, "sk-nueva");
    const auto afterReplacing = store.getKey (1);
    // A new instance reads what the file really holds after both failed writes.
    const auto atNextStart = ia::ApiKeyStore (file).getKey (1);
    testing_support::setReadOnlyWithFolder (file, false);
    if (! locked)
        GTEST_SKIP() << "no way to make the folder read-only here";

    // Both setKey calls must return false when the file cannot be changed.
    EXPECT_FALSE (forgotten);
    EXPECT_FALSE (replaced);
    EXPECT_EQ (atNextStart, marker);   // what the failure reports is what really happened
    EXPECT_EQ (afterForgetting, marker); // and this run holds what the file holds
    EXPECT_EQ (afterReplacing, marker);
}
