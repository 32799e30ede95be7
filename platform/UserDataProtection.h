#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace platform
{

/** What Windows gives as per-user data protection, on Linux: blobs enciphered
    with AES-256-GCM under a random 32-byte master key that only this user can
    read. The key lives in a 0600 file inside a 0700 folder of the user's
    settings folder and is created, exclusively, on first use. A blob is
    version (1 byte) + nonce (12) + ciphertext + tag (16); the label (the name
    of the entry the blob is stored under) is bound to it as associated data,
    so a blob copied under another name, tampered with, or made under another
    user's key does not open. Any thread. */

/** The blob for these bytes; nullopt when no master key can be had or read. */
std::optional<juce::MemoryBlock> protectForUser (const std::string& plaintext, const std::string& label);

/** The bytes of a blob; nullopt when it fails authentication for any reason. */
std::optional<std::string> unprotectForUser (const juce::MemoryBlock& blob, const std::string& label);

/** The master key's file. */
juce::File userProtectionKeyFile();

/** Overwrites a buffer that held a secret, in a way the compiler keeps. */
void wipeSecret (void* data, size_t size) noexcept;
void wipeSecret (std::string& text) noexcept;

} // namespace platform
