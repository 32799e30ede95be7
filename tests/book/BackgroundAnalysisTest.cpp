/*
 * Tests how a chapter is cut into segments and analysed through a local loopback server that
 * replays scripted replies shaped like Anthropic answers. chapterOf builds synthetic chapters with
 * optional scene breaks. splitIntoSegments and mergeSegmentAnalyses are checked directly.
 * analyseChapterText is then run against the server, sending one request per segment. Finally,
 * AnalisisEnSegundoPlano runs the analysis on a thread and posts the result. The server records
 * every request, so tests can check which earlier summaries were sent and how many paid requests a
 * failure allowed.
 */
#include "book/BackgroundAnalysis.h"
#include "tests/TestEnvironment.h"
#include "tests/net/LoopbackServer.h"

#include <gtest/gtest.h>

using testing_support::LoopbackServer;

namespace
{
    // Each paragraph gets the given byte length of 'a', one word, and two seconds of reading time
    // starting where the previous one ended. A paragraph whose index is listed in breaksAt gets
    // separador 1.
    corvel::TextoCapitulo chapterOf (const std::vector<int>& sizes, const std::vector<int>& breaksAt = {})
    {
        corvel::TextoCapitulo c;
        double t = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            corvel::ParrafoCapitulo p;
            p.texto = std::string ((size_t) sizes[i], 'a');
            p.palabras = 1;
            p.separador = std::find (breaksAt.begin(), breaksAt.end(), (int) i) != breaksAt.end() ? 1 : 0;
            p.inicio_lectura = t;
            p.duracion_lectura = 2;
            t += 2;
            c.parrafos.push_back (p);
        }
        return c;
    }

    // Reduces segments to (first, last) paragraph index pairs so they can be compared.
    std::vector<std::pair<int, int>> ranges (const std::vector<corvel::Tramo>& t)
    {
        std::vector<std::pair<int, int>> r;
        for (const auto& s : t)
            r.emplace_back (s.primero, s.ultimo);
        return r;
    }

    /** An Anthropic reply whose answer is one scene covering the segment. */
    juce::String sceneReply (const char* summary, double tension = 0.5)
    {
        // The scene claims paragraphs 1 to 100000, more than any segment here holds. The tension
        // value is inserted as text, so tests can tell replies apart.
        const auto answer = juce::String ("{\"tono_general\":\"sombrio\",\"escenas\":[{\"desde\":1,\"hasta\":100000,\"resumen\":\"")
                            + summary + "\",\"ambiente\":\"calle\",\"tension\":" + juce::String (tension) + ",\"receta\":\"suspense\",\"modo\":\"menor\"}]}";
        // The answer text becomes the text item of the content array, next to stop_reason
        // end_turn.
        auto* content = new juce::DynamicObject();
        content->setProperty ("type", "text");
        content->setProperty ("text", answer);
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("content", juce::Array<juce::var> { juce::var (content) });
        reply->setProperty ("stop_reason", "end_turn");
        return juce::JSON::toString (juce::var (reply), true);
    }

    juce::String answer (int status, const juce::String& body)
    {
        // Builds one scripted server answer. The body is encoded as a JSON string, so the quotes
        // inside it survive.
        return "{\"status\": " + juce::String (status) + ", \"body\": " + juce::JSON::toString (body) + "}";
    }

    ia::ServiceSettings anthropicAt (const LoopbackServer& server)
    {
        ia::ServiceSettings s;
        s.via = 0;
        s.apiKey = "k";
        // Requests go to /v1/messages under this base URL, the path the server scripts below
        // answer.
        s.baseUrl = server.address ("/v1");
        s.timeoutSeconds = 10;
        return s;
    }

    /** A chapter of about 250,000 bytes in many short paragraphs. */
    corvel::TextoCapitulo longChapter() { return chapterOf (std::vector<int> (2500, 92)); }
}

TEST (ChapterSegments, CutsWithinTheBudgetAndPrefersALateSceneBreak)
{
    // An empty chapter gives no segments at all.
    EXPECT_TRUE (corvel::splitIntoSegments (chapterOf ({}), 100).empty());
    // A budget of 0 keeps the whole chapter in one segment. At 54, three paragraphs counted at 18
    // bytes each fit exactly.
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf ({ 10, 10, 10 }), 0)), (std::vector<std::pair<int, int>> { { 0, 2 } }));
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf ({ 10, 10, 10 }), 54)), (std::vector<std::pair<int, int>> { { 0, 2 } }));
    // A paragraph larger than the budget goes alone.
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf ({ 10, 500, 10 }), 100)),
               (std::vector<std::pair<int, int>> { { 0, 0 }, { 1, 1 }, { 2, 2 } }));
    // 10 paragraphs of 18 bytes fit in 180: the first cut takes 0..9 of 20.
    const std::vector<int> twenty (20, 10);
    // Ten paragraphs at 18 bytes fill the budget of 180 exactly, giving two halves of ten.
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf (twenty), 180)), (std::vector<std::pair<int, int>> { { 0, 9 }, { 10, 19 } }));
    // A break at 8 (last third of 0..9) starts the next segment; one at 4 does not move the cut.
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf (twenty, { 8 }), 180)), (std::vector<std::pair<int, int>> { { 0, 7 }, { 8, 17 }, { 18, 19 } }));
    EXPECT_EQ (ranges (corvel::splitIntoSegments (chapterOf (twenty, { 4 }), 180)), (std::vector<std::pair<int, int>> { { 0, 9 }, { 10, 19 } }));
    // The local server's 12,000-byte budget.
    EXPECT_EQ (corvel::splitIntoSegments (chapterOf (std::vector<int> (300, 92)), ia::segmentCharLimit (3)).size(), 3u);
}

TEST (ChapterSegments, MergeJoinsCloseScenesAcrossACutAndKnownNamesKeepTheirForm)
{
    // Every scene gets the same recipe and mode, so only the difference in tension decides whether
    // two scenes join.
    const auto scene = [] (int d, int h, double tension, double valencia, const char* summary)
    {
        corvel::Escena s;
        s.desde = d; s.hasta = h; s.tension = tension; s.valencia = valencia;
        s.receta = "suspense"; s.modo = "menor"; s.resumen = summary;
        return s;
    };
    // A second tension of 0.60, which is 0.10 from 0.50, joins the scenes. A second tension of
    // 0.70, which is 0.20 away, keeps them apart.
    for (const auto& [second, joined] : { std::pair { 0.60, true }, std::pair { 0.70, false } })
    {
        corvel::Analisis a, b;
        a.ok = b.ok = true;
        a.escenas = { scene (0, 2, 0.50, -0.5, "uno") };   // paragraphs 0..2
        b.escenas = { scene (0, 0, second, 0.5, "dos") };  // paragraph 3
        // The second segment's scene is local to it (0..0) and is shifted by the segment start to
        // paragraph 3. The last argument is the chapter's paragraph count.
        const auto merged = corvel::mergeSegmentAnalyses ({ { 0, 2 }, { 3, 3 } }, { a, b }, 4);
        ASSERT_TRUE (merged.ok) << merged.error;
        ASSERT_EQ (merged.escenas.size(), joined ? 1u : 2u);
        if (joined)
        {
            EXPECT_EQ (merged.escenas[0].hasta, 3);
            // Values are averaged by paragraph count. Three paragraphs at 0.5 and one at 0.6 give
            // 2.1 / 4 = 0.525.
            EXPECT_NEAR (merged.escenas[0].tension, (3 * 0.5 + 1 * 0.6) / 4, 1e-12);
            EXPECT_NEAR (merged.escenas[0].valencia, (3 * -0.5 + 1 * 0.5) / 4, 1e-12);
            EXPECT_EQ (merged.escenas[0].resumen, "uno; dos");
        }
    }

    // Known names keep their spelling, and "ana" is dropped as a case-insensitive match for "Ana".
    // The one new name is appended after the known ones.
    EXPECT_EQ (corvel::mergeKnownNames ({ "Ana", "Luis" }, { "ana", "\xc3\x81lvaro", "Luis" }),
               (std::vector<std::string> { "Ana", "Luis", "\xc3\x81lvaro" }));
}

TEST (BackgroundAnalysis, ALongChapterGoesOutInSegmentsWithTheSummarySoFar)
{
    // The three scripted replies carry tensions of 0.5, 0.9 and 0.1, far enough apart that the
    // three scenes stay separate after merging.
    LoopbackServer server (juce::JSON::parse ("{\"/v1/messages\": {\"sequence\": [" + answer (200, sceneReply ("primera parte")) + ", "
                                              + answer (200, sceneReply ("segunda parte", 0.9)) + ", " + answer (200, sceneReply ("tercera parte", 0.1)) + "]}}"));
    std::vector<std::pair<int, int>> progress;
    std::string error;
    const auto chapter = longChapter();
    // The callback receives (done, total) after each segment.
    const auto result = ia::analyseChapterText (anthropicAt (server), chapter, {}, error, nullptr, nullptr,
                                                [&] (int32_t d, int32_t t) { progress.emplace_back (d, t); });
    EXPECT_TRUE (error.empty()) << error;
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (progress, (std::vector<std::pair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
    EXPECT_EQ (result.escenas.size(), 3u);
    EXPECT_EQ (result.escenas.front().desde, 0);
    // The merged scenes cover the chapter from paragraph 0 to its last paragraph, although every
    // reply claimed 1 to 100000.
    EXPECT_EQ (result.escenas.back().hasta, (int) chapter.parrafos.size() - 1);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 3);
    // The first request carries no earlier summary. Each later request includes the previous
    // segment's summary, followed by its ambiente in parentheses.
    EXPECT_FALSE (requests[0]["body"].toString().contains ("primera parte"));
    EXPECT_TRUE (requests[1]["body"].toString().contains ("- primera parte (calle)"));
    EXPECT_TRUE (requests[2]["body"].toString().contains ("- segunda parte (calle)"));
}

TEST (BackgroundAnalysis, AFailedOrUnreadableSegmentStopsTheRun)
{
    struct Case { juce::String second; std::string error; };
    const Case cases[] = {
        { answer (500, "{}"), "Tramo 2 de 3: El servicio ha fallado (error 500). Vuelve a intentarlo." },
        { answer (200, "{\"content\":[{\"type\":\"text\",\"text\":\"sin objeto\"}],\"stop_reason\":\"end_turn\"}"),
          "Tramo 2: La respuesta no contiene un objeto JSON con \"escenas\". Comprueba que se ha copiado entera." },
    };
    for (const auto& c : cases)
    {
        LoopbackServer server (juce::JSON::parse ("{\"/v1/messages\": {\"sequence\": [" + answer (200, sceneReply ("uno")) + ", " + c.second + ", "
                                                  + answer (200, sceneReply ("tres")) + "]}}"));
        std::string error;
        const auto result = ia::analyseChapterText (anthropicAt (server), longChapter(), {}, error, nullptr, nullptr, nullptr);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (error, c.error);
        // The run stops at the first failure, so the third scripted answer is never requested.
        EXPECT_EQ (server.requests().size(), 2); // no third paid request
    }
}

TEST (BackgroundAnalysis, ThreadPostsItsResultAndAStopPostsNothing)
{
    // /slow/messages sends 300 bytes in 10-byte chunks with half a second between them, about 15 s
    // in all, so only a stop can end that run quickly.
    LoopbackServer server (juce::JSON::parse ("{\"/v1/messages\": " + answer (200, sceneReply ("uno")) + ", \"/slow/messages\": "
                                              "{\"status\": 200, \"body_bytes\": 300, \"chunk\": 10, \"chunk_delay\": 0.5}}"));
    ia::AnalisisEnSegundoPlano thread;
    int delivered = 0;
    corvel::Analisis got;
    bool runningWhenDelivered = true;
    thread.start (anthropicAt (server), chapterOf ({ 40, 40 }), {}, [&] (const corvel::Analisis& a, const std::string&)
    {
        ++delivered;
        got = a;
        runningWhenDelivered = thread.isRunning(); // what a view refreshed by the result sees
    });
    // The result is posted to the message thread, so messages must be pumped for the callback to
    // run.
    for (int i = 0; i < 400 && delivered == 0; ++i) // 20 s only catches a result never posted
        testing_support::pumpMessagesFor (50);
    ASSERT_EQ (delivered, 1);
    EXPECT_TRUE (got.ok);
    EXPECT_FALSE (runningWhenDelivered) << "the result came while the analysis still said it was running";
    // After delivery progressDone reads 0 again.
    EXPECT_EQ (thread.progressDone.load(), 0);

    auto slow = anthropicAt (server);
    slow.baseUrl = server.address ("/slow");
    // The same thread object is reused. Its new callback would raise delivered to 2 if a result
    // were posted.
    thread.start (slow, chapterOf ({ 40, 40 }), {}, [&] (const corvel::Analisis&, const std::string&) { ++delivered; });
    // The wait ends once progressDone turns nonzero, showing the run has begun before stop is
    // called.
    for (int i = 0; i < 1000 && thread.progressDone.load() == 0; ++i) // 10 s only catches a run that never starts
        juce::Thread::sleep (10);
    EXPECT_EQ (thread.progressDone.load(), 1);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    thread.stop();
    // stop must return within 1.5 s, even though the slow reply needs about 15 s.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
    // Pumping afterwards gives any posted result its chance to arrive, and delivered staying at 1
    // shows a stopped run posts nothing.
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (delivered, 1);
}
