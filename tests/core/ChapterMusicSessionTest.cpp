/*
 * Checks how the book session's chapter music reaches the processor. SetUp analyses the two-scene
 * chapter, and generateChapterMusic then installs the session's plan as the processor's melody,
 * form, tempo, scales, report and parts. The tests also check that a refused generation leaves
 * project, history and comparison untouched. The processor's generationHook recomposes the chapter
 * only while the analysis is ok, has scenes and hayPlan is set. Variations keep the chapter's
 * report, and a reading-speed change drops the plan so the same melody is orchestrated the
 * ordinary way.
 */
#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "tests/book/SessionTestHost.h"
#include "tests/core/GenerationTestKit.h"

#include <gtest/gtest.h>

using generation_kit::ClockAt;
using generation_kit::DocumentsAt;

namespace
{
    /** A processor whose book session holds the two-scene chapter analysed without AI. */
    struct ChapterMusic : ::testing::Test
    {
        // The fixture members are built in declaration order, so the documents folder and the
        // clock are set before the processor, and session refers into p.
        juce::File documents = testing_support::freshFolder ("documents");
        DocumentsAt documentsAt { documents };
        ClockAt clock { 1700000000000 };
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        corvel::SesionLibro& session = *p.getBookSession();

        // Each test starts from an analysed chapter; a failed ASSERT in SetUp stops the test
        // before its body.
        void SetUp() override
        {
            session.setChapter (testing_support::twoSceneChapter(), "Capitulo");
            session.analyseChapter ({});
            ASSERT_TRUE (session.analisis.ok);
        }

        // Sums the notes of every part, reading them under the state lock.
        size_t noteCount()
        {
            const StateLock lock (p.stateLock);
            size_t n = 0;
            for (const auto& part : p.parts)
                n += part.size();
            return n;
        }
    };
}

TEST_F (ChapterMusic, GeneratingInstallsTheChapterWithTheChosenTonic)
{
    // Tonic 5 is chosen explicitly and must appear as both the melody's root and keyUsed.
    session.setTonica (5);
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;

    EXPECT_TRUE (session.hayPlan);
    EXPECT_EQ (p.baseMelody.root, 5);
    EXPECT_EQ (p.keyUsed, 5);
    EXPECT_FALSE (p.baseMelody.notes.empty());
    EXPECT_EQ (p.baseMelody.ppq, 480);
    EXPECT_TRUE (p.structureApplied);
    EXPECT_EQ (p.structure, session.plan.form);
    EXPECT_EQ (p.currentForm, session.plan.form);
    EXPECT_EQ (p.tempo, session.plan.form.sections.front().tempo);
    EXPECT_EQ (p.pieceScales, session.plan.sceneScales);
    // The report is the session's chapter description, and its first line "La tormenta" is what
    // later tests use to tell chapter music from an ordinary orchestration.
    EXPECT_EQ (p.report, corvel::describeChapterMusic (session));
    EXPECT_TRUE (p.report.startsWith ("La tormenta\n"));
    EXPECT_GT (noteCount(), 0u);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("música del capítulo"));

    // With no tonic chosen the plan's own is used.
    session.setTonica (-1);
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;
    EXPECT_EQ (p.keyUsed, session.plan.tonic);
    EXPECT_EQ (p.baseMelody.root, session.plan.tonic);
    EXPECT_TRUE (p.hasPrevious);                          // the first chapter music is the A/B's other side
    // The first generation, at tonic 5, is now the previous side of the comparison.
    EXPECT_EQ (p.previousGeneration.piece.keyUsed, 5);
}

TEST_F (ChapterMusic, AFailedGenerationLeavesProjectHistoryAndComparisonAlone)
{
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;
    // Snapshots of report, notes, undo steps and comparison, compared after the refused call.
    const auto reportBefore = p.report;
    const auto notesBefore = noteCount();
    const auto stepsBefore = p.undoHistory.size();
    const bool previousBefore = p.hasPrevious;

    // No analysis to compose from: refused before anything is recorded.
    session.analisis.ok = false;
    EXPECT_FALSE (session.generateChapterMusic (error));
    EXPECT_EQ (error, "Primero analiza el capítulo.");
    EXPECT_EQ (p.report, reportBefore);
    EXPECT_EQ (noteCount(), notesBefore);
    EXPECT_EQ (p.undoHistory.size(), stepsBefore);
    EXPECT_EQ (p.hasPrevious, previousBefore);
    EXPECT_TRUE (session.hayPlan);
}

TEST_F (ChapterMusic, TheHookRecomposesOnlyWhileChapterMusicIsValid)
{
    EXPECT_EQ (p.generationHook (7), -1);      // nothing composed yet
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;

    // Each case breaks one condition of valid chapter music; the hook must answer 1 only when none
    // is broken and -1 otherwise.
    struct Case { const char* what; std::function<void()> change; int32_t result; };
    const Case cases[] = {
        { "valid chapter music", [] {}, 1 },
        { "analysis not ok", [this] { session.analisis.ok = false; }, -1 },
        { "no scenes", [this] { session.analisis.escenas.clear(); }, -1 },
        { "plan stale", [this] { session.hayPlan = false; }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto savedAnalysis = session.analisis;
        c.change();
        EXPECT_EQ (p.generationHook (1234), c.result);
        // Analysis and plan flag are both restored, so each case starts from valid chapter music.
        session.analisis = savedAnalysis;
        session.hayPlan = true;
    }

    // The processor's own generation takes the hook's answer: the chapter
    // again, with that generation's seed.
    const auto melody = p.baseMelody.notes;
    // orchestrate with seed 99 goes through the hook, so the chapter is composed again and its
    // report returns.
    ASSERT_TRUE (p.orchestrate (99));
    EXPECT_TRUE (p.report.startsWith ("La tormenta\n"));
    ASSERT_TRUE (p.orchestrate (98));
    EXPECT_NE (p.baseMelody.notes, melody);   // a new seed composes a new chapter melody
}

TEST_F (ChapterMusic, VariationsOfTheChapterKeepEverySlot)
{
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;
    // Three variation slots are generated from the chapter music, and each must keep the chapter
    // report and hold notes.
    ASSERT_TRUE (p.generateVariations (3));
    EXPECT_EQ (p.getNumVariations(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        const auto variation = p.getVariation (i);
        EXPECT_TRUE (variation.report.startsWith ("La tormenta\n")) << i;
        size_t notes = 0;
        for (const auto& part : variation.parts)
            notes += part.size();
        EXPECT_GT (notes, 0u) << i;
    }
}

TEST_F (ChapterMusic, AfterAReadingSpeedChangeTheBaseMelodyIsOrchestratedAgain)
{
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;
    const auto chapterMelody = p.baseMelody.notes;

    // Changing the reading speed clears hayPlan, so the hook declines and generate falls back to
    // ordinary orchestration.
    session.setWordsPerMinute (320.0);
    EXPECT_FALSE (session.hayPlan);
    EXPECT_EQ (p.generationHook (5), -1);
    ASSERT_TRUE (p.generate()) << p.generationFailure;
    EXPECT_FALSE (p.report.startsWith ("La tormenta\n"));   // an ordinary orchestration's report
    EXPECT_EQ (p.baseMelody.notes, chapterMelody);          // of the chapter's melody, left in place
    EXPECT_GT (noteCount(), 0u);
}
