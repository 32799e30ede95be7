// A chapter asked "con audio" while no sound bank is loaded: no WAV of
// silence is written or announced; the other files are, and a whole-book run
// names the chapters that went without audio.

#include "tests/editor/CapituloViewKit.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;
using editor_kit::pumpUntil;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The exact reason added to the export summary when audio is asked for and no bank is loaded.
    const juce::String noBank = u8 ("No hay banco de sonido cargado: el audio saldría en silencio. "
                                    "Carga un banco o pulsa \"Descargar sonidos\".");
}

TEST_F (ChapterTab, AChapterExportedWithAudioWithoutABankWritesNoSilentWav)
{
    // Both tests depend on the processor starting with no bank loaded.
    ASSERT_FALSE (p.sampler.hasBank());
    useBook (2, "dos.epub");
    choose (view->viaBox, 6);
    click (view->analyseButton);
    click (view->generateButton);
    ASSERT_TRUE (session->hayPlan) << music();

    // A WAV of earlier music in the folder must not pass for this music's.
    view->withAudioToggle.setToggleState (false, juce::sendNotificationSync);
    click (view->exportButton);
    const auto folder = session->chapterFolder();
    ASSERT_TRUE (folder.getChildFile ("musica.mid").existsAsFile()) << music();
    ASSERT_TRUE (folder.getChildFile ("musica.wav").replaceWithText ("RIFF de otra música"));

    view->withAudioToggle.setToggleState (true, juce::sendNotificationSync);
    // With audio on and no bank, the export must delete the planted WAV rather than leave it in
    // place. It must also start no render job and say in red why the WAV is missing.
    click (view->exportButton);
    EXPECT_FALSE (view->renderPending);
    // renderJob is read under renderLock.
    p.renderLock.enter();
    const bool rendering = p.renderJob != nullptr;
    p.renderLock.exit();
    EXPECT_FALSE (rendering) << "no render started";
    EXPECT_TRUE (isRed (view->musicLabel)) << music();
    EXPECT_FALSE (music().contains (u8 ("Exportado"))) << music();
    EXPECT_EQ (music(), u8 ("prompt.txt, analisis.json, mapa.csv, mapa.json, musica.mid (sin musica.wav: ") + noBank + ")");
    for (const char* name : { "prompt.txt", "analisis.json", "mapa.csv", "mapa.json", "musica.mid" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_FALSE (folder.getChildFile ("musica.wav").exists());
    EXPECT_TRUE (view->exportButton.isEnabled());
}

TEST_F (ChapterTab, ABanklessRunExportsEveryChapterAndNamesThoseWithoutAudio)
{
    ASSERT_FALSE (p.sampler.hasBank());
    useBook (3, "tres.epub");
    choose (view->viaBox, 6);
    view->withAudioToggle.setToggleState (true, juce::dontSendNotification);
    click (view->wholeBookButton);
    click (view->wholeBookButton);
    // libroEnMarcha marks the whole-book run as under way; the test waits for it to go false.
    ASSERT_TRUE (session->libroEnMarcha) << status();

    ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha; }, 60000)) << music();
    const auto bookFolder = session->bookFolder();
    // The summary counts the finished chapters and lists, by number and title, every chapter
    // exported without audio.
    EXPECT_EQ (music(), u8 ("Libro terminado: 3 de 3 capítulos en ") + bookFolder.getFullPathName()
                            + u8 (".\nSin audio, porque no había banco de sonido cargado: 1. Parte 1; 2. Parte 2; 3. Parte 3"));
    int chapters = 0;
    // Only direct subfolders are counted, one per chapter, and each must have its MIDI and no WAV.
    for (const auto& sub : bookFolder.findChildFiles (juce::File::findDirectories, false))
    {
        ++chapters;
        EXPECT_TRUE (sub.getChildFile ("musica.mid").existsAsFile()) << sub.getFullPathName();
        EXPECT_FALSE (sub.getChildFile ("musica.wav").exists()) << sub.getFullPathName();
    }
    EXPECT_EQ (chapters, 3);
}
