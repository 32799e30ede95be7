// The project document's packed lists: notes, controller lanes and the user's
// structure, through the processor's writer and reader.

#include "core/MelvaneProcessor.h"
#include "core/ProjectEncodings.h"
#include "core/StateLock.h"

#include <gtest/gtest.h>

namespace
{
    ScoreNote note (int pitch, int start, int length, int part = 0)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = 90;
        n.part = part;
        return n;
    }

    juce::ValueTree documentFromXml (const char* xml)
    {
        auto element = juce::parseXML (juce::String (xml));
        return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
    }
}

TEST (ProjectLists, NotesLanesAndStructureRoundTrip)
{
    MelvaneProcessor a;
    {
        const StateLock lock (a.stateLock);
        a.baseMelody.notes = { note (60, 0, 480), note (62, 480, 480), note (64, 960, 960) };
        a.baseMelody.timeNumerator = 3;
        a.parts[11] = { note (72, 0, 240, 11), note (74, 240, 240, 11) };
        a.parts[35] = { note (40, 0, 10, 35) };
        a.controllerLanes[11] = { { 0, 11, 64, 11 }, { 960, 1, 100, 11 } };
        a.structure = predefinedForm (0);
        a.structure.sections[1].tempo = 90;
        a.structure.sections[1].soloPart = 9;
        a.structureApplied = true;
        a.pieceScales = { 0, 1, 0, 0 };
        a.tempo = 100;
    }

    MelvaneProcessor b;
    b.restoreFromProjectXml (a.createProjectXml());

    EXPECT_EQ (b.baseMelody.notes, a.baseMelody.notes);
    EXPECT_EQ (b.parts, a.parts);
    EXPECT_EQ (b.controllerLanes, a.controllerLanes);
    EXPECT_EQ (b.structure.sections, a.structure.sections);
    EXPECT_TRUE (b.structureApplied);
    EXPECT_EQ (b.pieceScales, a.pieceScales);

    // The reader rebuilds the form in force and its tempo map, in the melody's 3/4.
    EXPECT_EQ (b.currentForm.sections, a.structure.sections);
    ASSERT_EQ (b.timeline.sections.size(), 4u);
    EXPECT_EQ (b.timeline.sections[0].ticksPerBar, 1440);
    EXPECT_EQ (b.timeline.sections[1].tempo, 90);
    EXPECT_EQ (b.createProjectXml().toXmlString(), a.createProjectXml().toXmlString());
}

TEST (ProjectLists, MalformedItemsAreSkippedOneByOne)
{
    const auto goodNotes = encodeNoteList ({ note (67, 0, 480) });
    const auto xml = juce::String (R"(<MelvaneProject formEdit="A|8|0|1|40;B|2|0|1;C|100|0|9|-1|0|20|0|6|1" formEditActive="1" escalasObra="1,,-4,20,x">
          <Melody ppq="2" timeNum="0" timeDen="99" root="13" scale="40" notes="@@@"/>
          <Part index="36" notes=")") + goodNotes + R"("/>
          <Part index="-1" notes=")" + goodNotes + R"("/>
          <Part index="4" notes="PGTgAQAA8AAAAEBa0AIAAHgAAA"/>
          <Part index="5" notes=")" + goodNotes + R"("/>
          <Part index="6"><N p="300" s="-20" d="0" v="-5"/><N p="60" s="10" d="5" v="70"/></Part>
          <CCs index="40" data="AAAAC0DAAwABZA=="/>
          <CCs index="2" data="AAAAC0DAAwABZA=="/>
          <CCs index="2" data="AAAA!0DAAwABZA=="/>
          <CCs index="2"><E t="1920" c="11" v="30"/></CCs>
        </MelvaneProject>)";
    const auto document = documentFromXml (xml.toRawUTF8());
    ASSERT_TRUE (document.isValid());

    MelvaneProcessor p;
    p.restoreFromProjectXml (document);

    EXPECT_TRUE (p.baseMelody.notes.empty());       // bad Base64: no notes
    EXPECT_EQ (p.baseMelody.ppq, 4);                 // a tiny ppq is raised to 4
    EXPECT_EQ (p.baseMelody.timeNumerator, 1);
    EXPECT_EQ (p.baseMelody.timeDenominator, 32);
    EXPECT_EQ (p.baseMelody.root, 1);
    EXPECT_EQ (p.baseMelody.scale, 12);
    EXPECT_TRUE (p.parts[4].empty());                // 26 characters: not Base64
    EXPECT_EQ (p.parts[5], std::vector<ScoreNote> { note (67, 0, 480, 5) });
    EXPECT_EQ (p.parts[6], (std::vector<ScoreNote> { [] { auto n = note (127, 0, 1, 6); n.velocity = 0; return n; }(),
                                                     [] { auto n = note (60, 10, 5, 6); n.velocity = 70; return n; }() }));
    for (int i = 0; i < numParts; ++i)
        if (i != 5 && i != 6)
            EXPECT_TRUE (p.parts[static_cast<size_t> (i)].empty()) << i;

    // Repeated "CCs" of one part: each readable one replaces the lane, the
    // unreadable one is skipped.
    EXPECT_EQ (p.controllerLanes[2], (std::vector<ControllerEvent> { { 1920, 11, 30, 2 } }));

    // Section B has four fields and is skipped; the others are brought into range.
    ASSERT_EQ (p.structure.sections.size(), 2u);
    EXPECT_EQ (p.structure.sections[0].soloPart, -1);  // 40 is no part
    EXPECT_EQ (p.structure.sections[1].bars, 100);          // read whole: a chapter scene may be longer than a drawn section
    EXPECT_EQ (p.structure.sections[1].dynamicLevel, 2);
    EXPECT_EQ (p.structure.sections[1].tempo, 40);     // 20 is raised to 40
    EXPECT_EQ (p.structure.sections[1].timeDenominator, 6);
    EXPECT_TRUE (p.structureApplied);
    EXPECT_EQ (p.pieceScales, (std::vector<int32_t> { 1, 0, 12, 0 }));

    // The timeline takes a denominator other than 2 or 8 as 4 and never divides by a tiny ppq.
    EXPECT_EQ (p.timeline.ppq, 4);
    EXPECT_GT (p.timeline.seconds, 0.0);
}

TEST (ProjectLists, AbsentStructureKeepsTheCurrentOneAndAnEmptyOneIsNeverApplied)
{
    MelvaneProcessor p;
    {
        const StateLock lock (p.stateLock);
        p.structure = predefinedForm (3);
        p.structureApplied = true;
        p.pieceScales = { 2 };
    }
    p.restoreFromProjectXml (juce::ValueTree ("MelvaneProject"));
    EXPECT_EQ (p.structure, predefinedForm (3));
    EXPECT_TRUE (p.structureApplied);
    EXPECT_EQ (p.pieceScales, std::vector<int32_t> { 2 });
    EXPECT_TRUE (p.baseMelody.notes.empty());
    EXPECT_EQ (p.baseMelody.ppq, 480);
    EXPECT_EQ (p.baseMelody.bars, 0); // no "Melody" element: the empty melody's defaults

    const auto document = documentFromXml (R"(<MelvaneProject formEdit="" formEditActive="1" structure="9"/>)");
    p.restoreFromProjectXml (document);
    EXPECT_TRUE (p.structure.sections.empty());
    EXPECT_FALSE (p.structureApplied);
    EXPECT_TRUE (p.pieceScales.empty());
    EXPECT_EQ (p.currentForm, predefinedForm (6)); // formIndex 9 is brought to the last form
}
