#include "platform/AtomicFile.h"

#include "platform/NamesInFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

    std::atomic<const char* (*) (const char*) noexcept> ownReasonTranslator { nullptr };

    juce::String ownReason (const char* text)
    {
        const auto translator = ownReasonTranslator.load();
        return juce::String::fromUTF8 (translator != nullptr ? translator (text) : text);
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
        return fileBeside (file, "." + file.getFileName() + "." + tag + ".tmp");
    }

    /** The links the system follows for one name before it gives up (its own
        bound, MAXSYMLINKS). */
    constexpr int maxLinksFollowed = 40;

    /** Where a write to a path lands, or why it is refused: the system's
        reason (error), or the writer's own where the system has none. */
    struct Reached
    {
        std::string path;
        FileWriteFailure step = FileWriteFailure::none;
        int error = 0;
        const char* ownReason = nullptr;
    };

    Reached refusal (FileWriteFailure step, int error) { return { {}, step, error }; }

    /** The file the system's own open of path would write, found as the
        kernel finds it, so that the link stays a link and the bytes go to
        the file it names and nowhere else. Only the last name is followed
        here, link by link: the folders before it (links among them, and ".."
        after a link) are resolved by the system itself through realpath, and
        a relative link text is joined to the folder the system reached, as
        plain text: no "~" is read as the home folder, nothing is folded.
        A link in a sticky folder that everyone may write (/tmp) is followed
        only where the kernel's protected_symlinks rule would follow it (the
        link is the user's or the folder owner's); that rule is kept whatever
        this machine's setting, so that a link another user planted there
        never leads a save into the user's files. A link that dangles gives
        the file it names; a folder, a loop or a missing folder is refused
        with the system's reason, a FIFO, device or socket with the writer's
        own. Nothing found is opened. */
    Reached whereTheSystemWrites (std::string path)
    {
        for (int followed = 0;; ++followed)
        {
            const auto slash = path.rfind ('/');
            if (slash == std::string::npos)
                return refusal (FileWriteFailure::noFolder, ENOENT); // not a path of the file system
            const auto name = path.substr (slash + 1);

            // A file where a folder should be is told as a folder that does
            // not exist, as the writers have always told it.
            char* real = ::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), nullptr);
            if (real == nullptr)
            {
                const int error = errno;
                if (error == ENOENT || error == ENOTDIR)
                    return refusal (FileWriteFailure::noFolder, ENOENT);
                return refusal (FileWriteFailure::cannotCreate, error);
            }
            const std::string folder (real);
            std::free (real);
            struct stat folderInfo {};
            if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
                return refusal (FileWriteFailure::noFolder, ENOENT);
            if (name.empty() || name == "." || name == "..")
                return refusal (FileWriteFailure::isFolder, EISDIR);

            const auto candidate = (folder == "/" ? std::string() : folder) + "/" + name;
            struct stat info {};
            if (::lstat (candidate.c_str(), &info) != 0)
            {
                if (errno == ENOENT)
                    return { candidate }; // a new file there
                return refusal (FileWriteFailure::cannotCreate, errno);
            }
            if (S_ISDIR (info.st_mode))
                return refusal (FileWriteFailure::isFolder, EISDIR);
            if (const auto* reason = notAFileReason (info.st_mode))
                return { {}, FileWriteFailure::notAFile, 0, reason };
            if (! S_ISLNK (info.st_mode))
                return { candidate };

            if (followed == maxLinksFollowed)
                return refusal (FileWriteFailure::cannotCreate, ELOOP);
            const bool sharedSticky = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
            if (sharedSticky && info.st_uid != ::geteuid() && info.st_uid != folderInfo.st_uid)
                return refusal (FileWriteFailure::cannotCreate, EACCES);

            // Some file systems (/proc) give a link no size: room for a whole path then.
            std::string text ((size_t) std::max<off_t> (info.st_size, PATH_MAX) + 1, '\0');
            const auto length = ::readlink (candidate.c_str(), text.data(), text.size());
            if (length < 0)
                return refusal (FileWriteFailure::cannotCreate, errno);
            if ((size_t) length >= text.size())
                return refusal (FileWriteFailure::cannotCreate, EAGAIN); // the link changed while it was read
            text.resize ((size_t) length);
            if (text.empty())
                return refusal (FileWriteFailure::noFolder, ENOENT); // the system reads an empty link as no name
            path = text[0] == '/' ? text : (folder == "/" ? std::string() : folder) + "/" + text;
        }
    }

    /** A temporary older than this (seconds since its last write) whose
        writer holds no lock on it was left by a killed save. The age keeps
        the instant between a writer's open and its lock safe. */
    constexpr time_t staleTemporaryAge = 60;

    /** Removes the temporaries that killed saves of this target left: only
        names of the writer's own pattern for it (".name.<hex>.tmp"), only
        plain files, only when old and unlocked (a live writer holds a lock
        on its temporary until it closes it). */
    void removeStaleTemporaries (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return;
        const auto prefix = "." + target.getFileName() + ".";
        const auto now = ::time (nullptr);
        while (const auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (! name.startsWith (prefix) || ! name.endsWith (".tmp"))
                continue;
            const auto tag = name.substring (prefix.length(), name.length() - 4);
            if (tag.isEmpty() || tag.length() > 16 || ! tag.containsOnly ("0123456789abcdef"))
                continue;
            const auto path = fileInFolder (folder, name).getFullPathName();
            struct stat info {};
            if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || now - info.st_mtime < staleTemporaryAge)
                continue;
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                ::unlink (path.toRawUTF8());
            ::close (fd);
        }
        ::closedir (dir);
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

const char* notAFileReason (unsigned int mode) noexcept
{
    if (S_ISFIFO (mode))
        return "es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba";
    if (S_ISSOCK (mode))
        return "es un socket, no un archivo: se ha dejado como estaba";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "es un dispositivo, no un archivo: se ha dejado como estaba";
    return nullptr;
}

void setOwnReasonTranslator (const char* (*translator) (const char*) noexcept) noexcept
{
    ownReasonTranslator = translator;
}

AtomicFileOutput::AtomicFileOutput (const juce::File& targetFile)
{
    const auto reached = whereTheSystemWrites (targetFile.getFullPathName().toStdString());
    if (reached.step != FileWriteFailure::none)
    {
        setFailure (reached.step, reached.error, reached.ownReason);
        return;
    }
    // Taken as it is: the File constructor would fold ".." and read "~" again.
    target = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (reached.path.c_str()));

    // A file that is there keeps its permissions; a new one gets 0644 less the umask.
    mode_t mode = 0644;
    struct stat old {};
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        mode = old.st_mode & 07777;

    removeStaleTemporaries (target);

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
        return;
    }
    // Held until the close: tells removeStaleTemporaries that this one is live.
    ::flock (fd, LOCK_EX | LOCK_NB);
}

AtomicFileOutput::~AtomicFileOutput()
{
    if (! committed)
        discard();
}

void AtomicFileOutput::setFailure (FileWriteFailure step, int error, const char* ownReason) noexcept
{
    if (failure != FileWriteFailure::none)
        return; // the first failure is the reason; later ones follow from it
    failure = step;
    failureError = error;
    failureOwnReason = ownReason;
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
    if (ok())
        return juce::Result::ok();
    return juce::Result::fail (failureOwnReason != nullptr ? ownReason (failureOwnReason) : systemReason (failureError));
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
    // Looked at again: a long write (a render) gives time for a FIFO, device
    // or socket to take the name since the target was found.
    struct stat now {};
    if (ok() && ::lstat (target.getFullPathName().toRawUTF8(), &now) == 0)
        if (const auto* reason = notAFileReason (now.st_mode))
            setFailure (FileWriteFailure::notAFile, 0, reason);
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
