#pragma once

#include "net/CancelToken.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace fenwald
{

/** Downloads the maker's sound bank once and installs it where the engine
    finds it at the next start: fetch the JSON catalogue, take its first
    entry, check the free space, stream the ZIP to a part file, verify its
    SHA-256, unpack it into a temporary folder, write ".instalado" there, then
    swap it into place keeping the previous installation until the swap
    succeeds. Every request goes through the one hardened client: https (plain
    http only to this computer), no redirects, the download cut off past the
    catalogue's size. Owned by the processor; the views start, cancel and poll
    it on the message thread. */
class DescargaBancos : private juce::Thread
{
public:
    enum State { idle = 0, fetchingCatalogue, downloading, verifying, unpacking, done, error, cancelled };
    enum ErrorCode
    {
        noError = 0,
        catalogueNotFetched,   ///< also an HTTP failure of the download
        noUsableEntry,
        diskSpaceOrWrite,
        sizeMismatch,
        checksumMismatch,
        unpackFailed,
        cannotPlace,
        noCatalogueAddress,    ///< no address configured: nothing can be downloaded
        noBankInArchive,       ///< the archive unpacked, but holds no bank the engine loads
        downloadStalled        ///< the server stopped sending for stallSeconds
    };

    DescargaBancos();
    /** Cancels and waits for the run to end (it notices within about a second). */
    ~DescargaBancos() override;

    /** [message thread] Ignored while busy or while the last run's thread is still ending. */
    void start();
    /** [any thread] Asks the run to stop; it ends in the cancelled state, leaving no partial file. */
    void cancel();
    /** [any thread] */
    bool isBusy() const;
    /** [any thread] The folder of the bank installed by the last successful run. */
    juce::File getInstalledFolder() const;
    /** [any thread] Detail of the last failure (see the error codes). */
    juce::String getMessage() const;

    /** The catalogue address: the environment variable VENTROSK_CATALOGO when
        set and not empty, else the build's address (empty unless configured). */
    static juce::String catalogueUrl();
    static const char* const catalogueAddress;

    std::atomic<int32_t> state { idle };
    std::atomic<int32_t> errorCode { noError };
    std::atomic<juce::int64> bytesDone { 0 };
    std::atomic<juce::int64> bytesTotal { 0 };
    std::atomic<double> progress { 0.0 };
    /** A failure for want of disk space: the bytes the step needed (0 when
        a write failed without a figure known beforehand) and the bytes free
        on the volume then (-1 unknown). Set before the error state. */
    std::atomic<juce::int64> spaceNeeded { 0 };
    std::atomic<juce::int64> spaceFree { -1 };

    /** [any thread] The catalogue address the current or last run uses
        (taken by start from catalogueUrl). */
    juce::String getCatalogueAddress() const;

    /** Tests point these elsewhere before start(). */
    juce::File bankRoot;                                       ///< empty: the engine's bank root folder
    std::function<juce::int64 (const juce::File&)> freeSpace;  ///< bytes free on a folder's volume
    std::function<juce::Time()> clock;                         ///< the installation time
    int stallSeconds = 20;                                     ///< seconds without data that end a download

    /** The run's steps, public for tests (called on the download thread). */
    bool downloadFile (const juce::String& address, const juce::File& target, juce::int64 expected);
    /** Unpacks every entry into folder, each inflated here into a checked
        file: an entry that inflates past the size it declares, or to less,
        is refused, and a failed write (a full disk, a file-size limit) fails
        the whole unpacking with diskSpaceOrWrite. Before writing anything,
        the sum of the declared sizes is checked against the free space, and
        an archive naming one path both as a file and as a folder ("x" and
        "x/y") is refused as damaged. On failure unpackError and
        unpackDetail say why. */
    bool unzipInto (const juce::File& archive, const juce::File& folder);
    ErrorCode unpackError = noError;
    juce::String unpackDetail;

private:
    void run() override;
    void fail (State newState, ErrorCode code, const juce::String& detail);
    bool abandoned() const;
    bool writeFailed (const juce::File& file, const juce::String& reason);
    void noteSpace (juce::int64 needed, juce::int64 available);

    mutable juce::CriticalSection lock;
    juce::String message;
    juce::File installedFolder;
    juce::String catalogueInUse;
    net::CancelToken cancelToken;

    JUCE_DECLARE_NON_COPYABLE (DescargaBancos)
};

} // namespace fenwald
