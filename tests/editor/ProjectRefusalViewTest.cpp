// What the program could not read back, or left out of the host's copy of
// the project, is said on the listen tab's status line.

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/ListenTabKit.h"

#include <gtest/gtest.h>

#include <cstring>

using editor_kit::ListenTab;

namespace
{
    const juce::String declaring = juce::String::fromUTF8 ("El proyecto no se puede leer: su XML declara un tipo de documento o entidades.");

    const char* documentWithADeclaration = "<?xml version=\"1.0\"?><!DOCTYPE MelvaneProject [<!ENTITY a \"b\">]><MelvaneProject tempo=\"90\"/>";

    /** The one copy of refused host states the data folder holds. */
    juce::File keptCopy()
    {
        const auto files = MelvaneProcessor::refusedStatesFolder().findChildFiles (juce::File::findFiles, false);
        EXPECT_EQ (files.size(), 1);
        return files.isEmpty() ? juce::File() : files[0];
    }

    /** A refused host state over the user's work (these processors hold a
        melody) as the window tells it: why, the copy kept on the disk, and
        that the open project stays and is what is saved. */
    juce::String refusedAndKept (const juce::String& reason)
    {
        const auto kept = keptCopy();
        return reason + juce::String::fromUTF8 (" Lo que no se ha podido leer se conserva tal cual como ") + kept.getFileName()
             + " en la carpeta " + kept.getParentDirectory().getFullPathName()
             + ". El proyecto abierto sigue como estaba y es lo que se guarda.";
    }
}

TEST_F (ListenTab, ARefusedHostStateOrProjectFileSaysWhyInTheWindow)
{
    const int tempo = p.tempo;
    MelvaneProcessor::refusedStatesFolder().deleteRecursively();
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt (static_cast<int> (std::strlen (documentWithADeclaration)));
    block.write (documentWithADeclaration, std::strlen (documentWithADeclaration));
    block.writeByte (0);
    p.setStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    EXPECT_EQ (status(), refusedAndKept (declaring));
    EXPECT_EQ (p.tempo, tempo);

    // A host state far too large is refused before it is read, and says so.
    view->setStatus ({});
    MelvaneProcessor::refusedStatesFolder().deleteRecursively();
    const juce::MemoryBlock tooLarge (static_cast<size_t> (maxHostStateBytes + 1), true);
    p.setStateInformation (tooLarge.getData(), static_cast<int> (tooLarge.getSize()));
    EXPECT_EQ (status(), refusedAndKept (juce::String::fromUTF8 ("El estado que guarda el anfitrión es demasiado grande: el proyecto no cambia.")));

    const auto file = testing_support::freshFolder ("rechazados").getChildFile ("declara.melvaneproj");
    ASSERT_TRUE (file.replaceWithText (documentWithADeclaration));
    view->loadProject (file);
    EXPECT_EQ (status(), declaring);
    view->loadProject (file.getSiblingFile ("no esta.melvaneproj"));
    EXPECT_EQ (status(), "Error al cargar");
}

TEST_F (ListenTab, TheHostStateSaysWhichVariationsItLeftOut)
{
    {
        const StateLock lock (p.stateLock);
        p.hostStateVariationsLeftOut = 2;
    }
    p.notifyContentChanged (MelvaneProcessor::hostStateTrimmed);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El anfitrión guarda el proyecto sin sus variaciones más antiguas, que no cabrían en lo "
                                                 "que el programa puede volver a abrir. Variaciones que quedan fuera: 2"));
}

namespace
{
    /** A host's state in the form JUCE's copyXmlToBinary gives it. */
    juce::MemoryBlock hostStateOf (const char* xml)
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt (static_cast<int> (std::strlen (xml)));
        block.write (xml, std::strlen (xml));
        block.writeByte (0);
        return block.getMemoryBlock();
    }

    /** A processor whose state the host reads back while its window is
        closed; the window opens later, as a DAW's user opens it. */
    struct WindowOpenedLater : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> openWindow()
        {
            std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            EXPECT_NE (editor, nullptr);
            return editor;
        }

        void restore (const juce::MemoryBlock& state) { p.setStateInformation (state.getData(), static_cast<int> (state.getSize())); }

        /** The listen tab's status line, when that is the tab the window shows. */
        static juce::String shownStatus (MelvaneEditor& editor)
        {
            auto& view = editor.getOrchestrateView();
            return editor.getCombinedTabIndex() == 1 && view.isVisible() ? view.statusLabel.getText() : juce::String ("(listen tab not shown)");
        }
    };

    /** The host's copy of a project with six variations, the second newest
        so long that the copy can hold only the newest: the five oldest are
        left out, as the writer says. */
    juce::MemoryBlock writeStateLeavingFiveVariationsOut()
    {
        MelvaneProcessor author (MultiSampler::StartupBank::none);
        {
            const StateLock lock (author.stateLock);
            author.baseMelody = generation_kit::baseMelody();
            const juce::String sentence ("Informe muy largo. ");
            // Its Base64 alone passes the host state's size.
            const auto longReport = juce::String::repeatedString (sentence, static_cast<int> (maxHostStateBytes * 4 / 5 / sentence.length()));
            for (int v = 1; v <= 6; ++v)
            {
                author.variationParts.push_back ({});
                author.variationLanes.push_back ({});
                author.variationScores.push_back ({});
                author.variationReports.push_back (v == 5 ? longReport : "variacion " + juce::String (v));
                author.variationPieces.push_back (author.takePiece());
            }
            author.activeVariation = 5;
        }
        juce::MemoryBlock state;
        author.getStateInformation (state);
        EXPECT_EQ (author.hostStateVariationsLeftOut, 5);
        return state;
    }

    /** Written once: the writer passes over the long report five times. */
    const juce::MemoryBlock& stateLeavingFiveVariationsOut()
    {
        static const auto state = writeStateLeavingFiveVariationsOut();
        return state;
    }

    const juce::String leftOutFive = juce::String::fromUTF8 ("El anfitrión guarda el proyecto sin sus variaciones más antiguas, que no cabrían en lo "
                                                             "que el programa puede volver a abrir. Variaciones que quedan fuera: 5");
}

TEST_F (WindowOpenedLater, ARefusedHostStateIsToldByTheWindowOpenedAfterIt)
{
    p.windowTab = 0; // the window would open on the chapter
    juce::MemoryBlock good;
    p.getStateInformation (good);
    MelvaneProcessor::refusedStatesFolder().deleteRecursively();
    restore (hostStateOf (documentWithADeclaration));
    const auto told = refusedAndKept (declaring);
    {
        const auto window = openWindow();
        EXPECT_EQ (shownStatus (*window), told);
    }
    {
        // Told once: the next window opens as it would.
        const auto window = openWindow();
        EXPECT_NE (window->getOrchestrateView().statusLabel.getText(), told);
    }

    // A state read after a refusal no window told ends it.
    restore (hostStateOf (documentWithADeclaration));
    restore (good);
    const auto window = openWindow();
    EXPECT_NE (window->getOrchestrateView().statusLabel.getText(), told);
}

TEST_F (WindowOpenedLater, AHostStateThatLeftVariationsOutSaysSoInTheWindowOpenedAfterIt)
{
    const auto& state = stateLeavingFiveVariationsOut();

    // The DAW reopens the song with the window closed, then the user opens it.
    restore (state);
    ASSERT_EQ (p.variationReports.size(), 1u);
    ASSERT_EQ (p.variationReports[0], "variacion 6");
    {
        const auto window = openWindow();
        EXPECT_EQ (shownStatus (*window), leftOutFive);
    }
    const auto window = openWindow();
    EXPECT_NE (window->getOrchestrateView().statusLabel.getText(), leftOutFive);
}

TEST_F (ListenTab, AHostStateThatLeftVariationsOutSaysSoInTheOpenWindow)
{
    const auto& state = stateLeavingFiveVariationsOut();
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (status(), leftOutFive);
}

TEST_F (ListenTab, TheHostStateSaysWhatOfTheChapterItLeftOut)
{
    {
        const StateLock lock (p.stateLock);
        p.hostStateChapterLeftOut = MelvaneProcessor::HostStateChapter::analysisLeftOut;
        p.hostStateVariationsLeftOut = 0;
    }
    p.notifyContentChanged (MelvaneProcessor::hostStateTrimmed);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El anfitrión guarda el proyecto sin el análisis del capítulo: no cabría en lo que "
                                                 "el programa puede volver a abrir."));
    {
        const StateLock lock (p.stateLock);
        p.hostStateChapterLeftOut = MelvaneProcessor::HostStateChapter::chapterLeftOut;
        p.hostStateVariationsLeftOut = 3;
    }
    p.notifyContentChanged (MelvaneProcessor::hostStateTrimmed);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El anfitrión guarda el proyecto sin el capítulo ni su análisis: no cabrían en lo que "
                                                 "el programa puede volver a abrir. El anfitrión guarda el proyecto sin sus variaciones "
                                                 "más antiguas, que no cabrían en lo que el programa puede volver a abrir. Variaciones "
                                                 "que quedan fuera: 3"));
}
