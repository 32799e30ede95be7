// A project loaded while the whole book runs: the run stops, says so, and
// never puts its own chapter back over what was loaded.

#include "core/AudioRender.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/net/LoopbackServer.h"
#include "tests/sampler/EngineTestRig.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;
using editor_kit::pumpUntil;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    const std::string loadedChapter = "# Cargado\n\nLa casa del proyecto cargado tiene su propio texto, "
                                      "que ninguna otra tarea debe tocar.\n";

    /** A host's saved state of a processor holding a loose chapter of its own. */
    juce::MemoryBlock projectWithItsOwnChapter()
    {
        MelvaneProcessor other { MultiSampler::StartupBank::none };
        other.getBookSession()->setChapter (loadedChapter, "Cargado");
        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    }

    /** Runs the whole book of the lexicon route as the user starts it: the
        plan, then "Empezar". */
    void startTheBook (ChapterTab& tab, const juce::String& fileName, bool withAudio)
    {
        tab.useBook (3, fileName);
        ChapterTab::choose (tab.view->viaBox, 6);
        tab.view->withAudioToggle.setToggleState (withAudio, juce::dontSendNotification);
        click (tab.view->wholeBookButton);
        click (tab.view->wholeBookButton);
    }

    int foldersWithMusic (const juce::File& bookFolder)
    {
        int count = 0;
        for (const auto& sub : bookFolder.findChildFiles (juce::File::findDirectories, false))
            count += sub.getChildFile ("musica.mid").existsAsFile() ? 1 : 0;
        return count;
    }
}

TEST_F (ChapterTab, AProjectLoadedDuringARunStopsTheRunAndKeepsWhatWasLoaded)
{
    const auto project = projectWithItsOwnChapter();
    // The service answers after 2 s: long enough for the load to come first.
    const juce::String scenes = R"({"escenas":[{"desde":1,"hasta":3,"resumen":"playa"}]})";
    juce::DynamicObject::Ptr answer = new juce::DynamicObject();
    answer->setProperty ("status", 200);
    answer->setProperty ("delay", 2);
    answer->setProperty ("body", "{\"choices\":[{\"message\":{\"content\":" + juce::JSON::toString (scenes) + "}}]}");
    juce::DynamicObject::Ptr scenario = new juce::DynamicObject();
    scenario->setProperty ("/v1/chat/completions", answer.get());
    testing_support::LoopbackServer server { juce::var (scenario.get()) };

    struct Route { int viaId; bool service; };
    for (const auto route : { Route { 6, false }, Route { 4, true } })
    {
        SCOPED_TRACE (route.service ? "LM Studio" : "no AI");
        useBook (3, route.service ? "servicio.epub" : "lexico.epub");
        choose (view->viaBox, route.viaId);
        if (route.service)
        {
            view->serverEditor.setText (server.address ("/v1"), juce::dontSendNotification);
            session->setUrl (server.address ("/v1").toStdString());
        }
        view->withAudioToggle.setToggleState (false, juce::dontSendNotification);
        click (view->wholeBookButton);
        click (view->wholeBookButton);
        ASSERT_TRUE (session->libroEnMarcha) << status();

        // Into the run: a chapter finished, or the service asked and waited for.
        if (route.service)
            ASSERT_TRUE (pumpUntil ([&] { return session->esperandoAnalisis && server.requests().size() >= 1; }, 20000));
        else
            ASSERT_TRUE (pumpUntil ([&] { return session->capitulosHechos >= 1; }, 20000));
        const auto bookFolder = session->bookFolder();
        const int exported = foldersWithMusic (bookFolder);

        p.setStateInformation (project.getData(), (int) project.getSize());

        ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha && view->openButton.isEnabled(); }, 20000))
            << music().toStdString();
        const auto notice = u8 ("Al cargar el proyecto se ha parado el libro en marcha. Lo ya exportado se queda en su carpeta.");
        EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
        EXPECT_FALSE (session->esperandoAnalisis);
        EXPECT_FALSE (session->hiloAnalisis.isRunning());

        // Several ticks of the view and of the session's own driver later,
        // the loaded chapter is still the one in place.
        testing_support::pumpMessagesFor (1500);
        EXPECT_EQ (session->texto, loadedChapter);
        EXPECT_TRUE (session->libroAbierto.capitulos.empty());
        EXPECT_FALSE (session->analisis.ok) << "no late analysis lands on the loaded chapter";
        EXPECT_EQ (music(), notice);
        EXPECT_EQ (foldersWithMusic (bookFolder), exported);
        EXPECT_TRUE (view->chapterInfoLabel.getText().startsWith ("Cargado")) << view->chapterInfoLabel.getText();
    }
}

namespace
{
    /** A piece of the listen tab's kind, with no chapter: notes in two parts. */
    std::vector<ScoreNote> pieceNotes (int32_t part, int count)
    {
        std::vector<ScoreNote> notes;
        for (int i = 0; i < count; ++i)
        {
            ScoreNote n;
            n.pitch = 48 + (i * 7) % 36;
            n.velocity = 70;
            n.start = i * 240;
            n.length = 200;
            n.part = part;
            notes.push_back (n);
        }
        return notes;
    }
}

TEST_F (ChapterTab, AProjectWithoutAChapterLoadedDuringARunStopsTheRunAndStays)
{
    MelvaneProcessor maker { MultiSampler::StartupBank::none };
    {
        const StateLock lock (maker.stateLock);
        maker.parts[10] = pieceNotes (10, 900);
        maker.parts[20] = pieceNotes (20, 595);
    }
    ASSERT_TRUE (maker.getBookSession()->texto.empty());
    juce::MemoryBlock state;
    maker.getStateInformation (state);
    const auto file = testing_support::freshFolder ("sin_capitulo").getChildFile ("pieza.melvaneproj");
    ASSERT_TRUE (maker.saveProjectFile (file));

    for (const bool byFile : { true, false })
    {
        SCOPED_TRACE (byFile ? "project file" : "host state");
        startTheBook (*this, byFile ? "archivo.epub" : "anfitrion.epub", false);
        ASSERT_TRUE (session->libroEnMarcha) << status();
        testing_support::pumpMessagesFor (300);

        if (byFile)
            ASSERT_TRUE (p.loadProjectFile (file));
        else
            p.setStateInformation (state.getData(), (int) state.getSize());

        ASSERT_TRUE (pumpUntil ([&] { return ! session->libroEnMarcha && view->openButton.isEnabled(); }, 20000))
            << music().toStdString();
        EXPECT_EQ (view->wholeBookButton.getButtonText(), u8 ("Todo el libro…"));
        EXPECT_EQ (music(), u8 ("Al cargar el proyecto se ha parado el libro en marcha. Lo ya exportado se queda en su carpeta."));

        // Long after the run would have made its next chapter, the piece
        // loaded is still the one in place.
        testing_support::pumpMessagesFor (3000);
        EXPECT_FALSE (session->libroEnMarcha);
        const StateLock lock (p.stateLock);
        EXPECT_EQ (p.parts[10].size(), 900u);
        EXPECT_EQ (p.parts[20].size(), 595u);
        size_t others = 0;
        for (size_t part = 0; part < p.parts.size(); ++part)
            others += (part == 10 || part == 20) ? 0 : p.parts[part].size();
        EXPECT_EQ (others, 0u) << "no chapter music over the loaded piece";
    }
}

TEST_F (ChapterTab, StoppingTheBookOrLoadingAProjectEndsTheRenderOfItsChapter)
{
    ASSERT_TRUE (p.sampler.loadBank (testing_support::sinePresets (40).writeTo (documents.getChildFile ("senos.sf2"))));
    const auto project = projectWithItsOwnChapter();
    const auto rendering = [this]
    {
        p.renderLock.enter();
        const bool running = p.renderJob != nullptr && ! p.renderJob->isDone();
        p.renderLock.exit();
        return running;
    };
    for (const bool byLoad : { false, true })
    {
        SCOPED_TRACE (byLoad ? "a project loaded" : "Parar el libro");
        startTheBook (*this, byLoad ? "carga.epub" : "parada.epub", true);
        ASSERT_TRUE (session->libroEnMarcha) << status();
        ASSERT_TRUE (pumpUntil ([&] { return session->paso == 3 || ! session->libroEnMarcha; }, 20000)) << status();
        const auto chapter = session->chapterFolder();
        ASSERT_TRUE (rendering()) << music();

        if (byLoad)
            p.setStateInformation (project.getData(), (int) project.getSize());
        else
            click (view->wholeBookButton);
        EXPECT_FALSE (session->libroEnMarcha);
        EXPECT_FALSE (rendering()) << "the render goes on";

        // Many times as long as the whole render takes: the folder keeps
        // what was exported, with no "musica.wav", whole or half-written.
        testing_support::pumpMessagesFor (6000);
        EXPECT_EQ (testing_support::fileNamesIn (chapter), juce::String (".quillmere-texto, analisis.json, mapa.csv, mapa.json, musica.mid, prompt.txt"));
        EXPECT_EQ (byLoad ? music() : status(),
                   byLoad ? u8 ("Al cargar el proyecto se ha parado el libro en marcha. Lo ya exportado se queda en su carpeta.")
                          : u8 ("Libro parado. Lo ya exportado se queda en su carpeta."));
    }
}
