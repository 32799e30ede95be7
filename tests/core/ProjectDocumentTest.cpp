// The project document as a whole: defaults of an empty root, the clamp
// table, a full project through a file and back, xmllint on what we write,
// documents of older part numberings, and what a load resets.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/ProjectEncodings.h"
#include "core/ProjectFile.h"
#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace
{
    ScoreNote note (int pitch, int start, int length, int part = 0, int velocity = 90)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = velocity;
        n.part = part;
        return n;
    }

    /** A file in this run's own scratch folder below the isolated test root. */
    juce::File scratch (const juce::String& name)
    {
        static const auto folder = testing_support::freshFolder ("projects");
        return folder.getChildFile (name);
    }

    juce::ValueTree parse (const juce::String& xml)
    {
        auto element = juce::parseXML (xml);
        return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
    }

    /** Exit code and messages of xmllint --noout on a file. */
    std::pair<int, juce::String> xmllint (const juce::File& file)
    {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "xmllint", "--noout", file.getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "xmllint could not start (package libxml2-utils)" };
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { static_cast<int> (process.getExitCode()), output };
    }

    class ProjectDocument : public ::testing::Test
    {
    protected:
        void SetUp() override { LearnedStyle::resetInstance(); LearnedStyle::instance().setEnabled (true); }
        void TearDown() override { SetUp(); }
    };

    /** A processor holding something of every kind the document keeps. */
    void fillProject (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        p.style = 12;
        p.formIndex = 2;
        p.textureTarget = 1;
        p.autoInstruments = false;
        p.midiInputTrack = 7;
        p.report = juce::String::fromUTF8 ("Informe: canción en Re\n\tcon «comillas» & <signos>\r\nfin");
        p.learn = true;
        p.useImported = false;
        p.tempo = 96;
        p.keyUsed = 2;
        p.fullOrchestra = false;
        p.windowTab = 4;
        p.windowWidth = 1000;
        p.windowHeight = 900;
        p.selectedTrack = 3;
        p.bouncePart = 20;
        p.genTonic = 9;
        p.genScale = 5;
        p.genPhraseBars = 8;
        p.genDensity = 3;
        p.genRandomness = 0.25;
        p.genStepsToLeaps = 0.875;
        p.sampler.setReverbMix (0.25f);
        p.sampler.setMasterGain (1.5f);
        p.sampler.setArticulationAmount (0.75f);
        p.sampler.setPartArticulation (3, 2);
        p.sampler.setPartGain (4, 0.5f);
        p.sampler.setPartLayer (5, 7, 0.375f);

        p.baseMelody.notes = { note (62, 0, 480), note (64, 480, 240), note (66, 720, 960) };
        p.baseMelody.timeNumerator = 3;
        p.baseMelody.beats = 3;
        p.baseMelody.bars = 4;
        p.baseMelody.root = 2;
        p.baseMelody.scale = 5;

        p.structure = predefinedForm (0);
        p.structure.sections[1].tempo = 90;
        p.structureApplied = true;
        p.pieceScales = { 5, 1, 5, 5 };

        p.parts[0] = { note (74, 0, 480, 0, 100) };
        p.parts[16] = { note (62, 0, 480, 16), note (64, 480, 240, 16) };
        p.parts[30] = { note (42, 0, 10, 30, 127) };
        p.controllerLanes[16] = { { 0, 1, 64, 16 }, { 480, 11, 100, 16 }, { 960, 128, 70, 16 } };

        p.variationParts.resize (2);
        p.variationLanes.resize (2);
        p.variationScores.resize (2);
        p.variationReports = { "primera", juce::String::fromUTF8 ("segunda versión") };
        p.variationParts[0][16] = { note (60, 0, 480, 16) };
        p.variationParts[1][3] = { note (55, 960, 1, 3) };
        p.variationLanes[1][3] = { { 0, 1, 30, 3 } };
        p.variationScores[0] = OrchestrationScores::fromValues ({ 0.5, 0.25, 0.125, 1.0, 0.0, 0.75, 0.5, 0.123456, 0.999999 });
        p.activeVariation = 1;

        ImportedTrack strings;
        strings.name = juce::String::fromUTF8 ("Violín");
        strings.notes = { note (67, 0, 480), note (71, 0, 480), note (72, 960, 480) };
        ImportedTrack drums;
        drums.drum = true;
        drums.notes = { note (36, 0, 480) };
        p.importedMaterial = { strings, drums };

        p.bounce.bounceSplit = true;
        p.bounce.equilibrio[5] = -2.5;

        juce::ValueTree chapter ("Capitulo");
        chapter.setProperty ("texto", juce::String::fromUTF8 ("Capítulo uno"), nullptr);
        chapter.setProperty ("ppm", 180, nullptr);
        p.getBookSession()->readState (chapter);

        std::vector<ScoreNote> habits;
        for (int i = 0; i < 40; ++i)
            habits.push_back (note (i % 2 == 0 ? 60 : 63, i * 480, 480));
        LearnedStyle::instance().learnFromNotes (habits, 480);
    }
}

TEST_F (ProjectDocument, EmptyRootGivesEveryDefault)
{
    MelvaneProcessor p;
    fillProject (p);
    {
        const StateLock lock (p.stateLock);
        p.style = 30;        // kept when missing, then brought into range
        p.tempo = 300;
        p.keyUsed = 20;
        p.formIndex = 9;
    }

    p.restoreFromProjectXml (juce::ValueTree ("MelvaneProject"));

    EXPECT_EQ (p.midiInputTrack.load(), 0);
    EXPECT_EQ (p.windowTab, 0);
    EXPECT_EQ (p.windowWidth, 680);
    EXPECT_EQ (p.windowHeight, 800);
    EXPECT_EQ (p.selectedTrack, 10);
    EXPECT_EQ (p.bouncePart, 10);
    EXPECT_EQ (p.genTonic, 0);
    EXPECT_EQ (p.genScale, 0);
    EXPECT_EQ (p.genPhraseBars, 4);
    EXPECT_EQ (p.genDensity, 2);
    EXPECT_EQ (p.genRandomness, 0.5);
    EXPECT_EQ (p.genStepsToLeaps, 0.7);
    EXPECT_FLOAT_EQ (p.sampler.getReverbMix(), 0.16f);
    EXPECT_FLOAT_EQ (p.sampler.getMasterGain(), 1.0f);
    EXPECT_FLOAT_EQ (p.sampler.getArticulationAmount(), 1.0f);
    EXPECT_EQ (p.report, "");

    EXPECT_TRUE (p.baseMelody.notes.empty());
    EXPECT_EQ (p.baseMelody.ppq, 480);
    EXPECT_EQ (p.baseMelody.beats, 4);
    EXPECT_EQ (p.baseMelody.bars, 0);
    EXPECT_EQ (p.baseMelody.root, -1);
    EXPECT_EQ (p.baseMelody.timeNumerator, 4);
    EXPECT_EQ (p.baseMelody.timeDenominator, 4);
    for (int i = 0; i < numParts; ++i)
    {
        EXPECT_TRUE (p.parts[(size_t) i].empty());
        EXPECT_TRUE (p.controllerLanes[(size_t) i].empty());
    }
    EXPECT_TRUE (p.variationParts.empty());
    EXPECT_TRUE (p.variationLanes.empty());
    EXPECT_TRUE (p.variationScores.empty());
    EXPECT_TRUE (p.variationReports.empty());
    EXPECT_EQ (p.activeVariation, -1);
    EXPECT_TRUE (p.importedMaterial.empty());

    // Attributes without a reader default keep the processor's value, in range.
    EXPECT_EQ (p.style, 22);
    EXPECT_EQ (p.tempo, 240);
    EXPECT_EQ (p.keyUsed, 11);
    EXPECT_EQ (p.formIndex, 6);
    EXPECT_FALSE (p.autoInstruments);
    EXPECT_EQ (p.currentForm, p.structure);   // the user's structure stays applied
    EXPECT_EQ (p.timeline.sections.size(), p.structure.sections.size());
}

TEST_F (ProjectDocument, ValuesAreClampedOnReading)
{
    using Read = std::function<double (MelvaneProcessor&)>;
    const struct { const char* element; const char* key; const char* value; Read read; double expected; } cases[] = {
        { "", "style", "23", [] (auto& p) { return p.style; }, 22 },
        { "", "style", "-4", [] (auto& p) { return p.style; }, 0 },
        { "", "structure", "7", [] (auto& p) { return p.formIndex; }, 6 },
        { "", "textureTarget", "3", [] (auto& p) { return p.textureTarget; }, 2 },
        { "", "textureTarget", "-5", [] (auto& p) { return p.textureTarget; }, -1 },
        { "", "tempo", "10", [] (auto& p) { return p.tempo; }, 40 },
        { "", "tempo", "999", [] (auto& p) { return p.tempo; }, 240 },
        { "", "key", "12", [] (auto& p) { return p.keyUsed; }, 11 },
        { "", "key", "-3", [] (auto& p) { return p.keyUsed; }, -1 },
        { "", "midiInputTrack", "36", [] (auto& p) { return p.midiInputTrack.load(); }, 35 },
        { "", "reverbMix", "1.5", [] (auto& p) { return p.sampler.getReverbMix(); }, 1.0 },
        { "", "masterGain", "3", [] (auto& p) { return p.sampler.getMasterGain(); }, 2.0 },
        { "", "articulation", "0.1", [] (auto& p) { return p.sampler.getArticulationAmount(); }, 0.2f },
        { "", "articulation", "5", [] (auto& p) { return p.sampler.getArticulationAmount(); }, 2.0 },
        { "", "activeVariation", "-7", [] (auto& p) { return p.activeVariation; }, -1 },
        { "", "activeVariation", "7", [] (auto& p) { return p.activeVariation; }, -1 },   // no variations
        { "Ventana", "pestana", "9", [] (auto& p) { return p.windowTab; }, 6 },
        { "Ventana", "ancho", "300", [] (auto& p) { return p.windowWidth; }, 560 },
        { "Ventana", "alto", "5000", [] (auto& p) { return p.windowHeight; }, 4096 },
        { "Ventana", "pista", "40", [] (auto& p) { return p.selectedTrack; }, 35 },
        { "Ventana", "parteBounce", "-2", [] (auto& p) { return p.bouncePart; }, 0 },
        { "Ventana", "tonica", "12", [] (auto& p) { return p.genTonic; }, 11 },
        { "Ventana", "escala", "13", [] (auto& p) { return p.genScale; }, 12 },
        { "Ventana", "frase", "3", [] (auto& p) { return p.genPhraseBars; }, 4 },
        { "Ventana", "frase", "8", [] (auto& p) { return p.genPhraseBars; }, 8 },
        { "Ventana", "frase", "2", [] (auto& p) { return p.genPhraseBars; }, 2 },
        { "Ventana", "densidad", "0", [] (auto& p) { return p.genDensity; }, 1 },
        { "Ventana", "densidad", "4", [] (auto& p) { return p.genDensity; }, 3 },
        { "Ventana", "aleatoriedad", "1.5", [] (auto& p) { return p.genRandomness; }, 1.0 },
        { "Ventana", "pasosSaltos", "-0.5", [] (auto& p) { return p.genStepsToLeaps; }, 0.0 },
        { "Ventana", "aleatoriedad", "abc", [] (auto& p) { return p.genRandomness; }, 0.0 },
        { "Melody", "root", "13", [] (auto& p) { return p.baseMelody.root; }, 1 },
        { "Melody", "root", "-5", [] (auto& p) { return p.baseMelody.root; }, -1 },
        { "Melody", "root", "-1", [] (auto& p) { return p.baseMelody.root; }, -1 },
        { "Melody", "ppq", "0", [] (auto& p) { return p.baseMelody.ppq; }, 480 },
        { "Melody", "ppq", "2", [] (auto& p) { return p.baseMelody.ppq; }, 4 },
        { "Melody", "ppq", "40000", [] (auto& p) { return p.baseMelody.ppq; }, 32767 },
        { "Melody", "beats", "0", [] (auto& p) { return p.baseMelody.beats; }, 1 },
        { "Melody", "timeNum", "0", [] (auto& p) { return p.baseMelody.timeNumerator; }, 1 },
        { "Melody", "timeNum", "40", [] (auto& p) { return p.baseMelody.timeNumerator; }, 32 },
        { "Melody", "timeDen", "0", [] (auto& p) { return p.baseMelody.timeDenominator; }, 1 },
        { "Melody", "scale", "13", [] (auto& p) { return p.baseMelody.scale; }, 12 },
        { "Melody", "bars", "-3", [] (auto& p) { return p.baseMelody.bars; }, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree project ("MelvaneProject");
        auto target = project;
        if (juce::String (c.element).isNotEmpty())
        {
            target = juce::ValueTree (c.element);
            project.appendChild (target, nullptr);
        }
        target.setProperty (c.key, c.value, nullptr);

        MelvaneProcessor p;
        p.restoreFromProjectXml (project);
        EXPECT_DOUBLE_EQ (c.read (p), c.expected) << c.element << " " << c.key << "=" << c.value;
    }
}

TEST_F (ProjectDocument, TheFormAndTempoMapAreBuiltFromClampedValues)
{
    const auto project = parse (R"(<MelvaneProject tempo="10" key="20" formEditActive="1"
                                     formEdit="A|4|0|1|-1|0|0|0|0|0;B|4|0|1|-1|0|20|0|0|0;C|4|0|1|-1|0|0|0|0|0">
                                     <Melody ppq="1" timeNum="0"/></MelvaneProject>)");
    MelvaneProcessor p;
    p.restoreFromProjectXml (project);

    ASSERT_EQ (p.currentForm.sections.size(), 3u);
    EXPECT_EQ (p.currentForm.sections[1].tempo, 40);   // 20 bpm raised before the form was copied
    ASSERT_EQ (p.timeline.sections.size(), 3u);
    EXPECT_EQ (p.timeline.sections[0].tempo, 40);      // from the clamped base tempo 40, not 10
    EXPECT_EQ (p.timeline.sections[2].tempo, 40);      // 40 x 0.92 is raised again to 40
    EXPECT_EQ (p.timeline.sections[0].key, 11);        // key 20 is 11, not 20 modulo 12
    EXPECT_EQ (p.timeline.ppq, 4);
    EXPECT_EQ (p.timeline.sections[0].numerator, 1);
    EXPECT_EQ (p.timeline.sections[0].ticksPerBar, 4);
}

TEST_F (ProjectDocument, FullProjectSavedAndReadBackGivesTheSameXml)
{
    MelvaneProcessor a;
    fillProject (a);
    const auto first = scratch ("full.melvaneproj");
    ASSERT_TRUE (a.saveProjectFile (first));

    LearnedStyle::resetInstance();
    MelvaneProcessor b;
    ASSERT_TRUE (b.loadProjectFile (first));
    const auto second = scratch ("full-again.melvaneproj");
    ASSERT_TRUE (b.saveProjectFile (second));

    EXPECT_EQ (second.loadFileAsString(), first.loadFileAsString());
    EXPECT_EQ (b.createProjectXml().toXmlString(), a.createProjectXml().toXmlString());

    // The pieces, one by one.
    EXPECT_EQ (b.baseMelody.notes, a.baseMelody.notes);
    EXPECT_EQ (b.baseMelody.timeNumerator, 3);
    EXPECT_EQ (b.parts, a.parts);
    EXPECT_EQ (b.controllerLanes, a.controllerLanes);
    EXPECT_EQ (b.structure.sections, a.structure.sections);   // the form's own name is not saved
    EXPECT_TRUE (b.structureApplied);
    EXPECT_EQ (b.variationParts, a.variationParts);
    EXPECT_EQ (b.variationLanes, a.variationLanes);
    EXPECT_EQ (b.variationScores, a.variationScores);
    EXPECT_EQ (b.variationReports, a.variationReports);
    EXPECT_EQ (b.activeVariation, 1);
    EXPECT_EQ (b.importedMaterial, a.importedMaterial);
    EXPECT_EQ (b.report, a.report);
    EXPECT_EQ (b.bounce, a.bounce);
    EXPECT_EQ (b.midiInputTrack.load(), 7);
    EXPECT_EQ (b.genRandomness, 0.25);
    EXPECT_EQ (b.sampler.getPartArticulation (3), 2);
    EXPECT_FLOAT_EQ (b.sampler.getPartGain (4), 0.5f);
    EXPECT_FLOAT_EQ (b.sampler.getPartLayerMix (5), 0.375f);
    EXPECT_FLOAT_EQ (b.sampler.getReverbMix(), 0.25f);
    EXPECT_GT (LearnedStyle::instance().sampleCount(), 0);
    EXPECT_EQ (static_cast<double> (b.getBookSession()->writeState()["ppm"]), 180.0);

    // 8-bit UTF-8 text without a byte-order mark, CR LF line ends.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (first.loadFileAsData (bytes));
    const auto* raw = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (raw[0], '<');
    const auto text = bytes.toString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (ProjectDocument, XmllintAcceptsWhatWeWrite)
{
    MelvaneProcessor p;
    fillProject (p);
    {
        const StateLock lock (p.stateLock);
        // Characters XML 1.0 cannot hold, from a report, a file's track name
        // and a book's text.
        p.report = juce::String ("antes") + juce::String::charToString (1) + juce::String::charToString (0x1b) + "despues";
        p.importedMaterial[0].name = juce::String ("pista") + juce::String::charToString (0xfffe) + juce::String::charToString (0x0b);
    }
    juce::ValueTree chapter ("Capitulo");
    chapter.setProperty ("texto", juce::String ("linea") + juce::String::charToString (0x0c) + "\n" + juce::String::charToString (0xffff), nullptr);
    p.getBookSession()->readState (chapter);

    const auto file = scratch ("lint.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    const auto [exitCode, messages] = xmllint (file);
    EXPECT_EQ (exitCode, 0) << messages;

    MelvaneProcessor q;
    ASSERT_TRUE (q.loadProjectFile (file));
    EXPECT_EQ (q.report, "antesdespues");
    EXPECT_EQ (q.importedMaterial[0].name, "pista");

    // Attribute names XML cannot hold are dropped; text nodes are cleaned too.
    juce::XmlElement element ("Raiz");
    element.setAttribute ("1malo", "x");
    element.setAttribute ("bueno", "y");
    element.addTextElement (juce::String ("t") + juce::String::charToString (2));
    makeXmlWritable (element);
    EXPECT_FALSE (element.hasAttribute ("1malo"));
    EXPECT_EQ (element.getStringAttribute ("bueno"), "y");
    EXPECT_EQ (element.getAllSubText(), "t");
}

TEST_F (ProjectDocument, OlderDocumentsAreRead)
{
    // No "partesVersion" (the oldest part numbering), notes and events as
    // child elements, a variation and an imported part in the older form.
    const auto project = parse (R"(<MelvaneProject tempo="100" bounceAllowed="7:0,26:6" mapaPercusion="Bass Drum/Golpe directo=36">
          <Melody ppq="480" timeNum="4" timeDen="4"><N p="60" s="0" d="480" v="100"/><N p="62" s="480" d="480" v="90"/></Melody>
          <Part index="7"><N p="48" s="0" d="960" v="80"/></Part>
          <CCs index="7"><E t="0" c="1" v="64"/><E t="960" c="11" v="100"/></CCs>
          <ImportedPart name="viejo"><N p="70" s="480" d="480" v="70"/><N p="69" s="0" d="480" v="71"/></ImportedPart>
          <ImportedPart name="vacio"/>
        </MelvaneProject>)");
    ASSERT_TRUE (project.isValid());

    MelvaneProcessor p;
    p.restoreFromProjectXml (project);

    EXPECT_EQ (p.baseMelody.notes, (std::vector<ScoreNote> { note (60, 0, 480, 0, 100), note (62, 480, 480, 0, 90) }));
    EXPECT_EQ (p.parts[7], std::vector<ScoreNote> { note (48, 0, 960, 7, 80) });   // notes stay at the saved index
    EXPECT_EQ (p.controllerLanes[7], (std::vector<ControllerEvent> { { 0, 1, 64, 7 }, { 960, 11, 100, 7 } }));
    EXPECT_EQ (p.bounce.bounceAllowed[8], 0);        // per-part lists move: stored 7 is the timpani, 8
    EXPECT_TRUE (p.percussionMapUnreadable);         // an older map is not read
    ASSERT_EQ (p.importedMaterial.size(), 1u);       // the part without notes is skipped
    EXPECT_EQ (p.importedMaterial[0].name, "viejo");
    EXPECT_EQ (p.importedMaterial[0].notes.front().start, 0);   // put in start order
    EXPECT_FALSE (p.importedMaterial[0].drum);
}

TEST_F (ProjectDocument, VariationSlotsAndTheirElements)
{
    const auto notes = encodeNoteList ({ note (60, -5, 0) });
    const auto project = parse (juce::String (R"(<MelvaneProject activeVariation="7">
          <Variacion index="3" report="tres" score="0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8">
            <VParte index="2" notes=")") + notes + R"("/>
            <VParte index="36" notes=")" + notes + R"("/>
            <VCC index="2" data="AAAAC0DAAwABZA=="/>
            <VCC index="2" data="AAAAC0A="/>
          </Variacion>
          <Variacion index="1" score="0.5,0.1"/>
          <Variacion index="65" report="fuera"/>
          <Part index="2" notes=")" + notes + R"("/>
        </MelvaneProject>)");
    ASSERT_TRUE (project.isValid());

    MelvaneProcessor p;
    p.restoreFromProjectXml (project);

    ASSERT_EQ (p.variationParts.size(), 4u);
    ASSERT_EQ (p.variationLanes.size(), 4u);
    ASSERT_EQ (p.variationScores.size(), 4u);
    ASSERT_EQ (p.variationReports, (std::vector<juce::String> { "", "", "", "tres" }));
    EXPECT_EQ (p.activeVariation, 3);                                  // 7 is past the last slot
    EXPECT_EQ (p.variationScores[3].overall, 0.5);
    EXPECT_EQ (p.variationScores[3].families, 0.8);
    EXPECT_EQ (p.variationScores[1], OrchestrationScores {});         // two items: not a score
    EXPECT_EQ (p.variationParts[3][2], std::vector<ScoreNote> { note (60, 0, 1, 2) });   // start -5 was written as 0; length 0 read as 1, as in a part
    EXPECT_EQ (p.parts[2], std::vector<ScoreNote> { note (60, 0, 1, 2) });                // a part's note is normalised
    ASSERT_EQ (p.variationLanes[3][2].size(), 1u);                    // a repeated element replaces the lane
    EXPECT_EQ (p.variationLanes[3][2][0].value, 64);
    for (int i = 0; i < numParts; ++i)
        if (i != 2)
            EXPECT_TRUE (p.variationParts[3][(size_t) i].empty());
}

TEST_F (ProjectDocument, LoadingStartsAfreshAndRefusedFilesChangeNothing)
{
    MelvaneProcessor source;
    fillProject (source);
    const auto file = scratch ("fresh.melvaneproj");
    ASSERT_TRUE (source.saveProjectFile (file));

    MelvaneProcessor p;
    p.tempo = 77;
    ASSERT_TRUE (p.pushUndoStep ("tempo"));
    p.tempo = 78;
    p.hasPrevious = true;
    p.showingPrevious = true;
    const auto before = p.createProjectXml().toXmlString();

    const auto huge = scratch ("huge.melvaneproj");
    huge.replaceWithText ("<MelvaneProject/>");
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), static_cast<uintmax_t> (maxProjectFileBytes) + 1);
    const auto text = scratch ("text.melvaneproj");
    text.replaceWithText ("no es XML");

    for (const auto& refused : { scratch ("absent.melvaneproj"), scratch (""), juce::File ("/dev/zero"), text, huge })
    {
        EXPECT_FALSE (p.loadProjectFile (refused)) << refused.getFullPathName();
        EXPECT_EQ (p.createProjectXml().toXmlString(), before);
        EXPECT_EQ (p.getUndoLabel(), "tempo");
        EXPECT_TRUE (p.hasPrevious);
    }
    huge.deleteFile();

    // Undo after a load must not bring back the project that was open before.
    ASSERT_TRUE (p.loadProjectFile (file));
    EXPECT_TRUE (p.undoHistory.empty());
    EXPECT_EQ (p.getUndoLabel(), "");
    EXPECT_FALSE (p.undo());
    EXPECT_FALSE (p.hasPrevious);
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_EQ (p.tempo, 96);

    // The host's state restores the same way.
    ASSERT_TRUE (p.pushUndoStep ("tempo"));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (p.undoHistory.empty());

    // A file the writer could not write.
    EXPECT_FALSE (p.saveProjectFile (juce::File ("/proc/quillmere/no.melvaneproj")));
}
