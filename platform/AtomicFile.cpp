#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    juce::String systemReason (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** Writes every byte, going on after a short write (the next call then
        says why, ENOSPC on a full disk) and after an interrupted one. */
    bool writeAll (int fd, const char* data, size_t size, int& error)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            if (written == 0)
            {
                error = ENOSPC;
                return false;
            }
            data += written;
            size -= (size_t) written;
        }
        return true;
    }

    /** A hidden name beside the target: ".name.<random>.tmp". A generator of
        its own per call: writers run on several threads at once. */
    juce::File temporarySibling (const juce::File& file)
    {
        juce::Random random;
        const auto tag = juce::String::toHexString (random.nextInt64());
        return file.getSiblingFile ("." + file.getFileName() + "." + tag + ".tmp");
    }

    /** Makes the rename itself durable; a folder that cannot be synced (some
        file systems refuse) does not undo a write that is already in place. */
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

const char* fileWriteFailureText (FileWriteFailure failure) noexcept
{
    switch (failure)
    {
        case FileWriteFailure::none:          return "";
        case FileWriteFailure::isFolder:      return "ya hay una carpeta con ese nombre";
        case FileWriteFailure::noFolder:      return "la carpeta no existe";
        case FileWriteFailure::cannotCreate:  return "la carpeta no admite archivos nuevos (permisos o disco de solo lectura)";
        case FileWriteFailure::cannotWrite:   return "el disco no ha admitido todos los datos (puede estar lleno)";
        case FileWriteFailure::cannotReplace: return "no se ha podido sustituir el archivo que ya estaba";
    }
    return "";
}

AtomicFileOutput::AtomicFileOutput (const juce::File& targetFile) : target (targetFile)
{
    if (target.isDirectory())
    {
        setFailure (FileWriteFailure::isFolder, EISDIR);
        return;
    }
    if (! target.getParentDirectory().isDirectory())
    {
        setFailure (FileWriteFailure::noFolder, ENOENT);
        return;
    }

    // A file that is there keeps its permissions; a new one gets 0644 less the umask.
    mode_t mode = 0644;
    struct stat old {};
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        mode = old.st_mode & 07777;

    // O_EXCL: a name another writer just took is never shared; a few new names are tried.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        temporary = temporarySibling (target);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        const int error = errno;
        temporary = juce::File(); // not ours to remove
        setFailure (FileWriteFailure::cannotCreate, error);
    }
}

AtomicFileOutput::~AtomicFileOutput()
{
    if (! committed)
        discard();
}

void AtomicFileOutput::setFailure (FileWriteFailure step, int error) noexcept
{
    if (failure != FileWriteFailure::none)
        return; // the first failure is the reason; later ones follow from it
    failure = step;
    failureError = error;
}

void AtomicFileOutput::discard() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

juce::Result AtomicFileOutput::getStatus() const
{
    return ok() ? juce::Result::ok() : juce::Result::fail (systemReason (failureError));
}

bool AtomicFileOutput::setPosition (juce::int64 newPosition)
{
    if (! ok())
        return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        setFailure (FileWriteFailure::cannotWrite, errno);
        return false;
    }
    position = newPosition;
    return true;
}

bool AtomicFileOutput::write (const void* data, size_t size)
{
    if (! ok())
        return false;
    int error = 0;
    if (! writeAll (fd, static_cast<const char*> (data), size, error))
    {
        setFailure (FileWriteFailure::cannotWrite, error);
        return false;
    }
    position += (juce::int64) size;
    return true;
}

juce::Result AtomicFileOutput::commit()
{
    if (committed)
        return juce::Result::ok();
    // fsync before the rename: without it a crash can leave the new name on
    // an empty file; and a network or full disk may report lost bytes only
    // here or at close.
    if (ok() && ::fsync (fd) != 0)
        setFailure (FileWriteFailure::cannotWrite, errno);
    if (fd >= 0)
    {
        const int closed = ::close (fd);
        const int closeError = errno;
        fd = -1;
        if (closed != 0)
            setFailure (FileWriteFailure::cannotWrite, closeError);
    }
    if (ok() && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        setFailure (error == EISDIR ? FileWriteFailure::isFolder : FileWriteFailure::cannotReplace, error);
    }
    if (! ok())
    {
        discard();
        return getStatus();
    }
    committed = true;
    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result writeFileAtomicallyChecked (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure)
{
    AtomicFileOutput out (file);
    if (size > 0)
        out.write (data, size);
    const auto result = out.commit();
    if (failure != nullptr)
        *failure = out.getFailure();
    return result;
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure)
{
    return writeFileAtomicallyChecked (file, data, size, failure).wasOk();
}

juce::Result copyFileAtomicallyChecked (const juce::File& source, const juce::File& target, FileWriteFailure* failure)
{
    if (failure != nullptr)
        *failure = FileWriteFailure::none;
    juce::MemoryBlock bytes;
    const auto expected = source.getSize();
    // loadFileAsData reports success for a file cut short while it was read.
    if (! source.existsAsFile() || ! source.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != expected)
    {
        if (failure != nullptr)
            *failure = FileWriteFailure::cannotWrite;
        return juce::Result::fail (source.getFullPathName() + ": " + systemReason (source.existsAsFile() ? EIO : ENOENT));
    }
    return writeFileAtomicallyChecked (target, bytes.getData(), bytes.getSize(), failure);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    return copyFileAtomicallyChecked (source, target).wasOk();
}

juce::String describeWriteFailure (const juce::File& file, const juce::Result& result)
{
    return file.getFullPathName() + ": " + result.getErrorMessage();
}

} // namespace platform
