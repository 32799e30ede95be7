// The longest structure the editor accepts, in the style that writes the
// most controller events: it composes, and the project holding it reads
// back whole, through the host's state and through a project file.

#include "core/ProjectFile.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "tests/core/GenerationTestKit.h"

#include <gtest/gtest.h>

namespace
{
    struct Counts
    {
        int64_t notes = 0, events = 0;
        bool operator== (const Counts& other) const { return notes == other.notes && events == other.events; }
    };

    Counts countsOf (const MelvaneProcessor& p)
    {
        Counts c;
        for (const auto& part : p.parts)
            c.notes += static_cast<int64_t> (part.size());
        for (const auto& lane : p.controllerLanes)
            c.events += static_cast<int64_t> (lane.size());
        return c;
    }

    /** The largest structure: every section the document allows, their bars adding up to the most it allows. */
    Form longestStructure()
    {
        Form form;
        form.name = "larga";
        for (int32_t i = 0; i < maxProjectSections; ++i)
        {
            Section s;
            s.name = i % 2 == 0 ? "A" : "B";
            s.bars = maxProjectBars / maxProjectSections;
            s.dynamicLevel = i % 3;
            form.sections.push_back (s);
        }
        return form;
    }
}

TEST (LongestPiece, TheLongestStructureOfTheDensestStyleComposesAndReadsBack)
{
    // "1 Coral Bach" writes the most controller events per bar of every
    // style (bench/bars_bench --all-styles): about 6.8 million at 6,144 bars,
    // past the 3,000,000 a generation was once allowed.
    const auto documents = testing_support::freshFolder ("longest documents");
    const generation_kit::DocumentsAt documentsAt (documents);
    const generation_kit::ClockAt clock (1234);

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.generationHook = nullptr;
    p.baseMelody = generation_kit::baseMelody();
    p.style = 0;
    p.structure = longestStructure();
    p.structureApplied = true;
    ASSERT_TRUE (p.generate()) << p.generationFailure;
    EXPECT_EQ (p.timeline.totalBars, maxProjectBars);
    const auto composed = countsOf (p);
    EXPECT_GT (composed.events, 3000000);
    EXPECT_LE (composed.events, maxGenerationControllerEvents);
    EXPECT_LE (composed.notes, maxGenerationNotes);

    {
        const auto host = generation_kit::readBackByHost (p);
        EXPECT_EQ (countsOf (*host), composed);
        EXPECT_EQ (host->timeline.totalBars, maxProjectBars);
    }

    const auto file = documents.getChildFile ("larga.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    MelvaneProcessor opened (MultiSampler::StartupBank::none);
    ASSERT_TRUE (opened.loadProjectFile (file)) << opened.projectReadFailure;
    EXPECT_EQ (countsOf (opened), composed);
}
