#pragma once

#include <juce_core/juce_core.h>

// The program's one writer of whole files. The bytes go to a new hidden file
// beside the target through the system's own calls, every step is checked
// (open, each write, fsync, close) and the complete file then takes the
// target's place with one rename. When any step fails the old file keeps its
// bytes, the temporary file is removed, and the result says which step failed
// and the system's reason. JUCE's file stream is not used here: it ignores a
// failed close and a short write of the buffer it flushes, and then moves a
// cut file over a good one.
//
// A target that is a symbolic link stays one: the file written is the one the
// system's own open of that path would write (a dangling link's file is made,
// a link to a folder is refused as a folder is), and no other. A link in a
// sticky folder that everyone may write (/tmp) is followed only where the
// kernel's protected_symlinks rule follows it (the link belongs to the user
// or to the folder's owner), whatever this machine's setting; otherwise the
// write is refused with "Permission denied" (cannotCreate) and nothing is
// written. Each write first removes the temporaries that killed writes of
// the same target left (old ones that no live writer holds).
//
// What the path names must be a plain file or nothing: a FIFO, a device or a
// socket there (reached directly or through links) is refused before
// anything is opened, and again just before the rename, and is left exactly
// as it was. The system would write into such a node (a FIFO blocks until a
// reader comes, a device takes the bytes) and the rename would put a file in
// its place; the system has no words for this refusal, so the reason is the
// writer's own (notAFileReason), in the interface's language.

namespace platform
{

/** Which step of a write failed. */
enum class FileWriteFailure
{
    none,
    isFolder,       ///< a folder has the file's name
    noFolder,       ///< the folder meant to hold the file does not exist
    cannotCreate,   ///< the folder refused a new file (rights, read-only medium)
    cannotWrite,    ///< the bytes did not all reach the disk (full disk, quota)
    cannotReplace,  ///< the complete file could not take the old one's place
    notAFile        ///< a FIFO, device or socket has the file's name
};

/** The writer's own reason for leaving a node of that mode (st_mode) alone,
    as a Spanish interface text: one for a FIFO, one for a socket, one for a
    device; null for a plain file, a folder or a link. */
const char* notAFileReason (unsigned int mode) noexcept;

/** Installs the function that gives the writer's own reasons in the
    interface's language (the language layer installs its translate); without
    one they are shown in Spanish. Any thread. */
void setOwnReasonTranslator (const char* (*translator) (const char*) noexcept) noexcept;

/** Writes the bytes as the file's whole content. On failure the message is
    the system's reason for the step that failed (strerror: "No space left on
    device"), and failure (when given) says which step it was.
    Message thread or a worker; never the audio thread. */
juce::Result writeFileAtomicallyChecked (const juce::File& file, const void* data, size_t size,
                                         FileWriteFailure* failure = nullptr);

/** writeFileAtomicallyChecked as a yes or no. */
bool writeFileAtomically (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure = nullptr);

/** Replaces the target with a copy of the source's bytes through
    writeFileAtomicallyChecked. A source that cannot be read whole fails
    with cannotWrite and its own reason; the target is then left alone. */
juce::Result copyFileAtomicallyChecked (const juce::File& source, const juce::File& target,
                                        FileWriteFailure* failure = nullptr);

/** copyFileAtomicallyChecked as a yes or no. */
bool copyFileAtomically (const juce::File& source, const juce::File& target);

/** A file written as a stream (a render, a download) with the same promise:
    the bytes go to a hidden file beside the target, every write is checked
    and the first failure is kept, and commit() puts the complete file in
    place. Destroyed without a successful commit, it removes its temporary
    file and the target keeps what it held. Unbuffered: each write is one
    system call, so callers hand it blocks, not bytes. Seekable (a WAV
    header is written last at the start). One thread at a time. */
class AtomicFileOutput final : public juce::OutputStream
{
public:
    /** Opens the temporary file beside the target. */
    explicit AtomicFileOutput (const juce::File& target);
    ~AtomicFileOutput() override;

    /** No failure so far (the temporary file opened and every write went through). */
    bool ok() const noexcept { return failure == FileWriteFailure::none; }
    /** The first step that failed and the system's reason for it. */
    FileWriteFailure getFailure() const noexcept { return failure; }
    juce::Result getStatus() const;

    /** fsync, close and rename over the target, each checked; the first
        failure (of a write before, or of these steps) is the result. After a
        failure the temporary file is gone and the target untouched. */
    juce::Result commit();

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t size) override;

    AtomicFileOutput (const AtomicFileOutput&) = delete;
    AtomicFileOutput& operator= (const AtomicFileOutput&) = delete;

private:
    void setFailure (FileWriteFailure step, int error, const char* ownReason = nullptr) noexcept;
    void discard() noexcept;

    juce::File target, temporary;
    int fd = -1;
    juce::int64 position = 0;
    FileWriteFailure failure = FileWriteFailure::none;
    int failureError = 0;
    const char* failureOwnReason = nullptr; ///< notAFileReason's text, where the system has no words
    bool committed = false;
};

/** The usual way a failed write is told: "<path>: <reason>". */
juce::String describeWriteFailure (const juce::File& file, const juce::Result& result);

} // namespace platform
