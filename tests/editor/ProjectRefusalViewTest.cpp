// What the program could not read back, or left out of the host's copy of
// the project, is said on the listen tab's status line.

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "tests/editor/ListenTabKit.h"

#include <gtest/gtest.h>

#include <cstring>

using editor_kit::ListenTab;

namespace
{
    const juce::String declaring = juce::String::fromUTF8 ("El proyecto no se puede leer: su XML declara un tipo de documento o entidades.");

    const char* documentWithADeclaration = "<?xml version=\"1.0\"?><!DOCTYPE MelvaneProject [<!ENTITY a \"b\">]><MelvaneProject tempo=\"90\"/>";
}

TEST_F (ListenTab, ARefusedHostStateOrProjectFileSaysWhyInTheWindow)
{
    const int tempo = p.tempo;
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt (static_cast<int> (std::strlen (documentWithADeclaration)));
    block.write (documentWithADeclaration, std::strlen (documentWithADeclaration));
    block.writeByte (0);
    p.setStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    EXPECT_EQ (status(), declaring);
    EXPECT_EQ (p.tempo, tempo);

    // A host state far too large is refused before it is read, and says so.
    view->setStatus ({});
    p.setStateInformation (block.getData(), static_cast<int> (maxHostStateBytes + 1));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El estado que guarda el anfitrión es demasiado grande: el proyecto no cambia."));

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
