// The largest things a user can make are saved in a form the program's own
// readers take back whole, through a project file and through the host's
// state; what would not read back is refused at save, with the old file
// kept, or left out of the host state, the oldest variations first.

#include "book/SesionLibro.h"
#include "core/ProjectFile.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/core/LongChapterText.h"

#include <gtest/gtest.h>

namespace
{
    /** A chapter of one-scene paragraphs whose saved text is just inside the chapter text limit. */
    std::string chapterAtTheTextLimit()
    {
        auto text = chapter_text::longChapter (2400000, 1);
        auto saved = corvel::savedTextBytes (text);
        while (saved > corvel::maxChapterTextBytes)
        {
            const auto cut = text.rfind ("\n\n", text.size() - 3) + 2;
            saved -= corvel::savedTextBytes (text.substr (cut));
            text.resize (cut);
        }
        return text;
    }

    /** A generation's worth of notes and events in every part, distinct per generation. */
    void fillGeneration (PartNoteLists& parts, PartControllerLanes& lanes, int32_t generation, int64_t events)
    {
        const int64_t notesPerPart = maxGenerationNotes / numParts;
        const int64_t eventsPerPart = events / numParts;
        for (int32_t p = 0; p < numParts; ++p)
        {
            auto& notes = parts[static_cast<size_t> (p)];
            notes.clear();
            for (int64_t i = 0; i < notesPerPart; ++i)
            {
                ScoreNote n;
                n.pitch = static_cast<int32_t> (30 + (i + generation) % 70);
                n.velocity = 64;
                n.start = static_cast<int32_t> (i * 60);
                n.length = 50;
                n.part = p;
                notes.push_back (n);
            }
            auto& lane = lanes[static_cast<size_t> (p)];
            lane.clear();
            for (int64_t i = 0; i < eventsPerPart; ++i)
                lane.push_back ({ static_cast<int32_t> (i * 7 % 16000000), 1 + generation, static_cast<int32_t> (i % 128), p });
        }
    }

    int64_t notesIn (const PartNoteLists& parts)
    {
        int64_t count = 0;
        for (const auto& part : parts)
            count += static_cast<int64_t> (part.size());
        return count;
    }
}

TEST (SavedProjectLimits, AChapterAtTheTextLimitWithASceneAParagraphReadsBackWhole)
{
    const auto folder = testing_support::freshFolder ("capitulo en el limite");
    const generation_kit::DocumentsAt documentsAt (folder);
    const auto text = chapterAtTheTextLimit();

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    auto& session = *p.getBookSession();
    session.setChapter (text, "Largo");
    ASSERT_EQ (session.texto, text);
    session.setVia (5);
    session.analyseChapter (nullptr);
    ASSERT_TRUE (session.analisis.ok);
    const auto scenes = session.analisis.escenas.size();
    ASSERT_GT (scenes, 20000u) << "one scene a paragraph";

    const auto file = folder.getChildFile ("largo.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file)) << p.projectSaveFailure;
    juce::MemoryBlock state;
    p.getStateInformation (state);

    for (const bool byFile : { true, false })
    {
        SCOPED_TRACE (byFile ? "project file" : "host state");
        MelvaneProcessor reader (MultiSampler::StartupBank::none);
        if (byFile)
            ASSERT_TRUE (reader.loadProjectFile (file)) << reader.projectReadFailure;
        else
            reader.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_TRUE (reader.projectReadFailure.empty()) << reader.projectReadFailure;
        const auto& read = *reader.getBookSession();
        EXPECT_TRUE (read.texto == text) << read.texto.size() << " of " << text.size() << " bytes";
        EXPECT_TRUE (read.analisis.ok);
        EXPECT_EQ (read.analisis.escenas.size(), scenes);
    }
}

TEST (SavedProjectLimits, LongTextsOfEveryKindComeBackExactly)
{
    // Line breaks of every kind, quotes, markup characters, accents and
    // characters beyond the basic plane, long enough to leave the attribute.
    std::string text = "# Capítulo\r\n\r\n";
    while (text.size() < 200000)
        text += "«Él dijo: \"<b>&amp;</b>\"», ñandú 𝄞 'tab'\tfin.\r\n\n\rotra\n\n";

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.getBookSession()->setChapter (text, "Mezcla");
    const auto saved = p.getBookSession()->texto;
    ASSERT_FALSE (saved.empty());
    const auto file = testing_support::freshFolder ("textos").getChildFile ("mezcla.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    EXPECT_LT (file.loadFileAsString().indexOf ("&#10;"), 0) << "the text is not in an escaped attribute";

    juce::MemoryBlock state;
    p.getStateInformation (state);
    MelvaneProcessor byFile (MultiSampler::StartupBank::none), byHost (MultiSampler::StartupBank::none);
    ASSERT_TRUE (byFile.loadProjectFile (file));
    byHost.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (byFile.getBookSession()->texto == saved);
    EXPECT_TRUE (byHost.getBookSession()->texto == saved);
}

TEST (SavedProjectLimits, AProjectTooLargeToReadBackIsRefusedAtSaveAndTrimmedInTheHostState)
{
    // The longest piece with the smallest series of variations: the piece
    // at the most notes and controller events a generation may hold, two
    // variations with the most notes and half the events, together past
    // what the readers take.
    const auto folder = testing_support::freshFolder ("pieza larga");
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.getBookSession()->setChapter ("# Corto\n\nUn párrafo.\n", "Corto");
    {
        const StateLock lock (p.stateLock);
        p.baseMelody = generation_kit::baseMelody();
        fillGeneration (p.parts, p.controllerLanes, 0, maxGenerationControllerEvents);
        for (int32_t v = 1; v <= 2; ++v)
        {
            PartNoteLists parts;
            PartControllerLanes lanes;
            fillGeneration (parts, lanes, v, maxGenerationControllerEvents / 2);
            p.variationParts.push_back (std::move (parts));
            p.variationLanes.push_back (std::move (lanes));
            p.variationScores.push_back ({});
            p.variationReports.push_back ("variacion " + juce::String (v));
            p.variationPieces.push_back (p.takePiece());
        }
        p.activeVariation = 1;
    }
    const auto currentNotes = notesIn (p.parts);

    // A save keeps the file it would have replaced, byte for byte.
    const auto file = folder.getChildFile ("larga.melvaneproj");
    ASSERT_TRUE (file.replaceWithText ("<MelvaneProject tempo=\"99\"/>"));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    EXPECT_FALSE (p.saveProjectFile (file));
    EXPECT_EQ (p.projectSaveFailure,
               juce::String::fromUTF8 ("No se ha guardado: con sus variaciones el proyecto pasa de lo que el programa puede volver a abrir. "
                                       "Borra variaciones o acorta la pieza; el archivo anterior sigue como estaba."));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before);

    // The host state cannot refuse: it keeps the piece, the melody and the
    // chapter, and leaves out the oldest variation, which the window hears.
    int told = 0;
    p.contentChangedHook = [&told] (int changes) { told |= changes; };
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_LE (static_cast<int64_t> (state.getSize()), maxHostStateBytes);
    EXPECT_EQ (p.hostStateVariationsLeftOut, 1);
    EXPECT_NE (told & MelvaneProcessor::hostStateTrimmed, 0);

    MelvaneProcessor host (MultiSampler::StartupBank::none);
    host.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (host.projectReadFailure.empty()) << host.projectReadFailure;
    EXPECT_EQ (notesIn (host.parts), currentNotes);
    EXPECT_TRUE (host.parts == p.parts);
    EXPECT_EQ (host.baseMelody.notes.size(), p.baseMelody.notes.size());
    EXPECT_EQ (host.getBookSession()->texto, p.getBookSession()->texto);
    EXPECT_FALSE (host.getBookSession()->texto.empty());
    ASSERT_EQ (host.variationParts.size(), 1u);
    EXPECT_EQ (host.variationReports[0], "variacion 2") << "the newest variation is kept";
    EXPECT_TRUE (host.variationParts[0][3] == p.variationParts[1][3]);
    EXPECT_EQ (host.activeVariation, 0);
}

TEST (SavedProjectLimits, ADocumentOfTheOlderFormReadsBackAsItDid)
{
    // Written as the program wrote every document before: each text one
    // escaped attribute.
    std::string text = "# Capítulo viejo\n\n";
    for (int i = 0; text.size() < 300000; ++i)
        text += "La canción del árbol, «dijo», y el niño sonrió " + std::to_string (i) + ".\n\n";
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    auto& session = *p.getBookSession();
    session.setChapter (text, "Viejo");
    session.setVia (5);
    session.analyseChapter (nullptr);
    ASSERT_TRUE (session.analisis.ok);

    auto xml = p.createProjectXml().createXml();
    ASSERT_NE (xml, nullptr);
    makeXmlWritable (*xml);
    const auto file = testing_support::freshFolder ("forma antigua").getChildFile ("viejo.melvaneproj");
    ASSERT_TRUE (file.replaceWithText (xml->toString(), false, false, "\r\n"));
    ASSERT_GE (file.loadFileAsString().indexOf ("texto=\""), 0);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    MelvaneProcessor byFile (MultiSampler::StartupBank::none), byHost (MultiSampler::StartupBank::none);
    ASSERT_TRUE (byFile.loadProjectFile (file)) << byFile.projectReadFailure;
    byHost.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (auto* reader : { &byFile, &byHost })
    {
        const auto& read = *reader->getBookSession();
        EXPECT_TRUE (read.texto == session.texto);
        EXPECT_EQ (read.nombre, session.nombre);
        EXPECT_TRUE (read.analisis.ok);
        EXPECT_EQ (read.analisis.escenas.size(), session.analisis.escenas.size());
        EXPECT_EQ (reader->structure.sections.size(), p.structure.sections.size());
    }
}

TEST (SavedProjectLimits, TheLongestPastedAnalysisAnswersReadBackWhole)
{
    // A chapter of one-line paragraphs; an answer with a scene for each of
    // them, and an answer with one scene whose summary is megabytes of
    // prose full of what XML escapes.
    constexpr int paragraphs = 45000;
    std::string chapter = "# Cuarenta y cinco mil\n\n";
    for (int i = 1; i < paragraphs; ++i)
        chapter += "Línea " + std::to_string (i) + " con «eco».\n\n";

    std::string everyParagraph = "{\"escenas\":[";
    for (int i = 1; i <= paragraphs; ++i)
        everyParagraph += (i > 1 ? "," : "") + std::string ("{\"desde\":") + std::to_string (i) + ",\"hasta\":" + std::to_string (i)
                        + ",\"resumen\":\"ola " + std::to_string (i) + "\"}";
    everyParagraph += "]}";
    std::string summary;
    while (summary.size() < (size_t { 6 } << 20))
        summary += "El \\\"faro\\\" de Julián & María: <luz> en la noche, ¿quién sabe?\\n";
    const std::string oneLongSummary = "{\"escenas\":[{\"desde\":1,\"hasta\":" + std::to_string (paragraphs)
                                     + ",\"resumen\":\"" + summary + "\"}]}";

    const auto folder = testing_support::freshFolder ("respuestas largas");
    for (const std::string* answer : std::initializer_list<const std::string*> { &everyParagraph, &oneLongSummary })
    {
        SCOPED_TRACE (answer == &everyParagraph ? "a scene a paragraph" : "one long summary");
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        auto& session = *p.getBookSession();
        session.setChapter (chapter, "Larga");
        std::string error;
        ASSERT_TRUE (session.applyPastedReply (*answer, error)) << error;
        const auto written = corvel::writeAnalysisJson (session.analisis);

        const auto file = folder.getChildFile ("respuesta.melvaneproj");
        ASSERT_TRUE (p.saveProjectFile (file)) << p.projectSaveFailure;
        juce::MemoryBlock state;
        p.getStateInformation (state);
        MelvaneProcessor byFile (MultiSampler::StartupBank::none), byHost (MultiSampler::StartupBank::none);
        EXPECT_TRUE (byFile.loadProjectFile (file)) << byFile.projectReadFailure;
        byHost.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_TRUE (byHost.projectReadFailure.empty()) << byHost.projectReadFailure;
        for (auto* reader : { &byFile, &byHost })
        {
            EXPECT_TRUE (reader->getBookSession()->analisis.ok);
            EXPECT_TRUE (corvel::writeAnalysisJson (reader->getBookSession()->analisis) == written);
        }
    }
}

TEST (SavedProjectLimits, AnAnalysisNoProjectCanKeepIsLeftOutOfTheHostStateAndTold)
{
    // A one-paragraph chapter with the analysis an answer of one 100 MB
    // summary gives, as a paste took it before pasting had a limit: no
    // project file can keep it, and the host state leaves it out rather than
    // hand over a state that brings back nothing.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    auto& session = *p.getBookSession();
    session.setChapter ("# Faro\n\nJulia sube al faro con miedo en la noche oscura y fria.\n", "Faro");
    {
        std::string answer = "{\"escenas\":[{\"desde\":1,\"hasta\":1,\"resumen\":\"";
        while (answer.size() < (size_t { 100 } << 20))
            answer += "El faro brilla sobre el mar en la noche. ";
        answer += "\"}]}";
        auto analysis = corvel::parseAnalysisReply (answer, 1);
        ASSERT_TRUE (analysis.ok);
        const StateLock lock (p.stateLock);
        session.analisis = std::move (analysis);
        p.baseMelody = generation_kit::baseMelody();
    }

    int told = 0;
    p.contentChangedHook = [&told] (int changes) { told |= changes; };
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_LE (static_cast<int64_t> (state.getSize()), maxHostStateBytes);
    EXPECT_EQ (p.hostStateChapterLeftOut, MelvaneProcessor::HostStateChapter::analysisLeftOut);
    EXPECT_EQ (p.hostStateVariationsLeftOut, 0);
    EXPECT_NE (told & MelvaneProcessor::hostStateTrimmed, 0);

    MelvaneProcessor host (MultiSampler::StartupBank::none);
    host.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (host.projectReadFailure.empty()) << host.projectReadFailure;
    EXPECT_EQ (host.getBookSession()->texto, session.texto);
    EXPECT_FALSE (host.getBookSession()->analisis.ok);
    EXPECT_EQ (host.baseMelody.notes.size(), p.baseMelody.notes.size());
    // The instance that reads it back keeps what was left out for its window.
    const auto notice = host.takeLoadNotice();
    EXPECT_EQ (notice.chapterLeftOut, MelvaneProcessor::HostStateChapter::analysisLeftOut);
    EXPECT_EQ (notice.variationsLeftOut, 0);

    // Once the analysis is gone the state holds everything again, and says so.
    {
        const StateLock lock (p.stateLock);
        session.analisis = {};
    }
    told = 0;
    p.getStateInformation (state);
    EXPECT_EQ (p.hostStateChapterLeftOut, MelvaneProcessor::HostStateChapter::kept);
    EXPECT_NE (told & MelvaneProcessor::hostStateTrimmed, 0);
}
