// The sampler's side of the project document: which saved bank paths are
// loaded, and how each part's presets are found again in the loaded bank.

#include "core/MelvaneProcessor.h"
#include "core/ProjectFile.h"
#include "core/ProjectLimits.h"
#include "tests/TestEnvironment.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    using testing_support::SoundFontWriter;

    juce::File scratch (const juce::String& name)
    {
        static const auto folder = testing_support::freshFolder ("sampler-projects");
        return folder.getChildFile (name);
    }

    /** A bank of four presets, two of them named "Beta", in file order. */
    juce::File writeNamedBank (const juce::File& file)
    {
        SoundFontWriter writer;
        SoundFontWriter::Zone zone;
        zone.sample = writer.addSample ("sine", SoundFontWriter::sine (441.0, 44100, 4410), 44100, 69, 441, 4410);
        const int instrument = writer.addInstrument ("Sine", { zone });
        int program = 0;
        for (const char* name : { "Alfa", "Beta", "Beta", "Gamma" })
            writer.addPreset (name, 0, program++, { instrument });
        return writer.writeTo (file);
    }

    juce::ValueTree projectWithBank (const juce::String& bank)
    {
        juce::ValueTree project ("MelvaneProject");
        project.setProperty ("banco", bank, nullptr);
        return project;
    }

    juce::ValueTree part (int index, std::initializer_list<std::pair<const char*, juce::var>> attributes)
    {
        juce::ValueTree element ("Part");
        element.setProperty ("index", index, nullptr);
        for (const auto& [key, value] : attributes)
            element.setProperty (key, value, nullptr);
        return element;
    }
}

TEST (ProjectSamplerDocument, OnlyBankFilesAndFoldersAreLoadable)
{
    const auto bank = testing_support::writeSineBank (scratch ("sine.sf2"));
    const auto upper = testing_support::writeSineBank (scratch ("SINE.SFZ"));
    const auto text = scratch ("notes.txt");
    text.replaceWithText ("no bank");
    const auto deviceLink = scratch ("device.sf2");
    std::filesystem::create_symlink ("/dev/zero", deviceLink.getFullPathName().toStdString());

    const struct { juce::String path; bool loadable; } cases[] = {
        { bank.getFullPathName(), true },
        { upper.getFullPathName(), true },
        { scratch ("").getFullPathName(), true },          // a bank folder
        { text.getFullPathName(), false },
        { deviceLink.getFullPathName(), false },          // a link to a device is a device
        { "/dev/zero", false },
        { "/dev/null", false },
        { scratch ("absent.sf2").getFullPathName(), false },
        { "sine.sf2", false },                            // relative to nothing
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isLoadableBankPath (c.path), c.loadable) << c.path;
}

TEST (ProjectSamplerDocument, SavedBankIsLoadedOnlyWhenItIsAnotherRealBank)
{
    const auto first = writeNamedBank (scratch ("first.sf2"));
    const auto second = testing_support::writeSineBank (scratch ("second.sf2"));
    const auto deviceLink = scratch ("zero.sf2");
    std::filesystem::create_symlink ("/dev/zero", deviceLink.getFullPathName().toStdString());

    MelvaneProcessor p { MultiSampler::StartupBank::none };
    p.restoreFromProjectXml (projectWithBank (first.getFullPathName()));
    ASSERT_EQ (p.sampler.getBankPath(), first.getFullPathName());
    const auto loaded = p.sampler.getBank();

    p.restoreFromProjectXml (projectWithBank (first.getFullPathName()));
    EXPECT_EQ (p.sampler.getBank(), loaded) << "the same path does not load the bank again";

    for (const juce::String refused : { deviceLink.getFullPathName(), juce::String ("/dev/zero"),
                                        scratch ("gone.sf2").getFullPathName(), juce::String ("") })
    {
        p.restoreFromProjectXml (projectWithBank (refused));
        EXPECT_EQ (p.sampler.getBank(), loaded) << refused;
    }

    p.restoreFromProjectXml (projectWithBank (second.getFullPathName()));
    EXPECT_EQ (p.sampler.getBankPath(), second.getFullPathName());
    EXPECT_EQ (p.createProjectXml()["banco"].toString(), second.getFullPathName());
}

TEST (ProjectSamplerDocument, PresetsAreFoundByNameInTheLoadedBank)
{
    // A document that names no bank, or names the one that plays: its
    // numbers are this bank's.
    const auto bank = writeNamedBank (scratch ("named.sf2"));
    for (const auto& saved : { juce::String(), bank.getFullPathName() })
    {
        SCOPED_TRACE ("banco \"" + saved + "\"");
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        ASSERT_TRUE (p.sampler.loadBank (bank));
        p.sampler.setPartGain (7, 0.3f);

        juce::ValueTree project ("MelvaneProject");
        if (saved.isNotEmpty())
            project.setProperty ("banco", saved, nullptr);
        project.appendChild (part (3, { { "preset", 0 }, { "presetName", "Beta" } }), nullptr);       // the first "Beta"
        project.appendChild (part (4, { { "preset", 3 }, { "presetName", "" } }), nullptr);           // an instrument number
        project.appendChild (part (5, { { "preset", 2 }, { "presetName", "Delta" } }), nullptr);      // a name the bank lacks
        project.appendChild (part (6, { { "morphB", 0 }, { "morphName", "Gamma" }, { "morphMix", 0.5 } }), nullptr);
        project.appendChild (part (7, { { "articulation", 9 } }), nullptr);                           // no "gain"
        project.appendChild (part (8, { { "gain", "5" }, { "articulation", -2 } }), nullptr);
        p.restoreFromProjectXml (project);

        EXPECT_EQ (p.sampler.getPartPreset (3), 1);
        EXPECT_EQ (p.sampler.getPartPreset (4), 3);
        EXPECT_EQ (p.sampler.getPartPreset (5), 2);
        EXPECT_EQ (p.sampler.getPartLayerPreset (6), 3);
        EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (6), 0.5f);
        EXPECT_EQ (p.sampler.getPartPreset (6), 0);        // "preset" missing gives 0
        EXPECT_FLOAT_EQ (p.sampler.getPartGain (7), 0.3f);  // left as it was
        EXPECT_EQ (p.sampler.getPartArticulation (7), 7);
        EXPECT_FLOAT_EQ (p.sampler.getPartGain (8), 2.0f);
        EXPECT_EQ (p.sampler.getPartArticulation (8), 0);

        // The writer names each preset, so the next load finds it again.
        const auto written = p.createProjectXml();
        const auto part3 = written.getChild (1 + 1 + 3);   // "Ventana", "Melody", then the parts in order
        ASSERT_EQ (static_cast<int> (part3["index"]), 3);
        EXPECT_EQ (part3["presetName"].toString(), "Beta");
        EXPECT_EQ (static_cast<int> (part3["preset"]), 1);
        const auto part6 = written.getChild (1 + 1 + 6);
        EXPECT_EQ (part6["morphName"].toString(), "Gamma");
        EXPECT_EQ (written.getChild (1 + 1 + 9)["morphName"].toString(), "");   // no layer
        EXPECT_EQ (static_cast<int> (written.getChild (1 + 1 + 9)["morphB"]), -1);
    }
}

TEST (ProjectSamplerDocument, AProjectRefusedByTheLimitsLeavesTheBankAndPresetsAsTheyWere)
{
    const auto first = writeNamedBank (scratch ("kept.sf2"));
    const auto other = testing_support::writeSineBank (scratch ("named-by-refused.sf2"));

    MelvaneProcessor p { MultiSampler::StartupBank::none };
    ASSERT_TRUE (p.sampler.loadBank (first));
    p.sampler.setPartPreset (2, 3);
    p.sampler.setPartPreset (9, 1);
    const auto bankBefore = p.sampler.getBank();

    // More structure sections than a project holds: refused whole.
    auto project = projectWithBank (other.getFullPathName());
    project.setProperty ("formEdit", juce::String::repeatedString ("A,4,0,0,0;", 4 * maxProjectSections + 10), nullptr);
    project.appendChild (part (2, { { "preset", 0 }, { "presetName", "Alfa" } }), nullptr);
    EXPECT_FALSE (p.restoreFromProjectXml (project));

    EXPECT_EQ (p.sampler.getBank(), bankBefore);
    EXPECT_EQ (p.sampler.getBankPath(), first.getFullPathName());
    EXPECT_EQ (p.sampler.getPartPreset (2), 3);
    EXPECT_EQ (p.sampler.getPartPreset (9), 1);

    // The same through the host's state.
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*project.createXml(), state);
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (p.sampler.getBank(), bankBefore);
    EXPECT_EQ (p.sampler.getPartPreset (2), 3);
}

TEST (ProjectSamplerDocument, AHostStateNamingAnSfzThatIncludesItselfIsReadPromptly)
{
    // A few hundred bytes of host state naming a folder whose program
    // includes itself twice: refused within moments, the old bank kept.
    const auto folder = scratch ("self-including");
    folder.createDirectory();
    std::string text = "#include \"program.sfz\"\n#include \"program.sfz\"\n";
    while (text.size() < 48 * 1024)
        text += "<region> sample=tone.wav\n";
    folder.getChildFile ("program.sfz").replaceWithData (text.data(), text.size());

    MelvaneProcessor p { MultiSampler::StartupBank::none };
    const auto kept = writeNamedBank (scratch ("before-self.sf2"));
    ASSERT_TRUE (p.sampler.loadBank (kept));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*projectWithBank (folder.getFullPathName()).createXml(), state);
    // The work is measured as the processor time this process spends, which
    // a loaded machine does not inflate the way it does the wall clock: the
    // refusal takes a few tenths of a second, reading the expansion whole
    // took twenty.
    const double cpuStart = testing_support::processCpuMilliseconds();
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    constexpr double workBoundMs = 60000.0; // sanitizer builds run the reader many times slower
#else
    constexpr double workBoundMs = 5000.0;
#endif
    EXPECT_LT (testing_support::processCpuMilliseconds() - cpuStart, workBoundMs);
    EXPECT_EQ (p.sampler.getBankPath(), kept.getFullPathName());
}
