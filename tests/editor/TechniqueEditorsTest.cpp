// The export tab's technique, stroke and span editors, driven through their
// own widgets.

#include "tests/editor/BounceViewKit.h"

#include "engine/NoteNames.h"
#include "engine/PercussionMap.h"

using bounce_kit::typeAndReturn;
using editor_kit::click;
using editor_kit::pumpMessages;

namespace
{
    struct TechniqueEditors : bounce_kit::ExportTab
    {
        std::vector<TechniqueSpan> spansOf (int part) { return settings().bounceSpans[(size_t) part]; }

        void storeSpans (int part, std::vector<TechniqueSpan> spans)
        {
            {
                const StateLock lock (p.stateLock);
                p.bounce.bounceSpans[(size_t) part] = std::move (spans);
            }
            view->refresh();
        }

        juce::StringArray shownBars()
        {
            juce::StringArray bars;
            for (auto& row : view->spanRows)
                bars.add (row->barEditor.getText());
            return bars;
        }
    };
}

TEST_F (TechniqueEditors, KeyswitchNotesAreTypedAsNoteNames)
{
    showPart (3);
    ASSERT_EQ (view->techniqueRows.size(), 5u);
    // The row as it stands after each commit (a commit may rebuild the rows).
    const auto editor = [this]() -> juce::TextEditor& { return view->techniqueRows.at (1)->noteEditor; };

    struct Case { const char* typed; int stored; const char* shown; };
    const Case cases[] = { { "c1", 36, "C1" }, { " f#-1 ", 18, "F#-1" }, { "zz", -1, "" }, { "C1", 36, "C1" }, { "", -1, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typeAndReturn (editor(), c.typed);
        EXPECT_EQ (settings().bounceTechs[3][1].note, c.stored);
        EXPECT_EQ (editor().getText(), c.shown);
    }
    EXPECT_EQ (p.getUndoLabel(), "keyswitch");

    click (view->defaultKeysButton);
    const auto techs = settings().bounceTechs[3];
    for (size_t i = 0; i < techs.size(); ++i)
        EXPECT_EQ (techs[i].note, 12 + (int) i);
    EXPECT_EQ (view->techniqueRows[4]->noteEditor.getText(), "E-1");
    EXPECT_EQ (p.getUndoLabel(), "mapa de keyswitches");
}

TEST_F (TechniqueEditors, StrokesFallBackToTheirDefaultNoteAndSharedNotesAreShown)
{
    showPart (24);
    EXPECT_EQ (view->techniquesGroup.getText(), "Golpes y su nota");
    EXPECT_EQ (view->techniqueRows[0]->nameEditor.getText(), "Golpe directo");
    EXPECT_FALSE (view->defaultKeysButton.isVisible());
    EXPECT_FALSE (view->defaultKeysButton.isEnabled());
    EXPECT_FALSE (view->addSpanButton.isVisible());
    EXPECT_TRUE (view->mapWarningsLabel.isVisible());
    EXPECT_EQ (view->spansGroup.getText(), juce::String::fromUTF8 ("Mapa de percusión"));

    typeAndReturn (view->techniqueRows[1]->noteEditor, "G#0");
    EXPECT_EQ (p.getPercussionMap()[1], 32);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("nota de percusión"));

    typeAndReturn (view->techniqueRows[1]->noteEditor, "no");
    EXPECT_EQ (p.getPercussionMap()[1], defaultPercussionMap()[1]);
    EXPECT_EQ (view->techniqueRows[1]->noteEditor.getText(), "D1");

    // Two strokes on one note: the processor keeps strokes apart, so the
    // edit is refused with the name of the stroke that has the note.
    const auto steps = p.undoHistory.size();
    typeAndReturn (view->techniqueRows[4]->noteEditor, "C1");
    EXPECT_EQ (p.getPercussionMap()[4], defaultPercussionMap()[4]);
    EXPECT_EQ (p.undoHistory.size(), steps);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("«Golpe directo» ya tiene esa nota: cada golpe de un tambor necesita la suya."));
    EXPECT_EQ (view->techniqueRows[4]->noteEditor.getText(), noteName (defaultPercussionMap()[4]));

    // A map that came in with a shared note (an older project) is named in the warnings.
    {
        const StateLock lock (p.stateLock);
        p.percussionMap[4] = p.percussionMap[0] = 36;
        p.percussionMapRepairs = 2;
    }
    view->refresh();
    const auto warnings = view->mapWarningsLabel.getText();
    EXPECT_TRUE (warnings.startsWith (juce::String::fromUTF8 ("«Golpe directo» y «Redoble» están en la misma nota (C1): en la librería sonarán igual.\n"))) << warnings;
    EXPECT_TRUE (warnings.contains ("Se ha tenido que corregir el mapa 2 vez/veces")) << warnings;

    // While such a pair stands, another edit names it rather than failing unseen.
    typeAndReturn (view->techniqueRows[1]->noteEditor, "E1");
    EXPECT_EQ (p.getPercussionMap()[1], defaultPercussionMap()[1]);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Bass Drum: «Golpe directo» y «Redoble» están en la misma nota (C1): en la librería sonarán igual."));
}

TEST_F (TechniqueEditors, NewSpansFollowTheLastOneByFourBars)
{
    showPart (11);
    EXPECT_TRUE (view->noSpansLabel.isVisible());
    click (view->addSpanButton);
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 0, 2 } }));
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("añadir tramo"));

    storeSpans (11, { { 8, 1 } });
    EXPECT_EQ (shownBars(), juce::StringArray { "9" });
    click (view->addSpanButton);
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 8, 1 }, { 12, 2 } }));
    EXPECT_EQ (shownBars(), (juce::StringArray { "9", "13" }));
    EXPECT_EQ (view->spanRows[1]->techniqueBox.getText(), "Long");
    EXPECT_FALSE (view->noSpansLabel.isVisible());
}

TEST_F (TechniqueEditors, ARowEditsAndRemovesTheSpanItShowsEvenAfterItsWidgetsChanged)
{
    showPart (11);
    storeSpans (11, { { 16, 1 }, { 4, 3 } });
    EXPECT_EQ (shownBars(), (juce::StringArray { "5", "17" }));

    // The row finds its stored span by what it showed, not by what was typed into it.
    typeAndReturn (view->spanRows[0]->barEditor, "7");
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 16, 1 }, { 6, 3 } }));
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("tramo de técnica"));
    EXPECT_EQ (shownBars(), (juce::StringArray { "7", "17" }));

    // A box change commits at once; until the posted rebuild, the row stands
    // for the span it has just written, so a second commit still finds it.
    auto* row = view->spanRows[0].get();
    row->techniqueBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 16, 1 }, { 6, 5 } }));
    row->barEditor.setText ("9", false);
    view->commitSpan (0);
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 16, 1 }, { 8, 5 } }));
    pumpMessages();
    EXPECT_EQ (shownBars(), (juce::StringArray { "9", "17" }));

    // A bar of 1 or less, or no number, is the first bar.
    typeAndReturn (view->spanRows[0]->barEditor, "x");
    EXPECT_EQ (spansOf (11)[1], (TechniqueSpan { 0, 5 }));
    EXPECT_EQ (shownBars(), (juce::StringArray { "1", "17" }));

    // Remove after typing into the row without committing: the stored span goes.
    view->spanRows[1]->barEditor.setText ("40", false);
    view->spanRows[1]->techniqueBox.setSelectedId (2, juce::dontSendNotification);
    click (view->spanRows[1]->removeButton);
    EXPECT_EQ (spansOf (11), (std::vector<TechniqueSpan> { { 0, 5 } }));
    EXPECT_EQ (p.getUndoLabel(), "quitar tramo");
    EXPECT_EQ (shownBars(), juce::StringArray { "1" });

    // A row whose span went away meanwhile does nothing.
    {
        const StateLock lock (p.stateLock);
        p.bounce.bounceSpans[11].clear();
    }
    const auto steps = p.undoHistory.size();
    typeAndReturn (view->spanRows[0]->barEditor, "9");
    click (view->spanRows[0]->removeButton);
    EXPECT_TRUE (spansOf (11).empty());
    EXPECT_EQ (p.undoHistory.size(), steps);
}

TEST_F (TechniqueEditors, AtMostTwentySpansAreShownInBarOrder)
{
    showPart (11);
    std::vector<TechniqueSpan> spans;
    for (int i = 25; i > 0; --i)
        spans.push_back ({ i * 2, 1 });
    storeSpans (11, spans);
    ASSERT_EQ (view->spanRows.size(), 20u);
    EXPECT_EQ (view->spanRows.front()->barEditor.getText(), "3");
    EXPECT_EQ (view->spanRows.back()->barEditor.getText(), "41");
    EXPECT_EQ (spansOf (11).size(), 25u);
}
