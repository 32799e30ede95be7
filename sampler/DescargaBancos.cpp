/*
 * Downloads the one sound bank a catalogue names, checks it and installs it in place of the
 * previous copy, on a low-priority background thread. start resets the shared progress and error
 * state and launches run. run fetches the catalogue and checks disk space. It then streams the
 * archive to a .zip.part file, compares its SHA-256 with the catalogue's, and unpacks it into a
 * hidden .nuevo folder. The result must load and sound before it is swapped in, with the old copy
 * moved aside to .viejo. message, installedFolder and the catalogue address are shared under lock,
 * while state, progress and the byte counts are written as the run goes. cancel and the destructor
 * stop a run through both the thread's exit flag and the cancel token.
 */
#include "sampler/DescargaBancos.h"

#include "language/Translation.h"
#include "net/HttpClient.h"
#include "platform/AtomicFile.h"
#include "sampler/BankFolders.h"
#include "sampler/BankSound.h"
#include "sampler/SF2File.h"
#include "textguard/JsonGuard.h"

#include <juce_cryptography/juce_cryptography.h>

#include <set>

#ifndef QUILLMERE_BANK_CATALOGUE_URL
 #define QUILLMERE_BANK_CATALOGUE_URL ""
#endif

namespace fenwald
{
namespace
{
    constexpr int catalogueTimeoutSeconds = 30;
    constexpr int downloadStallSeconds = 20;         // connection and stall limit
    constexpr int downloadTimeoutSeconds = 6 * 3600; // a slow but steady download may take long
    // The catalogue body is cut off at 1 MiB.
    constexpr juce::int64 maxCatalogueBytes = 1 << 20;
    constexpr int maxZipEntries = 100000;
    // The ceiling is 8 GiB, summed over every entry's declared uncompressed size.
    constexpr juce::int64 maxUnpackedBytes = juce::int64 (8) << 30;
    constexpr int writeBufferBytes = 1 << 20;
    constexpr int inflateChunkBytes = 1 << 16;

    // The fields of the catalogue's first bank that run uses; id and version are copied into the
    // install record as they came.
    struct CatalogueEntry
    {
        juce::String url, folder, sha256;
        juce::int64 bytes = 0;
        juce::var id, version;
    };

    // Any path separator is refused before the name is legalised, so the folder is always a direct
    // child of the bank root; a name that trims and legalises to nothing, "." or ".." is refused
    // too.
    bool safeFolderName (const juce::String& raw, juce::String& legal)
    {
        if (raw.containsAnyOf ("/\\"))
            return false;
        legal = juce::File::createLegalFileName (raw.trim());
        return legal.isNotEmpty() && legal != "." && legal != "..";
    }

    // Only the first entry of "bancos" is read. It is usable only with a URL, a SHA-256 of 64 hex
    // digits (uppercase is lowered first), a positive byte count and a folder name that passes
    // safeFolderName; a "bytes" that is not a number becomes 0 and so fails.
    bool readEntry (const juce::String& text, CatalogueEntry& entry)
    {
        juce::var catalogue;
        if (textguard::parseJson (text, catalogue).failed())
            return false;
        const auto* banks = catalogue["bancos"].getArray();
        if (banks == nullptr || banks->isEmpty())
            return false;
        const auto& first = banks->getReference (0);
        entry.url = first["url"].toString();
        entry.sha256 = first["sha256"].toString().toLowerCase();
        entry.bytes = first["bytes"].isInt() || first["bytes"].isInt64() || first["bytes"].isDouble()
                          ? static_cast<juce::int64> (first["bytes"]) : 0;
        entry.id = first["id"];
        entry.version = first["version"];
        return entry.url.isNotEmpty() && entry.sha256.length() == 64 && entry.sha256.containsOnly ("0123456789abcdef")
               && entry.bytes > 0 && safeFolderName (first["carpeta"].toString(), entry.folder);
    }

    // Builds the .instalado record with id, version, the hash actually computed and the install
    // time as ISO 8601 with dividers.
    juce::String recordText (const CatalogueEntry& entry, const juce::String& sha256, juce::Time when)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("id", entry.id);
        record->setProperty ("version", entry.version);
        record->setProperty ("sha256", sha256);
        record->setProperty ("instalado", when.toISO8601 (true));
        const auto text = juce::JSON::toString (juce::var (record), false, 15);
        // Every CRLF is first turned into LF, so the second replace writes CRLF throughout without
        // doubling any carriage return.
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }

    /** An entry's name may not leave the folder it is unpacked into. */
    bool safeEntryName (const juce::String& rawName, const juce::File& folder)
    {
        const auto name = rawName.replaceCharacter ('\\', '/');
        // Backslashes are treated as separators, so both styles are checked alike; absolute names,
        // any "../" step, a bare ".." and any colon are refused before the path is resolved.
        if (name.isEmpty() || name.startsWithChar ('/') || name.contains ("../") || name == ".." || name.containsChar (':'))
            return false;
        const auto target = folder.getChildFile (name);
        // isAChildOf catches what the text checks let through: "x/.." resolves to the folder
        // itself, which is not its child.
        return target.isAChildOf (folder);
    }

    /** Why the unpacked folder is no bank the engine would load and play,
        or empty when it is one: an archive of the right hash may still hold
        anything. */
    juce::String bankProblem (const juce::File& folder)
    {
        const auto bank = bankInFolder (folder);
        if (bank == juce::File())
            return tr ("No tiene ningún .sfz ni .sf2.");
        // A throwaway SF2File loads the bank the way the engine would; a load error without text
        // gets a generic message naming the file.
        SF2File probe;
        juce::String error;
        if (! probe.load (bank, error))
            return error.isNotEmpty() ? error : tr ("No se pudo leer ") + bank.getFileName();
        // A bank that loads with no presets is reported as unreadable.
        if (probe.getNumPresets() <= 0)
            return tr ("No se pudo leer ") + bank.getFileName();
        // A bank of the right format may still name samples the archive
        // lacks, or hold only silence: it must sound before it replaces one.
        return silentBankReason (checkBankSounds (probe)).toDisplay();
    }
}

const char* const DescargaBancos::catalogueAddress = QUILLMERE_BANK_CATALOGUE_URL;

DescargaBancos::DescargaBancos() : juce::Thread ("Descarga del banco de sonido") {}

DescargaBancos::~DescargaBancos()
{
    cancel();
    // The run checks the exit flag and the token before every read, and the
    // token aborts a read in flight, so it ends well inside this wait.
    stopThread (10000);
}

juce::String DescargaBancos::catalogueUrl()
{
    // A non-empty VENTROSK_CATALOGO environment variable overrides the address built in at compile
    // time.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("VENTROSK_CATALOGO", {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (catalogueAddress);
}

void DescargaBancos::start()
{
    // A second start while a run is busy, or while its thread is still winding down, does nothing.
    if (isBusy() || isThreadRunning())
        return;
    // The token is reset so that an earlier cancel does not end the new run at once.
    cancelToken.reset();
    {
        const juce::ScopedLock sl (lock);
        catalogueInUse = catalogueUrl();
    }
    errorCode = noError;
    spaceNeeded = 0;
    // spaceFree stays -1 until a check records a measured figure.
    spaceFree = -1;
    bytesDone = 0;
    progress = 0.0;
    // state is set before the thread starts, so isBusy is already true when start returns.
    state = fetchingCatalogue;
    startThread (juce::Thread::Priority::low);
}

void DescargaBancos::cancel()
{
    // The exit flag ends the loops that poll abandoned or threadShouldExit; the token aborts an
    // HTTP request that is waiting.
    signalThreadShouldExit();
    cancelToken.cancel();
}

bool DescargaBancos::isBusy() const
{
    const auto s = state.load();
    // This relies on the State values from fetchingCatalogue through unpacking being declared
    // consecutively, so that every working stage falls in this range.
    return s >= fetchingCatalogue && s <= unpacking;
}

juce::File DescargaBancos::getInstalledFolder() const
{
    const juce::ScopedLock sl (lock);
    return installedFolder;
}

juce::String DescargaBancos::getCatalogueAddress() const
{
    const juce::ScopedLock sl (lock);
    return catalogueInUse;
}

void DescargaBancos::noteSpace (juce::int64 needed, juce::int64 available)
{
    spaceNeeded = needed;
    spaceFree = available;
}

juce::String DescargaBancos::getMessage() const
{
    const juce::ScopedLock sl (lock);
    return message;
}

// Success and cancel also end here. message is set first under lock, then errorCode, and state
// last, so a change of state is published only after its code and detail.
void DescargaBancos::fail (State newState, ErrorCode code, const juce::String& detail)
{
    {
        const juce::ScopedLock sl (lock);
        message = detail;
    }
    errorCode = code;
    state = newState;
}

bool DescargaBancos::abandoned() const
{
    // Either a cancel or a request to stop the thread counts as the user abandoning the run.
    return threadShouldExit() || cancelToken.isCancelled();
}

void DescargaBancos::run()
{
    const auto address = getCatalogueAddress();
    // With neither the environment variable nor a built-in address there is nothing to fetch.
    if (address.isEmpty())
        return fail (error, noCatalogueAddress, tr ("No hay ninguna dirección de catálogo de bancos configurada (VENTROSK_CATALOGO)."));

    net::HttpRequest catalogueRequest;
    catalogueRequest.url = address;
    catalogueRequest.timeoutSeconds = catalogueTimeoutSeconds;
    catalogueRequest.maxBodyBytes = maxCatalogueBytes;
    catalogueRequest.shouldExit = [this] { return threadShouldExit(); };
    catalogueRequest.token = &cancelToken;
    const auto catalogue = net::sendRequest (catalogueRequest);

    if (catalogue.cancelled || abandoned())
        return fail (cancelled, noError, {});
    // Any status but 200, an empty body or any refusal by the client counts as a catalogue that
    // could not be fetched; the detail is the address.
    if (catalogue.status != 200 || catalogue.body.empty() || catalogue.refusal != net::HttpRefusal::none)
        return fail (error, catalogueNotFetched, address);

    CatalogueEntry entry;
    if (! readEntry (juce::String::fromUTF8 (catalogue.body.data(), (int) catalogue.body.size()), entry))
        return fail (error, noUsableEntry, address);

    bytesTotal = entry.bytes;
    // An explicitly set bankRoot wins over the standard bank folder.
    const auto root = bankRoot != juce::File() ? bankRoot : bankRootFolder();
    if (! root.createDirectory())
        return fail (error, cannotPlace, root.getFullPathName());
    const auto available = freeSpace ? freeSpace (root) : root.getBytesFreeOnVolume();
    // The check asks for 2.2 times the archive size, enough for the .zip.part and its unpacked
    // copy side by side. For example, a 1000 MB archive needs 2200 MB free.
    if (available < entry.bytes * 22 / 10)
    {
        noteSpace (entry.bytes * 22 / 10, available);
        return fail (error, diskSpaceOrWrite, juce::String (available / (1024 * 1024)) + " MB");
    }

    state = downloading;
    progress = 0.0;
    const auto partFile = root.getChildFile (entry.folder + ".zip.part");
    // downloadFile publishes its own failures; only a cancel is recorded here, after the part file
    // is gone.
    if (! downloadFile (entry.url, partFile, entry.bytes))
    {
        partFile.deleteFile();
        if (abandoned())
            fail (cancelled, noError, {});
        return;
    }

    state = verifying;
    progress = 0.0;
    // The hash covers the whole part file as read back from disk, not the bytes as they arrived.
    const auto hash = juce::SHA256 (partFile).toHexString().toLowerCase();
    if (hash != entry.sha256)
    {
        partFile.deleteFile();
        return fail (error, checksumMismatch, hash);
    }

    state = unpacking;
    progress = 0.0;
    const auto temporary = root.getChildFile ("." + entry.folder + ".nuevo");
    // Anything a previous run left in the hidden .nuevo folder is cleared before unpacking.
    temporary.deleteRecursively();
    temporary.createDirectory();
    if (! unzipInto (partFile, temporary))
    {
        temporary.deleteRecursively();
        partFile.deleteFile();
        if (abandoned())
            return fail (cancelled, noError, {});
        // unzipInto sets diskSpaceOrWrite with its own detail for space and write failures; every
        // other failure is reported as a damaged archive, named by the part file.
        if (unpackError == diskSpaceOrWrite)
            return fail (error, diskSpaceOrWrite, unpackDetail);
        return fail (error, unpackFailed, partFile.getFileName());
    }
    partFile.deleteFile();

    const auto nested = temporary.getChildFile (entry.folder);
    // The bank may sit in a folder of the entry's name inside the archive, or at its top level;
    // the nested folder is preferred.
    const auto source = nested.isDirectory() ? nested : temporary;

    // The previous bank is replaced only by one the engine loads.
    if (const auto problem = bankProblem (source); problem.isNotEmpty())
    {
        temporary.deleteRecursively();
        return fail (error, noBankInArchive, problem);
    }
    // The record is written inside source, so it moves into place together with the bank.
    const auto record = source.getChildFile (".instalado");
    const auto recordBytes = recordText (entry, hash, clock ? clock() : juce::Time::getCurrentTime()).toStdString();
    if (const auto written = platform::writeFileAtomicallyChecked (record, recordBytes.data(), recordBytes.size());
        written.failed())
    {
        // A bank without its whole record is not installed: the one in place stays.
        temporary.deleteRecursively();
        // Free space is measured again, so the panel can show what the failed write left.
        noteSpace (0, freeSpace ? freeSpace (root) : root.getBytesFreeOnVolume());
        return fail (error, diskSpaceOrWrite, record.getFullPathName() + " (" + written.getErrorMessage() + ")");
    }

    const auto target = root.getChildFile (entry.folder);
    const auto backup = root.getChildFile ("." + entry.folder + ".viejo");
    // Any stale .viejo folder is removed first; the installed bank is then moved aside, where it
    // can be restored if the new one cannot take its place.
    backup.deleteRecursively();
    if (target.exists() && ! target.moveFileTo (backup))
    {
        temporary.deleteRecursively();
        return fail (error, cannotPlace, target.getFullPathName());
    }

    if (source.moveFileTo (target))
    {
        // When the bank was nested, the emptied .nuevo shell is left behind, so it is removed in
        // both layouts.
        temporary.deleteRecursively();
        backup.deleteRecursively();
        {
            const juce::ScopedLock sl (lock);
            installedFolder = target;
        }
        progress = 1.0;
        // Success also goes through fail, with done and noError.
        return fail (done, noError, {});
    }

    if (backup.exists())
        backup.moveFileTo (target);
    temporary.deleteRecursively();
    fail (error, cannotPlace, target.getFullPathName());
}

// Streams the response body into target, counting bytes and progress per chunk. On any failure but
// a cancel, it deletes target and publishes the error itself. It returns true only for status 200
// with exactly the expected number of bytes.
bool DescargaBancos::downloadFile (const juce::String& address, const juce::File& target, juce::int64 expected)
{
    target.deleteFile();
    auto output = std::make_unique<juce::FileOutputStream> (target, writeBufferBytes);
    if (! output->openedOk())
    {
        fail (error, cannotPlace, target.getFullPathName());
        return false;
    }

    bytesTotal = expected;
    bytesDone = 0;
    bool writeFailed = false;
    juce::String writeReason;
    // The client's reads wait for a whole chunk, so a stall shows as one
    // long gap between two deliveries (or after the last one), not as a
    // long silence after the last bytes.
    auto previousDelivery = juce::Time::getMillisecondCounterHiRes();
    double lastGapMs = 0.0;

    net::HttpRequest request;
    request.url = address;
    // A positive stallSeconds member overrides the default 20-second stall limit.
    request.stallSeconds = stallSeconds > 0 ? stallSeconds : downloadStallSeconds;
    request.timeoutSeconds = downloadTimeoutSeconds;
    request.maxBodyBytes = expected; // a server sending more than announced is cut off
    request.shouldExit = [this] { return threadShouldExit(); };
    request.token = &cancelToken;
    // Returning false from the sink stops the transfer; a failed write keeps the stream's reason
    // for the error detail.
    request.sink = [&] (const char* data, size_t size)
    {
        if (! output->write (data, size))
        {
            writeFailed = true;
            writeReason = output->getStatus().getErrorMessage();
            return false;
        }
        bytesDone += (juce::int64) size;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        lastGapMs = now - previousDelivery;
        previousDelivery = now;
        // progress is the bytes done over the announced size, clamped to 0..1.
        progress = juce::jlimit (0.0, 1.0, (double) bytesDone.load() / (double) expected);
        return true;
    };
    const auto response = net::sendRequest (request);
    // The buffered tail is flushed before the status is checked, since a write failure may only
    // show up then.
    output->flush();
    if (! writeFailed && output->getStatus().failed())
    {
        writeFailed = true;
        writeReason = output->getStatus().getErrorMessage();
    }
    output.reset();

    // The part file goes before the failure is published: the moment the
    // panel shows the error, the bank folder holds only what it held before.
    const auto refuse = [&] (ErrorCode code, const juce::String& detail)
    {
        target.deleteFile();
        fail (error, code, detail);
        return false;
    };

    // A cancel returns without deleting or publishing anything; run removes the part file and
    // records the cancel.
    if (response.cancelled || abandoned())
        return false;
    if (writeFailed)
    {
        const auto folder = target.getParentDirectory();
        noteSpace (0, freeSpace ? freeSpace (folder) : folder.getBytesFreeOnVolume());
        return refuse (diskSpaceOrWrite, target.getFullPathName() + (writeReason.isNotEmpty() ? " (" + writeReason + ")" : juce::String()));
    }
    if (response.refusal == net::HttpRefusal::tooLarge)
        return refuse (sizeMismatch, juce::String (expected + 1) + "+ / " + juce::String (expected) + " bytes");
    // Ended short after a wait as long as the stall limit (the client gives
    // up on a silent server as a time-out): the server stopped sending,
    // which is neither a refused request nor a file of the wrong size.
    const double gapMs = std::max (lastGapMs, juce::Time::getMillisecondCounterHiRes() - previousDelivery);
    const bool quietOrTimedOut = response.refusal == net::HttpRefusal::none || response.refusal == net::HttpRefusal::timedOut;
    // The gap may fall half a second short of the limit. With the default 20 s, a short body whose
    // longest gap is 19.5 s or more counts as a stall.
    if (quietOrTimedOut && bytesDone.load() < expected && gapMs >= 1000.0 * (request.stallSeconds - 0.5))
        return refuse (downloadStalled, juce::String (bytesDone.load()) + " / " + juce::String (expected) + " bytes");
    // After a stall, any other status or refusal is reported by its HTTP status.
    if (response.status != 200 || response.refusal != net::HttpRefusal::none)
        return refuse (catalogueNotFetched, "HTTP " + juce::String (response.status));
    if (bytesDone.load() != expected)
        return refuse (sizeMismatch, juce::String (bytesDone.load()) + " / " + juce::String (expected) + " bytes");
    return true;
}

// Works in two passes over the entries: the first checks every entry and totals the declared sizes
// without writing, and the second writes. unpackError and unpackDetail start as a generic failure
// naming the archive and are cleared only on success.
bool DescargaBancos::unzipInto (const juce::File& archive, const juce::File& folder)
{
    unpackError = unpackFailed;
    unpackDetail = archive.getFileName();

    juce::ZipFile zip (archive);
    const int count = zip.getNumEntries();
    if (count <= 0 || count > maxZipEntries)
        return false;

    juce::int64 declared = 0;
    std::set<juce::String> files, folders;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        // A single null entry, symbolic link, negative size or escaping name rejects the whole
        // archive.
        if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize < 0
            || ! safeEntryName (entry->filename, folder))
            return false;
        declared += entry->uncompressedSize;
        // The running total is checked after each entry, so the archive is refused as soon as it
        // passes the ceiling.
        if (declared > maxUnpackedBytes)
            return false;

        // Every folder an entry lies in, and the entry itself as a file or a folder.
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        // Each slash adds the prefix before it: "a/b/c.wav" adds "a" and "a/b". The loop stops at
        // a slash in position 0, which safeEntryName has already refused.
        for (int slash = name.indexOfChar ('/'); slash > 0; slash = name.indexOfChar (slash + 1, '/'))
            folders.insert (name.substring (0, slash));
        if (! name.endsWithChar ('/'))
            files.insert (name);
    }
    // One path both a file and a folder ("x" and "x/y") cannot be unpacked:
    // a damaged archive, not a full disk.
    for (const auto& file : files)
        if (folders.count (file) > 0)
            return false;

    // The space the unpacked files declare, not a guess from the archive's size.
    const auto available = freeSpace ? freeSpace (folder) : folder.getBytesFreeOnVolume();
    // Measured at the target folder against the declared total, before anything is written.
    if (available < declared)
    {
        noteSpace (declared, available);
        unpackError = diskSpaceOrWrite;
        unpackDetail = juce::String (available / (1024 * 1024)) + " MB";
        return false;
    }

    std::vector<char> buffer (inflateChunkBytes);
    for (int i = 0; i < count; ++i)
    {
        // Checked between entries, and again between chunks below, so a cancel stops a large
        // archive partway through.
        if (abandoned())
            return false;
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        const auto target = folder.getChildFile (name);
        // A name ending in "/" is a folder entry; it is only created, and counts toward progress
        // like a file.
        if (name.endsWithChar ('/'))
        {
            if (const auto made = target.createDirectory(); made.failed())
                return writeFailed (target, made.getErrorMessage());
            progress = (double) (i + 1) / (double) count;
            continue;
        }
        if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
            return writeFailed (target, made.getErrorMessage());

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        // An entry the library cannot open for reading counts as damaged, not as a write failure.
        if (in == nullptr)
            return false;
        juce::FileOutputStream out (target, writeBufferBytes);
        // A FileOutputStream appends to an existing file, so the position is reset and the file
        // truncated to overwrite it from the start.
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return writeFailed (target, out.getStatus().getErrorMessage());

        // Inflated here rather than by the library's unpacker, which neither
        // checks its writes nor stops at the entry's declared size.
        juce::int64 written = 0;
        for (;;)
        {
            if (abandoned())
                return false;
            const int read = in->read (buffer.data(), (int) buffer.size());
            if (read <= 0)
                break;
            written += read;
            // Stops as soon as the inflated data passes the declared size, before the excess chunk
            // is written.
            if (written > entry->uncompressedSize)
                return false;
            if (! out.write (buffer.data(), (size_t) read))
                return writeFailed (target, out.getStatus().getErrorMessage());
        }
        out.flush();
        if (out.getStatus().failed())
            return writeFailed (target, out.getStatus().getErrorMessage());
        // Fewer bytes than declared: damaged compressed data.
        if (written != entry->uncompressedSize)
            return false;
        // Progress is the fraction of entries finished, not of bytes.
        progress = (double) (i + 1) / (double) count;
    }
    unpackError = noError;
    unpackDetail = {};
    return true;
}

// Walks up to the nearest folder that exists, stopping at the filesystem root, so the free-space
// figure comes from a real folder even when the failed path was never created.
bool DescargaBancos::writeFailed (const juce::File& file, const juce::String& reason)
{
    auto folder = file.getParentDirectory();
    while (! folder.isDirectory() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    noteSpace (0, freeSpace ? freeSpace (folder) : folder.getBytesFreeOnVolume());
    unpackError = diskSpaceOrWrite;
    unpackDetail = file.getFullPathName() + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
    return false;
}

} // namespace fenwald
