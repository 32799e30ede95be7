// How every style's piece ends, read back from its exported file: the
// closing chord is the tonic triad of the key that sounds at the end and
// stands on its root until its last note ends; no pitched part plays on the
// drum channel.

#include "bench/BenchSupport.h"
#include "engine/Styles.h"
#include "platform/MillisecondClock.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/engine/PythonReference.h"

using namespace generation_kit;

namespace
{
    int32_t pitchClassOfKey (juce::String key)
    {
        key = key.trimCharactersAtEnd ("m");
        const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
        const char* const other[] = { "B#", "Db", "D", "D#", "Fb", "E#", "Gb", "G", "G#", "A", "A#", "Cb" };
        for (int32_t pc = 0; pc < 12; ++pc)
            if (key == names[pc] || key == other[pc])
                return pc;
        return -1;
    }
}

TEST_F (GeneratingProcessor, EveryStyleAndTextureEndsOnItsTonicInTheBass)
{
    // As the generation bench runs them, in one processor each: the seed
    // 222 that once left the soloist's third under the guide's tonic, then
    // the bench's default seeds.
    const auto copies = testing_support::freshFolder ("endings");
    for (const bool benchSeeds : { false, true })
    {
        MelvaneProcessor processor { MultiSampler::StartupBank::none };
        processor.generationHook = nullptr;
        processor.baseMelody = bench::fixedMelody();
        for (int32_t style = 1; style <= numStyles; ++style)
            for (int32_t texture = 0; texture < 4; ++texture)
            {
                processor.style = style - 1;
                processor.textureTarget = texture - 1;
                const int64_t seed = benchSeeds ? 1000 + 10 * style + texture : 222;
                const ClockAt clock (seed);
                ASSERT_TRUE (processor.generate()) << style << " " << texture;
                ASSERT_TRUE (processor.lastOrchestraMidiPath.copyFileTo (
                    copies.getChildFile (juce::String::formatted ("seed-%d-style-%02d-texture-%d.mid", (int) seed, style, texture))));
            }
    }
    // The string quartet's "air" texture on the seeds whose thinning once
    // took the cello's closing root away.
    {
        MelvaneProcessor processor { MultiSampler::StartupBank::none };
        processor.generationHook = nullptr;
        processor.baseMelody = bench::fixedMelody();
        processor.style = 13;
        processor.textureTarget = textureAir;
        for (const int64_t seed : { 6, 9, 17, 47 })
        {
            const ClockAt clock (seed);
            ASSERT_TRUE (processor.generate()) << seed;
            ASSERT_TRUE (processor.lastOrchestraMidiPath.copyFileTo (
                copies.getChildFile (juce::String::formatted ("quartet-air-seed-%d.mid", (int) seed))));
        }
    }

    juce::StringArray command { testing_support::repositoryRoot().getChildFile ("tests/data/final_chord.py").getFullPathName() };
    for (const auto& f : copies.findChildFiles (juce::File::findFiles, false, "*.mid"))
        command.add (f.getFullPathName());
    const auto read = testing_support::runPython (command);
    ASSERT_TRUE (read.has_value());
    const auto lines = juce::StringArray::fromLines (read->trim());
    EXPECT_EQ (lines.size(), 2 * 4 * numStyles + 4);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (fields.size(), 8) << line;
        EXPECT_EQ (fields[2].getIntValue(), pitchClassOfKey (fields[1])) << line;
        EXPECT_EQ (fields[3].getIntValue(), 1) << line; // one key signature per tick
        EXPECT_EQ (fields[1], fields[4]) << line << ": the last key signature is the closing chord's key";
        EXPECT_EQ (fields[5].getIntValue(), 0) << line << ": notes off the tonic triad in the closing chord";
        EXPECT_EQ (fields[6].getIntValue(), 0) << line << ": moments of the closing chord not standing on its root";
        EXPECT_EQ (fields[7].getIntValue(), 0) << line << ": pitched notes on the drum channel";
    }
}
