// The bank download's messages as the sound panel shows them after a real
// download from a catalogue on this computer: the disk-space figures of the
// step that failed, a damaged archive called damaged, and the catalogue
// named by the address the download used.

#include "editor/OrchestrateView.h"
#include "language/BankServer.h"
#include "tests/core/SmallDisk.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"
#include "tests/net/LoopbackServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using testing_support::LoopbackServer;

namespace
{
    constexpr juce::int64 mebibyte = 1 << 20;

    /** folder/name.zip holding the given entries, each a text or (a number) that many zero bytes. */
    juce::File writeZip (const juce::File& folder, const juce::String& name,
                         const std::vector<std::pair<juce::String, juce::var>>& entries)
    {
        juce::ZipFile::Builder builder;
        const auto sources = folder.getChildFile (name + "-sources");
        sources.createDirectory();
        int n = 0;
        for (const auto& [stored, content] : entries)
        {
            const auto source = sources.getChildFile ("f" + juce::String (n++));
            if (content.isString())
            {
                source.replaceWithText (content.toString());
            }
            else
            {
                juce::MemoryBlock zeros ((size_t) (juce::int64) content, true);
                source.replaceWithData (zeros.getData(), zeros.getSize());
            }
            builder.addFile (source, 9, stored);
        }
        const auto zip = folder.getChildFile (name + ".zip");
        juce::FileOutputStream out (zip);
        out.setPosition (0);
        out.truncate();
        builder.writeToStream (out, nullptr);
        return zip;
    }

    juce::var answer (int status, const juce::String& body, double delay = 0.0)
    {
        auto* a = new juce::DynamicObject();
        a->setProperty ("status", status);
        a->setProperty ("body", body);
        a->setProperty ("delay", delay);
        return juce::var (a);
    }

    struct DownloadMessages : editor_kit::ListenTab
    {
        juce::File folder = testing_support::freshFolder ("mensajes-descarga");
        std::unique_ptr<LoopbackServer> zipServer, catalogueServer;
        std::unique_ptr<testing_support::ScopedEnvironment> environment;

        void TearDown() override
        {
            p.bankDownload.cancel();
            editor_kit::pumpUntil ([this] { return ! p.bankDownload.isBusy(); }, 20000);
            editor.reset();
        }

        /** Serves the catalogue's answer on this computer, points the
            downloader at it and starts it with the panel's button. */
        void startWithCatalogue (const juce::var& catalogueAnswer)
        {
            auto* scenario = new juce::DynamicObject();
            scenario->setProperty ("/bancos/bancos.json", catalogueAnswer);
            catalogueServer = std::make_unique<LoopbackServer> (juce::var (scenario));
            environment.reset(); // the variable's old value back before it is set again
            environment = std::make_unique<testing_support::ScopedEnvironment> (
                std::initializer_list<std::pair<const char*, std::optional<std::string>>> {
                    { "VENTROSK_CATALOGO", catalogueServer->address ("/bancos/bancos.json").toStdString() } });
            if (p.bankDownload.bankRoot == juce::File())
                p.bankDownload.bankRoot = folder.getChildFile ("bancos");
            // The button starts a download once the last run's thread has
            // ended; until then a click is ignored, so it is pressed again.
            // (A run that ends before it is seen running is only run again.)
            ASSERT_TRUE (editor_kit::pumpUntil ([this]
            {
                if (! p.bankDownload.isBusy())
                    editor_kit::click (view->downloadButton);
                return p.bankDownload.isBusy();
            }, 20000));
        }

        /** A catalogue whose one entry is the zip, served too; bytes is the
            size the catalogue states (the zip's own unless given). */
        void startWithZip (const juce::File& zip, juce::int64 bytes = -1)
        {
            auto* zipAnswer = new juce::DynamicObject();
            zipAnswer->setProperty ("status", 200);
            zipAnswer->setProperty ("file", zip.getFullPathName());
            auto* scenario = new juce::DynamicObject();
            scenario->setProperty ("/bank.zip", juce::var (zipAnswer));
            zipServer = std::make_unique<LoopbackServer> (juce::var (scenario));

            const auto catalogue = "{\"bancos\": [{\"id\": \"v\", \"version\": 1, \"url\": \"" + zipServer->address ("/bank.zip")
                                   + "\", \"carpeta\": \"Ventrosk\", \"sha256\": \"" + juce::SHA256 (zip).toHexString()
                                   + "\", \"bytes\": " + juce::String (bytes >= 0 ? bytes : zip.getSize()) + "}]}";
            startWithCatalogue (answer (200, catalogue));
        }

        /** The panel's text once the download has ended. */
        juce::String finalStatus()
        {
            EXPECT_TRUE (editor_kit::pumpUntil ([this] { return ! p.bankDownload.isBusy(); }, 60000));
            view->refreshBankPanel();
            return status();
        }

        juce::String catalogueHost() const { return "127.0.0.1:" + juce::String (catalogueServer->port()); }
    };
}

TEST_F (DownloadMessages, ShortOfSpaceTheFiguresAreTheStepsOwn)
{
    // A 37 MB archive with 34 MB free: the download needs 2.2 times its size.
    p.bankDownload.freeSpace = [] (const juce::File&) { return 34 * mebibyte; };
    startWithZip (writeZip (folder, "pequeno", { { "Ventrosk/a.sfz", "<region> sample=a.wav" } }), 37 * mebibyte);
    EXPECT_EQ (finalStatus(), "No hay espacio en el disco: hacen falta unos 82 MB libres. Libres ahora: 34 MB.");

    // 45 MB unpacked with 18 MB free: the archive itself fits.
    p.bankDownload.freeSpace = [] (const juce::File&) { return 18 * mebibyte; };
    startWithZip (writeZip (folder, "grande", { { "Ventrosk/grande.wav", juce::var (45 * mebibyte) } }));
    EXPECT_EQ (finalStatus(), "No hay espacio en el disco: hacen falta unos 45 MB libres. Libres ahora: 18 MB.");

    const testing_support::ScopedLanguage english (1);
    view->refreshBankPanel();
    EXPECT_EQ (view->showDownloadProgress(), "Not enough disk space: about 45 MB of free space is needed. Free now: 18 MB.");
}

TEST_F (DownloadMessages, ADiskOutOfFileEntriesSaysTheWriteFailedAndWhy)
{
    // Bytes to spare but room for only a few files.
    const auto root = folder.getChildFile ("pocos-archivos");
    testing_support::SmallDisk disk (root, "8m,nr_inodes=6");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    p.bankDownload.bankRoot = root;
    std::vector<std::pair<juce::String, juce::var>> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back ({ "Ventrosk/m" + juce::String (i) + ".txt", "x" });
    startWithZip (writeZip (folder, "muchos", entries));
    const auto text = finalStatus();
    EXPECT_TRUE (text.startsWith ("No se pudo escribir en el disco: " + root.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("(No space left on device).")) << text;
    // The free space when the write failed: about what the disk has now.
    const auto shownFree = text.fromLastOccurrenceOf (" Libres ahora: ", false, false).upToFirstOccurrenceOf (" MB.", false, false);
    EXPECT_TRUE (text.endsWith (" Libres ahora: " + shownFree + " MB.")) << text;
    EXPECT_NEAR (shownFree.getIntValue(), (int) (root.getBytesFreeOnVolume() / mebibyte), 1) << text;
    EXPECT_FALSE (text.contains ("1,2 GB")) << text;
}

TEST_F (DownloadMessages, AnArchiveHoldingAFileAndAFolderOfOneNameIsDamaged)
{
    startWithZip (writeZip (folder, "xy", { { "Ventrosk/x", "archivo" }, { "Ventrosk/x/y", "otro" } }));
    EXPECT_EQ (finalStatus(), juce::String::fromUTF8 ("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\"."));
}

TEST_F (DownloadMessages, TheCatalogueIsNamedByTheAddressUsed)
{
    // A catalogue that does not answer: while it waits, and after a refusal.
    startWithCatalogue (answer (200, "{}", 30.0));
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return p.bankDownload.state.load() == fenwald::DescargaBancos::fetchingCatalogue; }, 20000));
    view->refreshBankPanel();
    EXPECT_EQ (status(), "Buscando los sonidos en " + catalogueHost() + "...");
    p.bankDownload.cancel();
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.bankDownload.isBusy(); }, 20000));

    startWithCatalogue (answer (404, "no"));
    EXPECT_EQ (finalStatus(), juce::String::fromUTF8 ("No se puede conectar con ") + catalogueHost()
                                  + juce::String::fromUTF8 (". Comprueba la conexión a internet."));

    startWithCatalogue (answer (200, "{\"bancos\": []}"));
    EXPECT_EQ (finalStatus(), juce::String::fromUTF8 ("La lista de sonidos de ") + catalogueHost()
                                  + juce::String::fromUTF8 (" no se entiende. Prueba más tarde."));
    EXPECT_FALSE (status().contains (QUILLMERE_BANK_SERVER_HOST));
}
