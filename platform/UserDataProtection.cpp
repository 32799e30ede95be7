/*
 * Enciphers and deciphers per-user secrets with OpenSSL's AES-256-GCM under a master key kept in a
 * file. protectForUser and unprotectForUser each get the key through masterKey, which reads the
 * key file and, only when enciphering, creates it and its folder if absent. The key sits in a
 * stack array that KeyWiper cleanses on every return. The label goes in as associated data, so a
 * blob opens only with the label it was made with. Any failure, from key to cipher, gives nullopt.
 */
#include "platform/UserDataProtection.h"

#include "platform/ShellFolders.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    // The first byte of every blob; unprotectForUser refuses any other value before it reads the
    // key.
    constexpr unsigned char blobVersion = 1;
    constexpr size_t keyBytes = 32;
    // Set explicitly through EVP_CTRL_GCM_SET_IVLEN in both directions.
    constexpr size_t nonceBytes = 12;
    constexpr size_t tagBytes = 16;

    using MasterKey = std::array<unsigned char, keyBytes>;

    // Declared just after the key, so its destructor cleanses the key on every return path,
    // failures included.
    struct KeyWiper
    {
        MasterKey& key;
        ~KeyWiper() { wipeSecret (key.data(), key.size()); }
    };

    // Lets unique_ptr free the OpenSSL cipher context on each exit path.
    struct CipherContextDeleter
    {
        void operator() (EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free (c); }
    };
    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

    /** The folder exists as a folder of this user's, 0700; a looser mode of
        ours is tightened, anything owned by another user refused. */
    bool privateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        if (! folder.getParentDirectory().createDirectory())
            return false;
        // EEXIST is accepted: an existing entry is judged by the lstat check below rather than
        // refused here.
        if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return false;

        struct stat info {};
        // lstat does not follow a symbolic link, so a link in the folder's place is not a
        // directory and is refused.
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
            return false;
        // Only the permission bits are compared: for example 0755 is changed to 0700, and 0700 is
        // left alone.
        if ((info.st_mode & 0777) != 0700 && ::chmod (path.toRawUTF8(), 0700) != 0)
            return false;
        return true;
    }

    bool readKey (const juce::File& file, MasterKey& key)
    {
        // O_NOFOLLOW refuses a symbolic link as the key file; O_NONBLOCK keeps open from waiting
        // on a FIFO, which the S_ISREG check then rejects.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;

        struct stat info {};
        // The file must be regular, owned by this user, without group or other bits, and exactly
        // 32 bytes; anything else means no key.
        bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::getuid()
                  && (info.st_mode & 077) == 0 && info.st_size == (off_t) keyBytes;
        ok = ok && ::read (fd, key.data(), keyBytes) == (ssize_t) keyBytes;
        ::close (fd);
        return ok;
    }

    /** A new random key, written to a private temporary file and linked into
        place: link() fails when another process got there first, and then
        that process's complete key is read instead. */
    bool createKey (const juce::File& file, MasterKey& key)
    {
        // The key is drawn before any file exists, so a failed random source leaves the disk
        // untouched.
        if (RAND_bytes (key.data(), (int) key.size()) != 1)
            return false;

        // The process id in the name keeps concurrent processes off each other's temporary file; a
        // leftover of the same name is unlinked first.
        const auto temporary = file.getSiblingFile (file.getFileName() + "." + juce::String (::getpid()) + ".nuevo");
        const auto tempPath = temporary.getFullPathName();
        ::unlink (tempPath.toRawUTF8());
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // fsync before linking, so the key's bytes are on disk before the final name points at
        // them.
        const bool written = ::write (fd, key.data(), keyBytes) == (ssize_t) keyBytes && ::fsync (fd) == 0;
        ::close (fd);

        // link, unlike rename, never replaces an existing key file; the temporary name is removed
        // in either case.
        const bool linked = written && ::link (tempPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
        ::unlink (tempPath.toRawUTF8());
        if (linked)
            return true;
        // The link failed, so the key another process placed is read; if that read fails as well,
        // there is no key.
        return readKey (file, key);
    }

    bool masterKey (bool createWhenMissing, MasterKey& key)
    {
        const auto file = userProtectionKeyFile();
        if (readKey (file, key))
            return true;
        // A key file that exists but failed readKey (owner, mode or size) is never replaced, and
        // deciphering never creates a key.
        if (! createWhenMissing || file.exists() || ! privateFolder (file.getParentDirectory()))
            return false;
        return createKey (file, key);
    }
}

juce::File userProtectionKeyFile()
{
    // The key's folder is the one privateFolder restricts to 0700.
    return shellFolder (ShellFolder::roamingAppData).getChildFile ("quillmere-protect").getChildFile ("master.key");
}

void wipeSecret (void* data, size_t size) noexcept
{
    // Null or zero size does nothing; OPENSSL_cleanse is an overwrite the compiler does not drop.
    if (data != nullptr && size > 0)
        OPENSSL_cleanse (data, size);
}

void wipeSecret (std::string& text) noexcept
{
    wipeSecret (text.data(), text.size());
    // Only the bytes up to size are cleansed before the string is emptied.
    text.clear();
}

std::optional<juce::MemoryBlock> protectForUser (const std::string& plaintext, const std::string& label)
{
    MasterKey key {};
    const KeyWiper wiper { key };
    if (! masterKey (true, key))
        return std::nullopt;

    std::array<unsigned char, nonceBytes> nonce {};
    // A fresh random nonce per blob, since GCM must not repeat a nonce under one key.
    if (RAND_bytes (nonce.data(), (int) nonce.size()) != 1)
        return std::nullopt;

    CipherContext context (EVP_CIPHER_CTX_new());
    // Zero-filled and sized for the whole layout: GCM ciphertext is as long as the plaintext, so 5
    // plaintext bytes give 1 + 12 + 5 + 16 = 34 bytes.
    juce::MemoryBlock blob (1 + nonceBytes + plaintext.size() + tagBytes, true);
    auto* out = static_cast<unsigned char*> (blob.getData());
    out[0] = blobVersion;
    std::copy (nonce.begin(), nonce.end(), out + 1);
    auto* cipherText = out + 1 + nonceBytes;

    int length = 0;
    // The chain stops at the first failing step: cipher, nonce length, key and nonce, label as
    // associated data (no output), plaintext, finalisation (no extra bytes in GCM), and the tag
    // written after the ciphertext.
    const bool ok = context != nullptr
        && EVP_EncryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_IVLEN, (int) nonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex (context.get(), nullptr, nullptr, key.data(), nonce.data()) == 1
        && EVP_EncryptUpdate (context.get(), nullptr, &length, reinterpret_cast<const unsigned char*> (label.data()), (int) label.size()) == 1
        && EVP_EncryptUpdate (context.get(), cipherText, &length, reinterpret_cast<const unsigned char*> (plaintext.data()), (int) plaintext.size()) == 1
        && EVP_EncryptFinal_ex (context.get(), cipherText + length, &length) == 1
        && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_GET_TAG, (int) tagBytes, cipherText + plaintext.size()) == 1;
    if (! ok)
        return std::nullopt;
    return blob;
}

std::optional<std::string> unprotectForUser (const juce::MemoryBlock& blob, const std::string& label)
{
    // Under 29 bytes there is no room for version, nonce and tag, so the blob is refused before
    // the key file is read.
    if (blob.getSize() < 1 + nonceBytes + tagBytes || static_cast<const unsigned char*> (blob.getData())[0] != blobVersion)
        return std::nullopt;

    MasterKey key {};
    const KeyWiper wiper { key };
    if (! masterKey (false, key))
        return std::nullopt;

    const auto* in = static_cast<const unsigned char*> (blob.getData());
    const auto* nonce = in + 1;
    const auto* cipherText = in + 1 + nonceBytes;
    // For example a 34-byte blob holds 34 - 1 - 12 - 16 = 5 ciphertext bytes.
    const size_t cipherBytes = blob.getSize() - 1 - nonceBytes - tagBytes;
    std::array<unsigned char, tagBytes> tag {};
    std::copy (cipherText + cipherBytes, cipherText + cipherBytes + tagBytes, tag.begin());

    CipherContext context (EVP_CIPHER_CTX_new());
    std::string plaintext (cipherBytes, '\0');
    int length = 0;
    const bool ok = context != nullptr
        && EVP_DecryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_IVLEN, (int) nonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex (context.get(), nullptr, nullptr, key.data(), nonce) == 1
        && EVP_DecryptUpdate (context.get(), nullptr, &length, reinterpret_cast<const unsigned char*> (label.data()), (int) label.size()) == 1
        && EVP_DecryptUpdate (context.get(), reinterpret_cast<unsigned char*> (plaintext.data()), &length, cipherText, (int) cipherBytes) == 1
        && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_TAG, (int) tagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex (context.get(), reinterpret_cast<unsigned char*> (plaintext.data()) + length, &length) == 1;
    if (! ok)
    {
        // Bytes that failed authentication are cleansed, not left in freed memory.
        wipeSecret (plaintext);
        return std::nullopt;
    }
    return plaintext;
}

} // namespace platform
