#include "platform/UserDataProtection.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 0777;
    }
}

TEST (UserDataProtection, RoundTripsUnderItsLabelOnlyAndKeepsTheKeyPrivate)
{
    const std::string secret = "sk-ant-marker-7f3a";
    const auto blob = platform::protectForUser (secret, "clave_0");
    ASSERT_TRUE (blob.has_value());
    EXPECT_EQ (blob->toString().indexOf ("marker"), -1);

    EXPECT_EQ (platform::unprotectForUser (*blob, "clave_0"), secret);
    EXPECT_FALSE (platform::unprotectForUser (*blob, "clave_1").has_value()); // moved to another entry

    const auto keyFile = platform::userProtectionKeyFile();
    EXPECT_EQ (keyFile.getSize(), 32);
    EXPECT_EQ (modeOf (keyFile), 0600u);
    EXPECT_EQ (modeOf (keyFile.getParentDirectory()), 0700u);

    // Two blobs of one text differ (a fresh nonce each time).
    EXPECT_NE (*platform::protectForUser (secret, "clave_0"), *blob);
}

TEST (UserDataProtection, TamperedTruncatedOrForeignBlobsDoNotOpen)
{
    const auto blob = platform::protectForUser ("clave-de-prueba", "clave_2");
    ASSERT_TRUE (blob.has_value());

    for (size_t at : { size_t (0), size_t (5), blob->getSize() - 1 })
    {
        auto tampered = *blob;
        static_cast<char*> (tampered.getData())[at] ^= 0x01;
        EXPECT_FALSE (platform::unprotectForUser (tampered, "clave_2").has_value()) << at;
    }
    EXPECT_FALSE (platform::unprotectForUser (juce::MemoryBlock (blob->getData(), 20), "clave_2").has_value());
    EXPECT_FALSE (platform::unprotectForUser ({}, "clave_2").has_value());

    // Another user's master key: the same bytes no longer open.
    const auto keyFile = platform::userProtectionKeyFile();
    juce::MemoryBlock saved;
    ASSERT_TRUE (keyFile.loadFileAsData (saved));
    juce::MemoryBlock foreign (32);
    for (size_t i = 0; i < 32; ++i)
        static_cast<char*> (foreign.getData())[i] = (char) (i * 7 + 1);
    ASSERT_TRUE (keyFile.replaceWithData (foreign.getData(), foreign.getSize()));
    ::chmod (keyFile.getFullPathName().toRawUTF8(), 0600);
    EXPECT_FALSE (platform::unprotectForUser (*blob, "clave_2").has_value());

    ASSERT_TRUE (keyFile.replaceWithData (saved.getData(), saved.getSize()));
    ::chmod (keyFile.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (platform::unprotectForUser (*blob, "clave_2"), std::string ("clave-de-prueba"));
}

TEST (UserDataProtection, AMasterKeyOthersCouldReadIsNotUsed)
{
    const auto blob = platform::protectForUser ("x", "clave_0");
    ASSERT_TRUE (blob.has_value());
    const auto keyFile = platform::userProtectionKeyFile();
    ::chmod (keyFile.getFullPathName().toRawUTF8(), 0644);
    EXPECT_FALSE (platform::unprotectForUser (*blob, "clave_0").has_value());
    ::chmod (keyFile.getFullPathName().toRawUTF8(), 0600);
    EXPECT_TRUE (platform::unprotectForUser (*blob, "clave_0").has_value());
}
