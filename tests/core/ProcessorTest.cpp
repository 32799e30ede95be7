#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

#include <gtest/gtest.h>

namespace
{
    juce::String projectText (MelvaneProcessor& p)
    {
        return p.createProjectXml().toXmlString();
    }

    juce::MemoryBlock hostState (MelvaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (Processor, StartsWithTheProjectDefaults)
{
    MelvaneProcessor p;
    EXPECT_EQ (p.getName(), "Quillmere");
    EXPECT_EQ (p.tempo, 112);
    EXPECT_EQ (p.formIndex, 5);
    EXPECT_EQ (p.style, 4);
    EXPECT_EQ (p.windowWidth, 680);
    EXPECT_EQ (p.windowHeight, 800);
    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_EQ (p.textureTarget, -1);
    EXPECT_EQ (p.activeVariation, -1);
    EXPECT_EQ (p.baseMelody.ppq, 480);
    EXPECT_EQ (p.baseMelody.root, -1);
    EXPECT_TRUE (p.baseMelody.notes.empty());

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.sampleRate, 48000.0);
}

TEST (Processor, HasOneStereoOutputBusOrquestaAndNoParameters)
{
    MelvaneProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Orquesta");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getParameters().isEmpty());
    EXPECT_EQ (p.getOutputChannelName (0), "Orquesta");
    EXPECT_EQ (p.getOutputChannelName (1), "");
    EXPECT_EQ (p.getInputChannelName (0), "");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 30.0);

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getNumPrograms(), 1);
}

TEST (Processor, AppliesTheSavedLanguageWhenConstructed)
{
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));
    {
        MelvaneProcessor p;
        EXPECT_EQ (getLanguage(), 1);
    }
    languageSettingFile ("Quillmere").deleteFile();
    MelvaneProcessor spanish; // auto, and the tests' locale is Spanish
    EXPECT_EQ (getLanguage(), 0);
}

TEST (Processor, BookSessionInstallsItsHookAndTakesItAlongWhenItGoes)
{
    MelvaneProcessor p;
    ASSERT_NE (p.getBookSession(), nullptr);
    ASSERT_TRUE (static_cast<bool> (p.generationHook)); // installed after the hooks got their empty defaults
    EXPECT_EQ (p.generationHook (1234), -1);             // no chapter music to recompose

    const auto token = p.getBookSession()->livenessToken();
    p.bookSession.reset();
    EXPECT_FALSE (static_cast<bool> (p.generationHook));
    EXPECT_TRUE (token.expired());
}

TEST (Processor, HostStateRoundTripsIntoAFreshInstance)
{
    MelvaneProcessor a;
    {
        const StateLock lock (a.stateLock);
        a.tempo = 97;
        a.style = 12;
        a.windowWidth = 900;
        a.windowTab = 5;
        a.genRandomness = 0.25;
        a.report = juce::String::fromUTF8 ("informe con acentos: canción");
    }
    juce::ValueTree chapter ("Capitulo");
    chapter.setProperty ("texto", juce::String::fromUTF8 ("Érase una vez\n«comillas» & <signos>"), nullptr);
    chapter.setProperty ("ppm", 180, nullptr);
    a.getBookSession()->readState (chapter);

    const auto state = hostState (a);
    MelvaneProcessor b;
    b.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (projectText (b), projectText (a));
    EXPECT_EQ (b.tempo, 97);
    EXPECT_EQ (b.windowTab, 5);
    const auto savedChapter = b.createProjectXml().getChildWithName ("Capitulo");
    EXPECT_TRUE (savedChapter.isEquivalentTo (a.createProjectXml().getChildWithName ("Capitulo")));
    EXPECT_EQ (savedChapter["texto"].toString(), chapter["texto"].toString());
    EXPECT_EQ (static_cast<double> (savedChapter["ppm"]), 180.0);
}

TEST (Processor, GarbageHostStateChangesNothing)
{
    MelvaneProcessor p;
    p.tempo = 77;
    const auto before = projectText (p);

    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreign);

    const juce::MemoryBlock cases[] = { {}, noise, foreign, juce::MemoryBlock ("VC2!", 4) };
    for (const auto& data : cases)
    {
        p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_EQ (projectText (p), before);
    }
}

TEST (Processor, ProjectReaderClampsAndDefaults)
{
    MelvaneProcessor p;
    juce::ValueTree doc ("MelvaneProject");
    doc.setProperty ("tempo", 999, nullptr);
    doc.setProperty ("style", -3, nullptr);
    doc.setProperty ("midiInputTrack", 40, nullptr);
    juce::ValueTree window ("Ventana");
    window.setProperty ("ancho", 100, nullptr);
    window.setProperty ("frase", 3, nullptr);
    window.setProperty ("aleatoriedad", "nan", nullptr);
    doc.appendChild (window, nullptr);

    p.restoreFromProjectXml (doc);
    EXPECT_EQ (p.tempo, 240);
    EXPECT_EQ (p.style, 0);
    EXPECT_EQ (p.midiInputTrack, 35);
    EXPECT_EQ (p.windowWidth, 560);
    EXPECT_EQ (p.windowHeight, 800);   // missing: default
    EXPECT_EQ (p.genPhraseBars, 4);    // only 2, 4 and 8 are phrase lengths
    EXPECT_EQ (p.genRandomness, 0.0);  // not a number reads as 0
}

TEST (Processor, ChapterWithoutTextKeepsTheSessionState)
{
    MelvaneProcessor p;
    EXPECT_EQ (p.getBookSession()->writeState().getNumProperties(), 0);

    juce::ValueTree chapter ("Capitulo");
    chapter.setProperty ("texto", "uno", nullptr);
    p.getBookSession()->readState (chapter);
    const auto restored = p.getBookSession()->writeState();
    EXPECT_EQ (restored["texto"].toString(), "uno");

    juce::ValueTree noText ("Capitulo");
    noText.setProperty ("nombre", "otro", nullptr);
    p.getBookSession()->readState (noText);
    p.getBookSession()->readState ({});
    EXPECT_TRUE (p.getBookSession()->writeState().isEquivalentTo (restored));
}
