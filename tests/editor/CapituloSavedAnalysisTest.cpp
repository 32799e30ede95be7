// A chapter's saved analysis that the chapter cannot take (a paid analysis,
// perhaps with the user's own edits) is the user's: the window tells it as
// the chapter opens, and its bytes are kept aside, as they are, before an
// export or a whole-book run writes a new one.

#include "core/StateLock.h"
#include "platform/MillisecondClock.h"
#include "tests/editor/CapituloViewKit.h"

using capitulo_kit::ChapterTab;
using capitulo_kit::fileBytes;
using capitulo_kit::writeFileBytes;
using editor_kit::click;
using editor_kit::pumpUntil;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The copies set aside in a chapter folder. */
    juce::Array<juce::File> keptCopies (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "analisis.json.ilegible-*");
    }

    /** One way a saved analysis stops being one the chapter can take. */
    struct Damage
    {
        const char* name;
        std::string (*damage) (const std::string& good);
        bool reads;  ///< the reader still makes an analysis of it, repaired
    };

    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }

    const Damage damages[] = {
        { "cut to half", [] (const std::string& good) { return good.substr (0, good.size() / 2); }, false },
        { "two bytes not UTF-8",
          [] (const std::string& good) { auto bad = good; bad[bad.size() / 2] = '\xff'; bad[bad.size() / 2 + 1] = '\xfe'; return bad; },
          false },
        { "empty", [] (const std::string&) { return std::string(); }, false },
        { "another program's text",
          [] (const std::string&) { return std::string ("{\n  \"editor.fontSize\": 14,\n  \"files.autoSave\": \"afterDelay\"\n}\n"); },
          false },
        // The user's own edit, read only in part: a recipe that does not exist.
        { "an edit the reader repairs",
          [] (const std::string& good) { return replaced (good, "\"receta\": \"", "\"receta\": \"tormenta de verano "); }, true },
        // Made for an earlier, shorter version of the chapter.
        { "scenes short of the chapter's end",
          [] (const std::string& good) { return replaced (good, "\"hasta\": 3", "\"hasta\": 2"); }, true },
    };

    juce::String openingNotice (const Damage& d, const juce::File& file)
    {
        return (d.reads ? u8 ("El análisis guardado de este capítulo no encaja con su texto: ")
                        : u8 ("El análisis guardado de este capítulo no se puede leer: "))
             + file.getFullPathName() + u8 (". Antes de escribir uno nuevo se guardará aparte, tal cual.");
    }

    juce::String keptNotice (const juce::File& kept)
    {
        return u8 ("El análisis guardado que había se ha guardado aparte, tal cual, en ") + kept.getFullPathName() + ".";
    }

    struct SavedAnalysis : ChapterTab
    {
        /** Chapter 1 analysed by the lexicon, composed and exported: its analisis.json. */
        juce::File exportFirstChapter()
        {
            choose (view->viaBox, 6);
            view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
            choose (view->bookChapterBox, 1);
            click (view->analyseButton);
            click (view->generateButton);
            click (view->exportButton);
            return session->chapterFolder().getChildFile ("analisis.json");
        }

        /** The saved analysis holds these bytes, and no earlier copy lies beside it. */
        void damageWith (const juce::File& file, const std::string& damaged)
        {
            writeFileBytes (file, damaged);
            for (const auto& old : keptCopies (file.getParentDirectory()))
                old.deleteFile();
        }

        /** What the file holds is a whole analysis of the current chapter. */
        void expectFitting (const juce::File& file, const char* name)
        {
            const StateLock lock (p.stateLock);
            EXPECT_EQ (fileBytes (file), corvel::writeAnalysisJson (session->analisis)) << name;
        }
    };
}

TEST_F (SavedAnalysis, IsToldAsTheChapterOpensAndKeptBeforeTheExportWritesANewOne)
{
    useBook (2, "dos.epub");
    const auto file = exportFirstChapter();
    const auto good = fileBytes (file);
    ASSERT_FALSE (good.empty());

    for (const auto& d : damages)
    {
        const auto damaged = d.damage (good);
        damageWith (file, damaged);

        // The chapter opens: the window names the file and says it is kept.
        choose (view->bookChapterBox, 2);
        choose (view->bookChapterBox, 1);
        EXPECT_EQ (status(), openingNotice (d, file)) << d.name;
        EXPECT_TRUE (isRed (view->statusLabel)) << d.name;
        EXPECT_TRUE (view->analysisLabel.getText().startsWith (u8 ("Aún no hay análisis"))) << d.name;

        // What the user does next: nothing writes over the bytes on the way.
        click (view->analyseButton);
        EXPECT_EQ (fileBytes (file), damaged) << d.name << ": Analizar";
        click (view->generateButton);
        EXPECT_EQ (fileBytes (file), damaged) << d.name << ": Generar la música";
        click (view->exportButton);

        const auto kept = keptCopies (file.getParentDirectory());
        EXPECT_EQ (kept.size(), 1) << d.name;
        if (kept.size() != 1)
            continue;
        EXPECT_EQ (fileBytes (kept[0]), damaged) << d.name << ": kept byte for byte";
        expectFitting (file, d.name);
        EXPECT_EQ (status(), keptNotice (kept[0])) << d.name;
        EXPECT_TRUE (music().startsWith (u8 ("Exportado en "))) << d.name << ": " << music();

        // The new file opens with the chapter, and nothing more is told.
        view->statusLabel.setText ({}, juce::dontSendNotification);
        choose (view->bookChapterBox, 2);
        choose (view->bookChapterBox, 1);
        EXPECT_FALSE (status().contains (file.getFullPathName())) << d.name << ": " << status();
        EXPECT_EQ (view->getNumRows(), (int) session->analisis.escenas.size());
        EXPECT_GT (view->getNumRows(), 0) << d.name;
    }
}

TEST_F (SavedAnalysis, ALooseChaptersAnalysisIsKeptWhenItsOpenWorkIsExportedAgain)
{
    // A loose chapter opens without its folder's analysis; the file goes bad
    // while the chapter's work is open, and "Exportar" writes again.
    view->openChapterFile (capitulo_kit::writeChapter ("faro.txt", "El faro",
                                                       { "Julia sube al faro al anochecer.", "El mar golpea las rocas.",
                                                         "Martin enciende la luz." }));
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    click (view->analyseButton);
    click (view->generateButton);
    click (view->exportButton);
    const auto file = session->chapterFolder().getChildFile ("analisis.json");
    const auto damaged = damages[0].damage (fileBytes (file));
    writeFileBytes (file, damaged);

    click (view->exportButton);
    const auto kept = keptCopies (file.getParentDirectory());
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (fileBytes (kept[0]), damaged);
    expectFitting (file, "loose chapter");
    EXPECT_EQ (status(), keptNotice (kept[0]));
}

TEST_F (SavedAnalysis, IsToldInEnglishToo)
{
    const testing_support::ScopedLanguage english (1);
    useBook (2, "dos.epub");
    const auto file = exportFirstChapter();
    writeFileBytes (file, damages[0].damage (fileBytes (file)));

    choose (view->bookChapterBox, 2);
    choose (view->bookChapterBox, 1);
    EXPECT_EQ (status(), "This chapter's saved analysis cannot be read: " + file.getFullPathName()
                             + ". It will be kept aside, as it is, before a new one is written.");
    click (view->analyseButton);
    click (view->generateButton);
    click (view->exportButton);
    const auto kept = keptCopies (file.getParentDirectory());
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (status(), "The saved analysis that was there has been kept aside, as it was, in " + kept[0].getFullPathName() + ".");
}

TEST_F (SavedAnalysis, IsKeptByTheWholeBookRunAndNamedInItsSummary)
{
    useBook (30, "treinta.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
    // Started from the window, stepped here as the view's timer steps it, only faster.
    const auto runBook = [&]
    {
        click (view->wholeBookButton);
        click (view->wholeBookButton);
        EXPECT_TRUE (session->libroEnMarcha) << status();
        for (int step = 0; session->libroEnMarcha && step < 1000; ++step)
            session->advanceBookRun();
        EXPECT_FALSE (session->libroEnMarcha);
        EXPECT_TRUE (pumpUntil ([&] { return music() == session->lastBookRunText(); }, 10000)) << music();
        return music();
    };
    runBook();
    choose (view->bookChapterBox, 2);
    const auto file = session->chapterFolder().getChildFile ("analisis.json");
    const auto good = fileBytes (file);
    ASSERT_FALSE (good.empty());

    for (const auto& d : damages)
    {
        const auto damaged = d.damage (good);
        damageWith (file, damaged);

        const auto summary = runBook();
        const auto kept = keptCopies (file.getParentDirectory());
        EXPECT_EQ (kept.size(), 1) << d.name;
        if (kept.size() != 1)
            continue;
        EXPECT_EQ (fileBytes (kept[0]), damaged) << d.name << ": kept byte for byte";
        EXPECT_EQ (summary, u8 ("Libro terminado: 30 de 30 capítulos en ") + session->bookFolder().getFullPathName()
                                + u8 (" (29 con el análisis que ya tenían).\nAnálisis guardados que no se podían usar, "
                                      "guardados aparte tal cual: 2. Parte 2 (")
                                + kept[0].getFullPathName() + ")")
            << d.name;

        choose (view->bookChapterBox, 2);
        expectFitting (file, d.name);
    }
}

TEST_F (SavedAnalysis, ThatCannotBeKeptAsideIsNotWrittenOver)
{
    useBook (2, "dos.epub");
    const auto file = exportFirstChapter();
    const auto damaged = damages[0].damage (fileBytes (file));
    writeFileBytes (file, damaged);

    // Every name a copy could take this second is taken.
    platform::setCurrentTimeSource ([] { return int64_t { 1700000000000 }; });
    const auto stamp = juce::Time (int64_t { 1700000000000 }).formatted ("%Y%m%d-%H%M%S");
    const auto folder = file.getParentDirectory();
    for (int n = 1; n < 1000; ++n)
        folder.getChildFile ("analisis.json.ilegible-" + stamp + (n == 1 ? juce::String() : "-" + juce::String (n))).create();

    choose (view->bookChapterBox, 2);
    choose (view->bookChapterBox, 1);
    click (view->analyseButton);
    click (view->generateButton);
    const auto mapBefore = fileBytes (folder.getChildFile ("mapa.json"));
    click (view->exportButton);

    const auto refusal = u8 ("No se ha exportado nada: el análisis guardado no se puede guardar aparte (") + file.getFullPathName()
                       + u8 (": File exists) y no se escribe encima.");
    EXPECT_EQ (fileBytes (file), damaged);
    EXPECT_EQ (fileBytes (folder.getChildFile ("mapa.json")), mapBefore) << "the export stops before its first file";
    EXPECT_TRUE (isRed (view->musicLabel));
    EXPECT_EQ (music(), refusal);

    // The whole-book run: the chapter fails with the same reason, the other
    // one is exported (both reuse the analysis held in memory: the kit's
    // chapters share one text).
    click (view->wholeBookButton);
    click (view->wholeBookButton);
    for (int step = 0; session->libroEnMarcha && step < 100; ++step)
        session->advanceBookRun();
    platform::setCurrentTimeSource (nullptr);
    EXPECT_EQ (fileBytes (file), damaged);
    EXPECT_EQ (session->lastBookRunText(), u8 ("Libro terminado: 1 de 2 capítulos en ") + session->bookFolder().getFullPathName()
                                               + u8 (" (2 con el análisis que ya tenían).\nNo se pudo: 1. Parte 1: ") + refusal);
}
