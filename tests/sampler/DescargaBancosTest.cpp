/*
 * Exercises the bank downloader end to end. Each test builds a ZIP on disk, through JUCE's
 * ZipFile::Builder or a Python child process for entries the builder cannot write, and serves it
 * from one loopback server. A catalogue naming that ZIP comes from a second loopback server, and
 * the downloader finds it through the VENTROSK_CATALOGO environment variable. The test then polls
 * until the downloader is neither busy nor idle and checks its state, error code, message and what
 * is left under the bank root, chiefly that a failure leaves the earlier installation as it was.
 * Some tests inject a clock, a free-space function, a stall limit, a small mounted disk or a
 * process file-size limit to reach particular branches.
 */
#include "sampler/DescargaBancos.h"
#include "sampler/SF2File.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/SmallDisk.h"
#include "tests/net/LoopbackServer.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <thread>
#include <sys/resource.h>

using fenwald::DescargaBancos;
using testing_support::LoopbackServer;

namespace
{
    /** One entry: its text, or the bytes of a file when one is given. */
    struct ZipItem { juce::String storedName; juce::String text; juce::File file = {}; };

    /** Writes folder/name.zip from what the builder holds. */
    juce::File writeZip (const juce::File& folder, const juce::String& name, juce::ZipFile::Builder& builder)
    {
        const auto zip = folder.getChildFile (name + ".zip");
        juce::FileOutputStream out (zip);
        // FileOutputStream appends to a file that already exists, so the stream is moved to the
        // start and cut there; without this a second archive of the same name would trail the
        // first one's bytes and read as damaged.
        out.setPosition (0);
        out.truncate();
        builder.writeToStream (out, nullptr);
        return zip;
    }

    juce::File makeZip (const juce::File& folder, const juce::String& name, const std::vector<ZipItem>& items)
    {
        // Text items need a real file for the builder, so each one is written as f0, f1, ... in a
        // sibling folder; the counter only advances for text items, which keeps those names unique
        // within one archive.
        const auto sources = folder.getChildFile (name + "-sources");
        sources.createDirectory();
        juce::ZipFile::Builder builder;
        int n = 0;
        for (const auto& item : items)
        {
            auto source = item.file;
            // A default-constructed File marks an item that carries text rather than naming a file
            // on disk.
            if (source == juce::File())
            {
                source = sources.getChildFile ("f" + juce::String (n++));
                source.replaceWithText (item.text);
            }
            // Compression level 6 for every entry; zipOf is the helper that lets a test pick
            // another level, such as 0 to store bytes unchanged.
            builder.addFile (source, 6, item.storedName);
        }
        return writeZip (folder, name, builder);
    }

    /** A zip of one file, stored under storedName (compression 0: stored as is). */
    juce::File zipOf (const juce::File& source, const juce::String& storedName, int compression, const juce::File& folder,
                      const juce::String& name)
    {
        juce::ZipFile::Builder builder;
        builder.addFile (source, compression, storedName);
        return writeZip (folder, name, builder);
    }

    /** A zip whose one entry is a symbolic link, made by Python's zipfile. */
    juce::File makeSymlinkZip (const juce::File& folder)
    {
        const auto zip = folder.getChildFile ("symlink.zip");
        juce::ChildProcess python;
        // The script marks the entry as coming from a Unix system and puts a symbolic-link mode in
        // the high 16 bits of its external attributes, which JUCE's builder has no way to set; the
        // entry's content is the link target.
        python.start (juce::StringArray { "/usr/bin/python3", "-c",
            "import sys, zipfile, stat\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
            "i = zipfile.ZipInfo('Ventrosk/enlace')\n"
            "i.create_system = 3\n"
            "i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
            "z.writestr(i, '/etc/passwd')\n"
            "z.close()\n",
            zip.getFullPathName() });
        // Waits up to ten seconds for the script before the path is returned.
        python.waitForProcessToFinish (10000);
        return zip;
    }

    // Hex SHA-256 of the whole file, the form the catalogue's sha256 field carries.
    juce::String sha256Of (const juce::File& f) { return juce::SHA256 (f).toHexString(); }

    struct Fixture
    {
        // Each Fixture gets its own folder, and the bank root lies inside it, so one level above
        // root is still inside the test's folder.
        juce::File folder = testing_support::freshFolder ("descarga");
        juce::File root = folder.getChildFile ("bancos");

        /** Serves a catalogue naming the zip (size and hash given or taken
            from it) and the zip itself; runs one download to its end. */
        void run (DescargaBancos& d, const juce::File& zip, const juce::String& carpeta = "Ventrosk",
                  juce::int64 bytes = -1, juce::String sha = {}, int zipStatus = 200, double chunkDelay = 0)
        {
            // With the defaults, the catalogue states the zip's real size and hash; tests pass
            // these arguments only to make the catalogue disagree with the file.
            if (bytes < 0) bytes = zip.getSize();
            if (sha.isEmpty()) sha = sha256Of (zip);
            // The zip route answers with the given status and sends the file in 4096-byte chunks,
            // chunkDelay seconds apart; a non-zero delay keeps a download running long enough to
            // cancel or to stall.
            const auto zipAnswer = "{\"status\": " + juce::String (zipStatus) + ", \"file\": \"" + zip.getFullPathName()
                                   + "\", \"chunk\": 4096, \"chunk_delay\": " + juce::String (chunkDelay) + "}";
            // Both servers are kept in the Fixture, so they go on serving until the Fixture is
            // destroyed, which happens after waitForEnd.
            server = std::make_unique<LoopbackServer> (juce::JSON::parse ("{\"/bank.zip\": " + zipAnswer + "}"));
            // A catalogue with one entry whose carpeta, sha256 and bytes fields come from the
            // arguments, letting tests feed bad folder names, hashes and sizes.
            const auto catalogue = "{\"bancos\": [{\"id\": \"ventrosk\", \"version\": 3, \"url\": \"" + server->address ("/bank.zip")
                                   + "\", \"carpeta\": \"" + carpeta + "\", \"sha256\": \"" + sha + "\", \"bytes\": " + juce::String (bytes) + "}]}";
            // JSON::toString quotes and escapes the catalogue text, so it can be embedded as the
            // string body of the route.
            catalogueServer = std::make_unique<LoopbackServer> (juce::JSON::parse (
                "{\"/bancos/bancos.json\": {\"status\": 200, \"body\": " + juce::JSON::toString (catalogue) + "}}"));

            // The variable stays set for the Fixture's lifetime and is put back when the Fixture
            // is destroyed.
            environment = std::make_unique<testing_support::ScopedEnvironment> (std::initializer_list<std::pair<const char*, std::optional<std::string>>> {
                { "VENTROSK_CATALOGO", catalogueServer->address ("/bancos/bancos.json").toStdString() } });
            // bankRoot must be set before start(), since start() begins the work.
            d.bankRoot = root;
            d.start();
        }

        /** Returns as soon as the download says it has ended, so what the
            tests look at next is what a user sees the moment the panel
            reports the end (a minute only catches a hang: a stall alone
            takes seven seconds to be noticed). */
        static void waitForEnd (DescargaBancos& d)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
            // Idle is waited through as well as busy, because right after start() the downloader
            // may not yet report itself busy; without this the wait could return before anything
            // has run.
            while ((d.isBusy() || d.state == DescargaBancos::idle) && juce::Time::getMillisecondCounterHiRes() < deadline)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        /** An installation already in place, which failures must leave alone. */
        void installOld()
        {
            // The earlier installation: a folder with one file of known text and a record, so a
            // test can tell whether it was replaced, merged into or left alone.
            root.getChildFile ("Ventrosk").createDirectory();
            root.getChildFile ("Ventrosk/old.sf2").replaceWithText ("old bank");
            root.getChildFile ("Ventrosk/.instalado").replaceWithText ("{}");
        }

        // Lists root only, not its subfolders: any temporary or partial file beside Ventrosk makes
        // this false, as does changed text in old.sf2.
        bool onlyTheOldInstallation() const
        {
            juce::StringArray names;
            for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                names.add (f.getFileName());
            return names == juce::StringArray { "Ventrosk" }
                   && root.getChildFile ("Ventrosk/old.sf2").loadFileAsString() == "old bank";
        }

        std::unique_ptr<LoopbackServer> server, catalogueServer;
        std::unique_ptr<testing_support::ScopedEnvironment> environment;
    };
}

TEST (DescargaBancos, InstallsBothArchiveLayoutsWithTheirRecord)
{
    // The same archive is tried with its entries under Ventrosk/ and at the archive's top level;
    // both layouts must end up in root/Ventrosk.
    for (const bool nested : { true, false })
    {
        Fixture f;
        f.installOld();
        const juce::String prefix = nested ? "Ventrosk/" : "";
        const auto wav = f.folder.getChildFile ("a.wav");
        ASSERT_TRUE (testing_support::writeSineWav (wav));
        const auto zip = makeZip (f.folder, "bank", { { prefix + "orquesta.sfz", "<region> sample=samples/a.wav" },
                                                      { prefix + "samples/a.wav", {}, wav } });
        DescargaBancos d;
        // A fixed clock, so the record's instalado field can be compared exactly against the same
        // time.
        d.clock = [] { return juce::Time (2026, 11, 13, 10, 30, 5, 250, true); };
        f.run (d, zip);
        Fixture::waitForEnd (d);

        ASSERT_EQ (d.state.load(), DescargaBancos::done) << d.getMessage();
        const auto installed = f.root.getChildFile ("Ventrosk");
        EXPECT_EQ (d.getInstalledFolder(), installed);
        EXPECT_TRUE (installed.getChildFile ("orquesta.sfz").existsAsFile());
        EXPECT_TRUE (installed.getChildFile ("samples/a.wav").existsAsFile());
        // The earlier folder's old.sf2 is gone: an install replaces the folder, it does not merge
        // into it.
        EXPECT_FALSE (installed.getChildFile ("old.sf2").exists());

        const auto record = installed.getChildFile (".instalado").loadFileAsString();
        EXPECT_TRUE (record.contains ("\r\n"));
        const auto parsed = juce::JSON::parse (record);
        const auto& props = parsed.getDynamicObject()->getProperties();
        // JSON::parse keeps properties in file order, so these checks also fix the order id,
        // version, sha256, instalado.
        ASSERT_EQ (props.size(), 4);
        EXPECT_EQ (props.getName (0).toString(), "id");
        EXPECT_EQ (props.getName (1).toString(), "version");
        EXPECT_EQ (props.getName (2).toString(), "sha256");
        EXPECT_EQ (props.getName (3).toString(), "instalado");
        EXPECT_EQ (parsed["sha256"].toString(), sha256Of (zip));
        // toISO8601(true) writes the time with milliseconds, so the record must carry the 250 ms
        // from the clock.
        EXPECT_EQ (parsed["instalado"].toString(), juce::Time (2026, 11, 13, 10, 30, 5, 250, true).toISO8601 (true));

        juce::StringArray left;
        for (const auto& file : f.root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            left.add (file.getFileName());
        // Only Ventrosk is left in root: no downloaded archive or unpacking folder may remain
        // after success.
        EXPECT_EQ (left, juce::StringArray { "Ventrosk" }) << (nested ? "nested" : "flat");
    }
}

TEST (DescargaBancos, EveryFailureLeavesThePreviousInstallationAndNoPartialFile)
{
    struct Case
    {
        const char* name;
        int expectedCode;
        std::function<void (Fixture&, DescargaBancos&)> start;
        // An empty message means the case checks only the code, not the text.
        juce::String message = {};
    };

    const auto goodZip = [] (Fixture& f) { return makeZip (f.folder, "good", { { "Ventrosk/a.sfz", "<region>" } }); };
    // Cases: 64 characters of repeated "ab" are a well-formed hash that does not match; a 404 on
    // the archive's URL reports catalogueNotFetched with the text "HTTP 404"; stated sizes 100
    // over and 10 under the real one both give sizeMismatch; parent, absolute, drive-letter and
    // symbolic-link entries give unpackFailed; a free space of 100 bytes gives diskSpaceOrWrite
    // with "0 MB", so the amount is given in whole megabytes rounded down; and a 63-character
    // hash, a folder named .. or one holding a separator reject the catalogue entry as
    // noUsableEntry.
    const std::vector<Case> cases = {
        { "wrong checksum", DescargaBancos::checksumMismatch,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, goodZip (f), "Ventrosk", -1, juce::String::repeatedString ("ab", 32)); } },
        { "404", DescargaBancos::catalogueNotFetched,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, goodZip (f), "Ventrosk", -1, {}, 404); }, "HTTP 404" },
        { "short body", DescargaBancos::sizeMismatch,
          [&] (Fixture& f, DescargaBancos& d) { const auto z = goodZip (f); f.run (d, z, "Ventrosk", z.getSize() + 100); } },
        { "longer than announced", DescargaBancos::sizeMismatch,
          [&] (Fixture& f, DescargaBancos& d) { const auto z = goodZip (f); f.run (d, z, "Ventrosk", z.getSize() - 10); } },
        { "parent path entry", DescargaBancos::unpackFailed,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, makeZip (f.folder, "evil", { { "Ventrosk/a.sfz", "x" }, { "../evil.txt", "x" } })); } },
        { "absolute entry", DescargaBancos::unpackFailed,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, makeZip (f.folder, "abs", { { "/abs.txt", "x" } })); } },
        { "drive entry", DescargaBancos::unpackFailed,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, makeZip (f.folder, "drive", { { "C:/x", "x" } })); } },
        { "symbolic link entry", DescargaBancos::unpackFailed,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, makeSymlinkZip (f.folder)); } },
        { "not enough space", DescargaBancos::diskSpaceOrWrite,
          [&] (Fixture& f, DescargaBancos& d) { d.freeSpace = [] (const juce::File&) { return juce::int64 (100); }; f.run (d, goodZip (f)); }, "0 MB" },
        { "63-character checksum", DescargaBancos::noUsableEntry,
          [&] (Fixture& f, DescargaBancos& d) { const auto z = goodZip (f); f.run (d, z, "Ventrosk", -1, sha256Of (z).substring (1)); } },
        { "folder name ..", DescargaBancos::noUsableEntry,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, goodZip (f), ".."); } },
        { "folder name with a separator", DescargaBancos::noUsableEntry,
          [&] (Fixture& f, DescargaBancos& d) { f.run (d, goodZip (f), "../../x"); } },
    };

    // Each case gets a fresh Fixture and earlier installation, so no case sees files from another.
    for (const auto& c : cases)
    {
        Fixture f;
        f.installOld();
        DescargaBancos d;
        c.start (f, d);
        Fixture::waitForEnd (d);
        EXPECT_EQ (d.state.load(), DescargaBancos::error) << c.name;
        EXPECT_EQ (d.errorCode.load(), c.expectedCode) << c.name << ": " << d.getMessage();
        if (c.message.isNotEmpty())
            EXPECT_EQ (d.getMessage(), c.message) << c.name;
        EXPECT_TRUE (f.onlyTheOldInstallation()) << c.name;
        // evil.txt would land in the folder above root if the ../evil.txt entry had been written.
        EXPECT_FALSE (f.folder.getChildFile ("evil.txt").exists()) << c.name;
    }
}

TEST (DescargaBancos, ADiskThatFillsBeforeTheRecordKeepsTheOldBankAndSaysWhy)
{
    // The bank unpacks; the disk fills (another program, a download
    // elsewhere) just before the record of the installation is written.
    Fixture f;
    const auto wav = f.folder.getChildFile ("a.wav");
    ASSERT_TRUE (testing_support::writeSineWav (wav));
    const auto zip = makeZip (f.folder, "bank", { { "Ventrosk/orquesta.sfz", "<region> sample=samples/a.wav" },
                                                  { "Ventrosk/samples/a.wav", {}, wav } });
    // The bank root is put on a SmallDisk sized "2m"; where it cannot be mounted the test is
    // skipped, not failed.
    testing_support::SmallDisk disk (f.root, "2m");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    // The earlier installation is made after mounting, so it lives on the small disk, inside the
    // space that runs out.
    f.installOld();
    const auto oldRecord = f.root.getChildFile ("Ventrosk/.instalado").loadFileAsString();

    DescargaBancos d;
    std::atomic<bool> filled { false };
    // The clock is asked for the record's time, and here it fills the disk first as a side effect;
    // filled is atomic because the clock runs on whichever thread the downloader calls it from.
    d.clock = [&] { filled = disk.fill(); return juce::Time (2026, 11, 13, 10, 30, 5, 250, true); };
    f.run (d, zip);
    Fixture::waitForEnd (d);

    // Without a successful fill the rest of the checks would prove nothing about a full disk.
    ASSERT_TRUE (filled.load());
    EXPECT_EQ (d.state.load(), DescargaBancos::error);
    EXPECT_EQ (d.errorCode.load(), DescargaBancos::diskSpaceOrWrite) << d.getMessage();
    // The message names the record file followed by the system's text for ENOSPC in parentheses,
    // and the next check requires the full path under root.
    EXPECT_TRUE (d.getMessage().contains (".instalado (" + juce::String (std::strerror (ENOSPC)) + ")")) << d.getMessage();
    EXPECT_TRUE (d.getMessage().startsWith (f.root.getFullPathName() + "/")) << d.getMessage();
    // Only Ventrosk is held on the disk: the unpacked new bank was removed, not left beside the
    // old one.
    EXPECT_EQ (disk.namesHeld(), juce::StringArray { "Ventrosk" });
    EXPECT_EQ (f.root.getChildFile ("Ventrosk/old.sf2").loadFileAsString(), "old bank");
    EXPECT_EQ (f.root.getChildFile ("Ventrosk/.instalado").loadFileAsString(), oldRecord);
    EXPECT_FALSE (f.root.getChildFile ("Ventrosk/orquesta.sfz").exists());
}

TEST (DescargaBancos, ACancelDuringTheDownloadEndsPromptlyWithNoPartFile)
{
    Fixture f;
    f.installOld();
    // 400 KiB of random bytes hardly compress, and the archive stores them as they are; sent in
    // 4096-byte chunks 0.2 s apart, that is about a hundred chunks, roughly twenty seconds of
    // downloading.
    juce::MemoryBlock big (400 * 1024);
    juce::Random (7).fillBitsRandomly (big.getData(), big.getSize());
    const auto source = f.folder.getChildFile ("big.bin");
    source.replaceWithData (big.getData(), big.getSize());
    const auto zip = zipOf (source, "Ventrosk/big.bin", 0, f.folder, "big");

    DescargaBancos d;
    f.run (d, zip, "Ventrosk", -1, {}, 200, 0.2);
    // Waits up to 250 × 20 ms = 5 s for the first bytes, so the cancel below lands in the middle
    // of the download.
    for (int i = 0; i < 250 && d.bytesDone.load() == 0; ++i)
        juce::Thread::sleep (20);
    ASSERT_EQ (d.state.load(), DescargaBancos::downloading);
    d.start(); // ignored while busy
    EXPECT_EQ (d.state.load(), DescargaBancos::downloading);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    d.cancel();
    Fixture::waitForEnd (d);
    // Cancel must end the download within 1.5 s even though the server waits 0.2 s between chunks.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
    EXPECT_EQ (d.state.load(), DescargaBancos::cancelled);
    EXPECT_TRUE (f.onlyTheOldInstallation());
}

TEST (DescargaBancos, WithoutACatalogueAddressItSaysSo)
{
    // The variable is removed for this test and put back at scope end.
    const testing_support::ScopedEnvironment noAddress ({ { "VENTROSK_CATALOGO", std::nullopt } });
    // A build with a non-empty built-in catalogueAddress has an address even without the variable,
    // so the error this test expects cannot happen there.
    if (juce::String (DescargaBancos::catalogueAddress).isNotEmpty())
        GTEST_SKIP() << "this build names a catalogue";
    DescargaBancos d;
    d.bankRoot = testing_support::freshFolder ("sin-catalogo");
    d.start();
    Fixture::waitForEnd (d);
    EXPECT_EQ (d.state.load(), DescargaBancos::error);
    EXPECT_EQ (d.errorCode.load(), DescargaBancos::noCatalogueAddress);
    EXPECT_TRUE (d.getMessage().contains ("VENTROSK_CATALOGO"));
}

namespace
{
    /** A SoundFont the engine loads, for installations that must still play. */
    juce::File writeRealBank (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        return testing_support::writeSineBank (file);
    }

    /** The engine's reading of a bank folder, as the next start does it. */
    bool engineLoads (const juce::File& folder)
    {
        fenwald::SF2File bank;
        juce::String error;
        // A bank counts as loading only if load succeeds and yields at least one preset.
        return bank.load (folder, error) && bank.getNumPresets() > 0;
    }

    /** A ZIP whose one entry holds `bytes` zero bytes (a few kilobytes
        compressed), written by Python's zipfile; with declaredBytes >= 0 the
        sizes in both headers are rewritten to claim that many. */
    juce::File makeZeroZip (const juce::File& folder, const juce::String& name, juce::int64 bytes, juce::int64 declaredBytes = -1)
    {
        const auto zip = folder.getChildFile (name + ".zip");
        juce::ChildProcess python;
        // The script writes an .sfz naming grande.wav and the zero-filled WAV with deflate; when
        // claim is 0 or more, it rewrites the WAV's uncompressed size, at offset 22 after each
        // local header that names it (its name starts at byte 30) and at offset 24 after each
        // central directory header (name at byte 46).
        python.start (juce::StringArray { "/usr/bin/python3", "-c",
            "import sys, zipfile, struct\n"
            "path, n, claim = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
            "z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
            "z.writestr('Ventrosk/orquesta.sfz', '<region> sample=grande.wav\\n')\n"
            "z.writestr('Ventrosk/grande.wav', b'\\0' * n)\n"
            "z.close()\n"
            "if claim >= 0:\n"
            "    data = bytearray(open(path, 'rb').read())\n"
            "    name = b'Ventrosk/grande.wav'\n"
            "    i = 0\n"
            "    while True:\n"
            "        i = data.find(b'PK\\x03\\x04', i)\n"
            "        if i < 0: break\n"
            "        if data[i + 30:i + 30 + len(name)] == name: struct.pack_into('<I', data, i + 22, claim)\n"
            "        i += 4\n"
            "    i = 0\n"
            "    while True:\n"
            "        i = data.find(b'PK\\x01\\x02', i)\n"
            "        if i < 0: break\n"
            "        if data[i + 46:i + 46 + len(name)] == name: struct.pack_into('<I', data, i + 24, claim)\n"
            "        i += 4\n"
            "    open(path, 'wb').write(data)\n",
            zip.getFullPathName(), juce::String (bytes), juce::String (declaredBytes) });
        // Deflating tens of megabytes can take a while, so the wait is longer than for the symlink
        // archive.
        python.waitForProcessToFinish (30000);
        return zip;
    }

    /** A file-size limit for this process while it lives: a write past it
        fails (EFBIG) instead of raising SIGXFSZ, as on a full disk. */
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
            // process.
            previous = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit = saved;
            // Only the soft limit is lowered; the hard limit stays, so the destructor can raise it
            // back.
            limit.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        // Restores the limit before the signal handler, so no write between the two calls can meet
        // the low limit with the default handler in place.
        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previous);
        }
        rlimit saved {};
        void (*previous) (int) = nullptr;
    };
}

TEST (DescargaBancos, AFullDiskOrABankThatIsNoBankLeavesThePreviousBankPlaying)
{
    struct Case
    {
        const char* name;
        int expectedCode;
        std::function<juce::File (Fixture&)> zip;
        std::function<void (DescargaBancos&)> setUp = {};
        juce::int64 fileSizeLimit = 0;
        juce::String message = {};
    };
    // 1 << 20 is 1,048,576 bytes; the cases below multiply it, up to 24 × 1 MiB, well inside the
    // 64-bit type.
    constexpr juce::int64 mebibyte = 1 << 20;
    // The second case gives 3 MiB of free space, so the message must read "3 MB"; the text-only
    // and damaged-SoundFont archives carry the right hash, so only the bank check can reject them.
    const std::vector<Case> cases = {
        // 24 MB of samples on a disk that takes files of 8 MB at most.
        { "write fails while unpacking", DescargaBancos::diskSpaceOrWrite,
          [] (Fixture& f) { return makeZeroZip (f.folder, "grande", 24 * mebibyte); }, {}, 8 * mebibyte },
        // The ZIP is small enough for 2.2 times its size; what it unpacks to is not.
        { "declared unpacked size beyond the free space", DescargaBancos::diskSpaceOrWrite,
          [] (Fixture& f) { return makeZeroZip (f.folder, "grande", 24 * mebibyte); },
          [] (DescargaBancos& d) { d.freeSpace = [] (const juce::File&) { return juce::int64 (3) << 20; }; }, 0, "3 MB" },
        // An entry that declares 1,000 bytes and inflates to 4 MB.
        { "entry inflating past its declared size", DescargaBancos::unpackFailed,
          [] (Fixture& f) { return makeZeroZip (f.folder, "mentira", 4 * mebibyte, 1000); } },
        // The right hash, but nothing the engine plays.
        { "only a text file", DescargaBancos::noBankInArchive,
          [] (Fixture& f) { return makeZip (f.folder, "texto", { { "Ventrosk/readme.txt", "hola" } }); } },
        { "a damaged SoundFont", DescargaBancos::noBankInArchive,
          [] (Fixture& f) { return makeZip (f.folder, "roto", { { "Ventrosk/banco.sf2", "RIFF, but nothing more" } }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        const auto oldBank = f.root.getChildFile ("Ventrosk");
        // The earlier bank is a real SoundFont, so engineLoads can show it still plays after each
        // failure.
        writeRealBank (oldBank.getChildFile ("viejo.sf2"));
        oldBank.getChildFile (".instalado").replaceWithText ("{}");
        const auto zip = c.zip (f);
        // The Python script's result is not checked on its own, so a missing archive stops the
        // case here.
        ASSERT_TRUE (zip.existsAsFile());

        DescargaBancos d;
        if (c.setUp)
            c.setUp (d);
        {
            // The limit lives only in this block, so it is lifted before the checks below, and
            // before the next case, read or write anything.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit > 0)
                limit = std::make_unique<FileSizeLimit> ((rlim_t) c.fileSizeLimit);
            f.run (d, zip);
            Fixture::waitForEnd (d);
        }
        EXPECT_EQ (d.state.load(), DescargaBancos::error) << d.getMessage();
        EXPECT_EQ (d.errorCode.load(), c.expectedCode) << d.getMessage();
        if (c.message.isNotEmpty())
            EXPECT_EQ (d.getMessage(), c.message);

        // Nothing left behind but the previous bank, which still loads.
        juce::StringArray left;
        for (const auto& file : f.root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            left.add (file.getFileName());
        EXPECT_EQ (left, juce::StringArray { "Ventrosk" });
        EXPECT_TRUE (oldBank.getChildFile ("viejo.sf2").existsAsFile());
        EXPECT_TRUE (engineLoads (oldBank));
    }
}

TEST (DescargaBancos, AnArchiveHoldingASoundFontInstallsABankThatLoads)
{
    Fixture f;
    const auto source = writeRealBank (f.folder.getChildFile ("src/nuevo.sf2"));
    // Stored with compression 6, so the test also covers inflating a SoundFont.
    const auto zip = zipOf (source, "Ventrosk/nuevo.sf2", 6, f.folder, "sf2");
    DescargaBancos d;
    f.run (d, zip);
    Fixture::waitForEnd (d);
    ASSERT_EQ (d.state.load(), DescargaBancos::done) << d.getMessage();
    EXPECT_TRUE (engineLoads (d.getInstalledFolder()));
    // Same size as the source: the SoundFont was unpacked whole.
    EXPECT_EQ (d.getInstalledFolder().getChildFile ("nuevo.sf2").getSize(), source.getSize());
}

TEST (DescargaBancos, AStalledDownloadSaysItStalled)
{
    Fixture f;
    f.installOld();
    juce::MemoryBlock data (64 * 1024);
    juce::Random (3).fillBitsRandomly (data.getData(), data.getSize());
    const auto zip = f.folder.getChildFile ("lento.bin");
    // The served file is random bytes, not an archive; the download has to stall before anything
    // could notice that.
    zip.replaceWithData (data.getData(), data.getSize());

    DescargaBancos d;
    // One second instead of the default, so the stall is noticed quickly; the served file is 64
    // KiB, sixteen chunks, and the second one waits 30 s.
    d.stallSeconds = 1;
    // One chunk, then nothing for 30 s.
    f.run (d, zip, "Ventrosk", -1, {}, 200, 30.0);
    // Polls at most 500 × 20 ms = 10 s, well under the 30 s wait, so only stall detection can end
    // the download in time.
    for (int i = 0; i < 500 && (d.isBusy() || d.state == DescargaBancos::idle); ++i)
        juce::Thread::sleep (20);
    EXPECT_EQ (d.state.load(), DescargaBancos::error);
    EXPECT_EQ (d.errorCode.load(), DescargaBancos::downloadStalled) << d.getMessage();
    EXPECT_TRUE (f.onlyTheOldInstallation());
}

namespace
{
    /** Both channels' levels (dB RMS) of note 69 held for half a second on
        part 0 of an engine that loaded the bank folder; -200 when it did
        not load. */
    std::pair<double, double> levelsOfANote (const juce::File& bank)
    {
        testing_support::EngineRig rig;
        rig.sampler->prepareToPlay (44100.0, 512);
        // -200 dB stays below the -40 dB threshold the callers use, so a bank that does not load
        // fails their checks.
        if (! rig.sampler->loadBank (bank))
            return { -200.0, -200.0 };
        rig.sampler->preloadPartPresets();
        // 43 blocks of 512 samples are 22,016 samples, just under half a second at 44.1 kHz; the
        // note-on is at sample 0 of the first block.
        const auto out = rig.blocks (43, 512, { { 0, juce::MidiMessage::noteOn (1, 69, 0.8f), 0 } });
        return { testing_support::rmsDb (out.getReadPointer (0), out.getNumSamples()),
                 testing_support::rmsDb (out.getReadPointer (1), out.getNumSamples()) };
    }
}

TEST (DescargaBancos, ABankMustSoundBeforeItReplacesTheOldOne)
{
    struct Case
    {
        const char* name;
        juce::String sfz;
        std::vector<juce::String> samples;   ///< stored names of the sine WAV
        bool silentSamples = false;
        bool installs = false;
        const char* reason = "";
    };
    // The first two cases spell the sample's folder, and then its file name and separator,
    // otherwise than the archive stores them, and must still install; two entries matching equally
    // apart from case make the bank not sound, and the first missing sample is named as the .sfz
    // spells it.
    const std::vector<Case> cases = {
        // Made where case does not matter: the folder is spelt otherwise.
        { "wrong case", "<region> sample=Samples/a.wav\n", { "Ventrosk/samples/a.wav" }, false, true },
        { "wrong case, file name too", "<region> sample=SAMPLES\\A.WAV\n", { "Ventrosk/samples/a.wav" }, false, true },
        { "no sample in the archive", "<region> sample=falta.wav\n", {}, false, false,
          "No suena: ninguna de sus muestras se puede leer. La primera que falta es falta.wav" },
        // Two spellings that both match ignoring case: neither is guessed.
        { "ambiguous case", "<region> sample=Samples/a.wav\n", { "Ventrosk/samples/a.wav", "Ventrosk/SAMPLES/a.wav" }, false, false,
          "No suena: ninguna de sus muestras se puede leer. La primera que falta es Samples/a.wav" },
        { "only silence", "<region> sample=a.wav\n", { "Ventrosk/a.wav" }, true, false,
          "No suena: sus muestras están vacías o en silencio." },
    };

    // Language 0 makes the messages come in the Spanish the cases expect.
    const testing_support::ScopedLanguage spanish (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        const auto oldBank = f.root.getChildFile ("Ventrosk");
        writeRealBank (oldBank.getChildFile ("viejo.sf2"));
        oldBank.getChildFile (".instalado").replaceWithText ("{}");

        const auto wav = f.folder.getChildFile ("a.wav");
        // The second argument is 0.0 for the silent case and 441.0 otherwise.
        ASSERT_TRUE (testing_support::writeSineWav (wav, c.silentSamples ? 0.0 : 441.0));
        std::vector<ZipItem> items { { "Ventrosk/orquesta.sfz", c.sfz } };
        for (const auto& name : c.samples)
            items.push_back ({ name, {}, wav });
        DescargaBancos d;
        f.run (d, makeZip (f.folder, "banco", items));
        Fixture::waitForEnd (d);

        // Measured on root/Ventrosk, where the new bank goes when it installs and the old one
        // stays when it does not.
        const auto [left, right] = levelsOfANote (oldBank);
        if (c.installs)
        {
            ASSERT_EQ (d.state.load(), DescargaBancos::done) << d.getMessage();
            EXPECT_FALSE (oldBank.getChildFile ("viejo.sf2").exists());
        }
        else
        {
            EXPECT_EQ (d.state.load(), DescargaBancos::error);
            EXPECT_EQ (d.errorCode.load(), DescargaBancos::noBankInArchive) << d.getMessage();
            EXPECT_EQ (d.getMessage(), juce::String::fromUTF8 (c.reason));
            EXPECT_TRUE (oldBank.getChildFile ("viejo.sf2").existsAsFile());
        }
        // Whichever bank is in place plays on both channels.
        EXPECT_GT (left, -40.0);
        EXPECT_GT (right, -40.0);
    }
}

TEST (DescargaBancos, AnArchiveNamingAPathAsFileAndFolderIsDamagedNotAFullDisk)
{
    for (const bool fileFirst : { true, false })
    {
        SCOPED_TRACE (fileFirst ? "file first" : "folder first");
        Fixture f;
        f.installOld();
        std::vector<ZipItem> items { { "Ventrosk/x", "un archivo" }, { "Ventrosk/x/y", "otro" } };
        // The same two entries in the other order, so the outcome must not depend on whether the
        // file or the folder is written first.
        if (! fileFirst)
            std::swap (items[0], items[1]);
        DescargaBancos d;
        f.run (d, makeZip (f.folder, "xy", items));
        Fixture::waitForEnd (d);
        EXPECT_EQ (d.state.load(), DescargaBancos::error);
        // A path named as both file and folder must read as a damaged archive, not as
        // diskSpaceOrWrite.
        EXPECT_EQ (d.errorCode.load(), DescargaBancos::unpackFailed) << d.getMessage();
        EXPECT_TRUE (f.onlyTheOldInstallation());
    }
}
