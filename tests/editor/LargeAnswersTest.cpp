// Answers far larger than a chapter can use, pasted, served and saved: the
// chapter tab reads them without freezing, keeps at most one scene per
// paragraph and tells how many were dropped in one line. (The bounds here
// only tell "finishes" from "hangs"; reply_bench measures the speed.)

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/net/LoopbackServer.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;
using editor_kit::pumpUntil;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** 128,000 small scenes, 1.5 MB, all on the first paragraph. */
    std::string manyScenes()
    {
        std::string s = "{\"escenas\":[";
        for (int i = 0; i < 128000; ++i)
            s += R"({"desde":1},)";
        return s + "{\"desde\":2}]}";
    }

    /** An analisis.json with an array of small objects up to 8 MB before its members. */
    std::string paddedAnswer (const std::string& answer)
    {
        std::string s = "{\"relleno\":[";
        while (s.size() < 8000000)
            s += R"({"n":1},)";
        return s + "0]," + answer.substr (answer.find ('{') + 1);
    }

    double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

    /** A bound that only a hang passes: ten times what a busy machine needs. */
    constexpr double hangMilliseconds = 10000.0;
}

struct LargeAnswers : ChapterTab
{
    /** Three paragraphs; the analysis label's lines and the table's rows after a reading. */
    void useThreeParagraphs()
    {
        useChapter ("Faro", juce::StringArray { "Julia sube al faro con miedo en la noche oscura y fria.",
                                                 "El viento grita y la tormenta golpea los cristales.",
                                                 "Al amanecer el mar esta en calma y Julia sonrie." });
    }

    void expectThreeScenesAtMostAndOneCount (int64_t dropped)
    {
        const StateLock lock (p.stateLock);
        ASSERT_TRUE (session->analisis.ok);
        EXPECT_LE (session->analisis.escenas.size(), 3u);
        EXPECT_LE (view->getNumRows(), 3);
        juce::StringArray lines;
        lines.addLines (view->analysisLabel.getText());
        EXPECT_LE (lines.size(), 3 + 16 + 3);
        EXPECT_EQ (lines[lines.size() - 1], u8 ("Se descartan ") + juce::String (dropped)
                                                 + u8 (" escenas de más: el capítulo tiene 3 párrafos y cada escena necesita al menos uno."));
    }
};

TEST_F (LargeAnswers, ManyScenesPastedAreCutToTheChapterWithOneWarning)
{
    useThreeParagraphs();
    choose (view->viaBox, 5);
    juce::SystemClipboard::copyTextToClipboard (juce::String (manyScenes()));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    click (view->pasteReplyButton);
    EXPECT_LT (millisecondsSince (started), hangMilliseconds);
    EXPECT_TRUE (status().endsWith (u8 (" escenas leídas de la respuesta. Pulsa «Generar la música»."))) << status();
    // Three scenes kept of the 128,001, then merged: they overlap on paragraph 1.
    expectThreeScenesAtMostAndOneCount (128001 - 3);
}

TEST_F (LargeAnswers, ManyScenesServedAreCutToTheChapterWithOneWarning)
{
    const auto answer = manyScenes();
    juce::DynamicObject::Ptr reply = new juce::DynamicObject();
    reply->setProperty ("status", 200);
    reply->setProperty ("body", "{\"choices\":[{\"message\":{\"content\":" + juce::JSON::toString (juce::String (answer)) + "}}]}");
    juce::DynamicObject::Ptr scenario = new juce::DynamicObject();
    scenario->setProperty ("/v1/chat/completions", reply.get());
    juce::DynamicObject::Ptr models = new juce::DynamicObject();
    models->setProperty ("status", 200);
    models->setProperty ("body", R"({"data":[{"id":"modelo-local"}]})");
    scenario->setProperty ("/v1/models", models.get());
    testing_support::LoopbackServer server { juce::var (scenario.get()) };

    useThreeParagraphs();
    choose (view->viaBox, 4);
    session->setModelo ("modelo-local");
    view->serverEditor.setText (server.address ("/v1"), juce::dontSendNotification);
    session->setUrl (server.address ("/v1").toStdString());
    ASSERT_TRUE (pumpUntil ([&] { return view->analyseButton.isEnabled(); }, 20000));
    click (view->analyseButton);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&] { return ! session->hiloAnalisis.isRunning() && session->analisis.ok; }, 60000))
        << status();
    EXPECT_LT (millisecondsSince (started), hangMilliseconds);
    expectThreeScenesAtMostAndOneCount (128001 - 3);
}

TEST_F (LargeAnswers, APaddedSavedAnalysisOpensWithTheBook)
{
    useBook (2, "relleno.epub");
    choose (view->viaBox, 6);
    click (view->analyseButton);
    click (view->generateButton);
    click (view->exportButton);
    const auto file = session->chapterFolder().getChildFile ("analisis.json");
    ASSERT_TRUE (file.existsAsFile());
    std::string exact;
    {
        const StateLock lock (p.stateLock);
        exact = corvel::writeAnalysisJson (session->analisis);
    }
    const auto padded = paddedAnswer (exact);
    ASSERT_TRUE (file.replaceWithData (padded.data(), padded.size()));

    // Another chapter, then back to this one: its padded file is read as the chapter opens.
    choose (view->bookChapterBox, 2);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    choose (view->bookChapterBox, 1);
    EXPECT_LT (millisecondsSince (started), hangMilliseconds);
    const StateLock lock (p.stateLock);
    ASSERT_TRUE (session->analisis.ok) << "the padding around an exact answer is passed over";
    EXPECT_EQ (corvel::writeAnalysisJson (session->analisis), exact);
    EXPECT_EQ (view->getNumRows(), (int) session->analisis.escenas.size());
}

TEST_F (LargeAnswers, AnAnswerLargerThanTheServicesGiveIsRefusedWhenPastedAndTheHostStateReadsBack)
{
    // A one-paragraph chapter and an answer of one scene whose summary is
    // 100 MB: no route would take it from a service, and no project could
    // keep it.
    useChapter ("Faro", juce::StringArray { "Julia sube al faro con miedo en la noche oscura y fria." });
    choose (view->viaBox, 5);
    std::string answer = "{\"escenas\":[{\"desde\":1,\"hasta\":1,\"resumen\":\"";
    const std::string sentence = "El faro brilla sobre el mar en la noche. ";
    while (answer.size() < (size_t { 100 } << 20))
        answer += sentence;
    answer += "\"}]}";
    juce::SystemClipboard::copyTextToClipboard (juce::String (answer));
    answer = {};

    const auto started = juce::Time::getMillisecondCounterHiRes();
    click (view->pasteReplyButton);
    EXPECT_LT (millisecondsSince (started), hangMilliseconds);
    EXPECT_EQ (status(), u8 ("La respuesta pegada es demasiado grande: el programa lee respuestas de hasta 8 MB, como las de los "
                             "servicios. Copia solo la respuesta del chat."));
    EXPECT_TRUE (isRed (view->statusLabel));
    std::string chapter;
    {
        const StateLock lock (p.stateLock);
        EXPECT_FALSE (session->analisis.ok);
        chapter = session->texto;
    }
    juce::SystemClipboard::copyTextToClipboard ({});

    // What the host is handed comes back whole in a new instance.
    const auto host = generation_kit::readBackByHost (p);
    EXPECT_EQ (host->getBookSession()->texto, chapter);
    EXPECT_EQ (host->getBookSession()->nombre, "Faro");
}
