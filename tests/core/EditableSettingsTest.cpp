// The processor operations behind the base-melody and structure views: each
// change is one undo step that puts exactly the old value back.

#include "tests/core/GenerationTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    struct EditableSettings : generation_kit::GeneratingProcessor {};
    using Setting = MelvaneProcessor::GeneratorSetting;
}

TEST_F (EditableSettings, GeneratorSettingsAreBroughtIntoRangeAndUndone)
{
    const std::tuple<Setting, double, double> cases[] = {
        { Setting::tonic, 11.0, 11.0 },      { Setting::tonic, 12.0, 11.0 },     { Setting::tonic, -3.0, 0.0 },
        { Setting::scale, 12.0, 12.0 },      { Setting::scale, 40.0, 12.0 },
        { Setting::phraseBars, 8.0, 8.0 },   { Setting::phraseBars, 3.0, 4.0 },  { Setting::phraseBars, 2.0, 2.0 },
        { Setting::density, 0.0, 1.0 },      { Setting::density, 3.0, 3.0 },
        { Setting::randomness, 1.5, 1.0 },   { Setting::randomness, std::numeric_limits<double>::quiet_NaN(), 0.5 },
        { Setting::stepsToLeaps, 0.25, 0.25 },
    };
    auto value = [this] (Setting which)
    {
        switch (which)
        {
            case Setting::tonic: return (double) p.genTonic;
            case Setting::scale: return (double) p.genScale;
            case Setting::phraseBars: return (double) p.genPhraseBars;
            case Setting::density: return (double) p.genDensity;
            case Setting::randomness: return p.genRandomness;
            case Setting::stepsToLeaps: return p.genStepsToLeaps;
        }
        return -1.0;
    };
    for (const auto& [which, given, stored] : cases)
    {
        const double before = value (which);
        p.setGeneratorSetting (which, given);
        EXPECT_DOUBLE_EQ (value (which), stored) << given;
        EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("ajustes de la melodía base"));
        ASSERT_TRUE (p.undo());
        EXPECT_DOUBLE_EQ (value (which), before) << given;
    }
}

TEST_F (EditableSettings, AMetreChangeSetsBeatsAndBarsAndTheSameMetreRecordsNothing)
{
    // The clock stands still, so the two changes are one run however long each takes.
    const testing_support::StandingClock standingClock;
    p.setBaseMelodyMetre (4, 4);
    EXPECT_TRUE (p.undoHistory.empty());

    p.setBaseMelodyMetre (3, 4);
    EXPECT_EQ (p.baseMelody.beats, 3);
    EXPECT_EQ (p.baseMelody.bars, 6) << "sixteen quarters are five and a third bars of 3/4";
    p.setBaseMelodyMetre (12, 16);
    EXPECT_EQ (p.baseMelody.timeDenominator, 4) << "the generator writes halves, quarters or eighths";
    EXPECT_EQ (p.baseMelody.beats, 12);
    EXPECT_EQ (p.undoHistory.size(), 1u) << "one run of changes, one step";

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.baseMelody.timeNumerator, 4);
    EXPECT_EQ (p.baseMelody.beats, 4);
    EXPECT_EQ (p.baseMelody.bars, 4);
}

TEST_F (EditableSettings, StructureEditsStartFromThePredefinedFormAndARefusalRecordsNothing)
{
    ASSERT_TRUE (p.structure.sections.empty());
    EXPECT_EQ (p.getEditableStructure(), predefinedForm (p.formIndex));
    EXPECT_FALSE (p.editStructure ("x", [] (Form&) { return false; }));
    EXPECT_TRUE (p.undoHistory.empty());
    EXPECT_TRUE (p.structure.sections.empty());

    ASSERT_TRUE (p.editStructure ("nombre", [] (Form& f) { f.sections[0].name = "A|B;C"; return true; }));
    EXPECT_EQ (p.structure.sections.size(), predefinedForm (p.formIndex).sections.size());
    EXPECT_EQ (p.structure.sections[0].name, "ABC") << "names are cleaned of the structure text's separators";
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (p.structure.sections.empty());
}
