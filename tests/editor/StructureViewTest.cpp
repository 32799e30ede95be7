/*
 * Drives the structure tab through its widgets and static helpers: chord compression and parsing,
 * column layout, section row buttons, keys, the summary, and applying the structure to orchestrate
 * a piece. The StructureTab fixture builds a processor in C major with the predefined form, opens
 * its editor on the tab and hands each test the view. Tests then click or set widgets and read
 * back the processor's structure, undo history and the view's labels. Row rebuilds arrive as
 * posted messages, so tests settle or pump the message loop before reaching a row again. Tests
 * that apply the structure hold a fixed clock and check the written MIDI file, Lua script and CSV
 * map with outside tools.
 */
#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "editor/StructureView.h"
#include "engine/Timeline.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/export/DawKitSupport.h"
#include "language/Translation.h"

#include <gtest/gtest.h>

using editor_kit::click;
using View = MelvaneEditor::StructureView;

namespace
{
    // Wraps the escaped byte literals below, so that expected texts compare as UTF-8 and not in
    // the default narrow encoding.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The editor on the "Estructura" tab over a processor without a bank,
        holding the kit's melody in C major and the predefined form 1. */
    struct StructureTab : generation_kit::GeneratingProcessor
    {
        // Owns the editor for the test, so it is destroyed before the fixture's processor.
        std::unique_ptr<MelvaneEditor> editor;
        // Points into the editor and is valid only while that editor lives; tests that recreate
        // the editor must reset it.
        View* view = nullptr;

        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            p.baseMelody.root = 0;
            p.baseMelody.scale = 0;
            p.applyPredefinedForm();
            // The cast yields null if createEditor returns another editor type; the ASSERT_NE then
            // stops the test before anything dereferences the null pointer.
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->setSize (680, 800);
            editor->showCombinedTab (5);
            view = &editor->getStructureView();
        }

        // Uses at(), so an index past the current rows throws instead of reading a stale or absent
        // row.
        View::SectionRow& row (size_t i) { return *view->rows.at (i); }
        void undo() { click (editor->getOrchestrateView().undoButton); }
        // Reads the count under the processor's lock, because the view's buttons change the
        // section list.
        int sections() { const StateLock lock (p.stateLock); return (int) p.structure.sections.size(); }
    };
}

TEST (StructureTexts, CompressChordsFindsTheLongestRepeatedRun)
{
    // Each pair is raw chord text and the expected display. A repeated run is shown in parentheses
    // with its count. In the first case the four-chord run occurs twice and the final C stays
    // outside it. Hyphens with or without spaces split chords alike, so "C-G - C-G-C-G" gives a
    // run of three. Text with no repetition is only rejoined, and blank text gives an empty
    // string.
    const std::pair<const char*, const char*> cases[] = {
        { "C G Am F C G Am F C", "(C  \xe2\x80\x93  G  \xe2\x80\x93  Am  \xe2\x80\x93  F) \xc3\x97" "2  \xe2\x80\x93  C" },
        { "Am F C G Am F C G", "(Am  \xe2\x80\x93  F  \xe2\x80\x93  C  \xe2\x80\x93  G) \xc3\x97" "2" },
        { "C G C", "C  \xe2\x80\x93  G  \xe2\x80\x93  C" },
        { "C-G - C-G-C-G", "(C  \xe2\x80\x93  G) \xc3\x97" "3" },
        { "Dm C G C G", "Dm  \xe2\x80\x93  (C  \xe2\x80\x93  G) \xc3\x97" "2" },
        { "A B C D E F", "A  \xe2\x80\x93  B  \xe2\x80\x93  C  \xe2\x80\x93  D  \xe2\x80\x93  E  \xe2\x80\x93  F" },
        { "  ", "" },
    };
    for (const auto& [chords, shown] : cases)
        EXPECT_EQ (View::compressChords (chords), utf8 (shown)) << chords;
}

TEST (StructureTexts, ChordLinesNeedDigitsOnlyBars)
{
    // A line counts only if its parenthesis holds digits followed directly by c. The header with
    // no colon, "8xc", a bare "c" and "-4c" are all dropped. A name that contains its own
    // parenthesis still parses, chords are trimmed at both ends, and a line with no chords is kept
    // with its bar count.
    const auto lines = View::parseChordLines (utf8 ("Informe\n"
                                                    "Tema (8c, Do mayor): C - G - Am\n"
                                                    "Puente (8xc, Do mayor): F - G\n"
                                                    "Coda (c, Do mayor): C\n"
                                                    "Otra (-4c, Do mayor): C\n"
                                                    "Final (con nota) (12c, La menor):   Am - E  \n"
                                                    "Sin acordes (3c, Re mayor): \n"));
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].chords, "C - G - Am");
    EXPECT_EQ (lines[0].bars, 8);
    EXPECT_EQ (lines[1].chords, "Am - E");
    EXPECT_EQ (lines[1].bars, 12);
    EXPECT_EQ (lines[2].chords, "");
}

TEST (StructureTexts, ColumnsSwitchToOneLineAbove995Pixels)
{
    // At 996 pixels and above the row takes one line. Here the name ends at 90 and the buttons end
    // at the full width.
    const auto wide = View::computeColumns (996);
    EXPECT_TRUE (wide.wide);
    EXPECT_EQ (wide.name.end, 90);
    EXPECT_EQ (wide.solo.start, 754);
    EXPECT_EQ (wide.buttons.end, 996);

    // Below 996 the row splits into two lines. Columns on a line are separated by 6 pixels (name
    // ends 445, bars starts 451; key ends 885, buttons start 891). On the second line the level
    // label runs 0 to 118 and the level box starts 4 pixels later, at 122.
    const auto narrow = View::computeColumns (995);
    EXPECT_FALSE (narrow.wide);
    EXPECT_EQ (narrow.name.end, 445);
    EXPECT_EQ (narrow.bars.start, 451);
    EXPECT_EQ (narrow.key.end, 885);
    EXPECT_EQ (narrow.buttons.start, 891);
    EXPECT_EQ (narrow.buttons.end, 995);
    EXPECT_EQ (narrow.levelLabel.start, 0);
    EXPECT_EQ (narrow.levelLabel.end, 118);
    EXPECT_EQ (narrow.level.start, 122);
    EXPECT_EQ (narrow.level.end, 244);
    EXPECT_EQ (narrow.dyn.start, 372);

    // At 400 pixels the layout uses its smallest scale, giving a bars column 55 wide. The two
    // styleTempo checks pin the values for style 0 and style 99.
    const auto small = View::computeColumns (400);
    EXPECT_EQ (small.bars.width(), 55) << "scale 0.6 at the smallest";
    EXPECT_EQ (View::styleTempo (0), 84);
    EXPECT_EQ (View::styleTempo (99), 100);
}

TEST_F (StructureTab, TheViewLaysRowsOnOneOrTwoLinesAtTheEdgeWidth)
{
    // The table is the view's width less 68 pixels (margins, group, scroll bar).
    for (const auto& [viewWidth, wide] : { std::pair { 1063, false }, std::pair { 1064, true } })
    {
        view->setSize (viewWidth, 600);
        auto& r = row (0);
        // The level box moves 30 pixels down on the second line, matching the row-height
        // difference between 95 and 65.
        EXPECT_EQ (r.levelBox.getY(), wide ? 5 : 35) << viewWidth;
        EXPECT_EQ (r.levelLabel.isVisible(), ! wide) << viewWidth;
        EXPECT_EQ (view->hdrSolo.isVisible(), wide) << viewWidth;
        // For n rows the list is n row heights less 6: with four narrow rows, 4 * 95 - 6 = 374.
        EXPECT_EQ (view->lista.getHeight(), (int) view->rows.size() * (wide ? 65 : 95) - 6) << viewWidth;
    }
}

TEST_F (StructureTab, TwentyPlusPressesAreOneUndoStep)
{
    // The presses come within the undo merge window however slowly the
    // machine runs them: the clock stands still.
    const testing_support::StandingClock standingClock;

    // A click is a posted message, and each press posts a rebuild of the
    // rows that deletes the button pressed: the next press goes to the row
    // that its predecessor's rebuild has made, as a user's would, however
    // slowly the machine handles them (a click posted to a button that a
    // pending rebuild deletes is never delivered).
    auto pressMore = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            const int before = p.structure.sections[1].bars;
            editor_kit::settle(); // the rows the last press posted are in place
            click (row (1).moreButton);
            // The wait also ends when bars were already 64, because a press at the cap changes
            // nothing and the wait would otherwise never end.
            editor_kit::pumpUntil ([&] { return p.structure.sections[1].bars != before || before == 64; });
            editor_kit::pumpMessages(); // the rebuild, posted before the change was seen
        }
    };

    const int bars = row (1).barsLabel.getText().getIntValue();
    pressMore (20);
    // Twenty presses from, say, 50 bars stop at 64, not 70, and all of them merge into a single
    // undo step.
    EXPECT_EQ (p.structure.sections[1].bars, juce::jmin (64, bars + 20));
    EXPECT_EQ (row (1).barsLabel.getText().getIntValue(), juce::jmin (64, bars + 20));
    EXPECT_EQ (p.undoHistory.size(), 1u);
    EXPECT_EQ (p.getUndoLabel(), "compases");

    pressMore (60);
    EXPECT_EQ (p.structure.sections[1].bars, 64);

    // A single undo returns to the starting bars after all eighty presses, so the second batch
    // merged into the same step.
    undo();
    EXPECT_EQ (p.structure.sections[1].bars, bars);
    EXPECT_EQ (row (1).barsLabel.getText().getIntValue(), bars);
}

TEST_F (StructureTab, RowButtonsMoveDuplicateAndDeleteWithinTheirLimits)
{
    const auto names = p.structure.sections;
    // Up on the first row and down on the last row are the two end cases; neither records an undo
    // step.
    click (row (0).upButton);
    click (row ((size_t) sections() - 1).downButton);
    EXPECT_TRUE (p.undoHistory.empty()) << "moving past either end does nothing";

    click (row (0).duplicateButton);
    ASSERT_EQ (sections(), (int) names.size() + 1);
    // The copy goes directly after its original, and its name takes a trailing apostrophe.
    EXPECT_EQ (p.structure.sections[1].name, names[0].name + "'");

    // The new section is numbered from the count after the duplicate. Starting from four sections,
    // the duplicate makes five and the added one is "S6", with 8 bars.
    click (view->addButton);
    EXPECT_EQ (juce::String (p.structure.sections.back().name), "S" + juce::String (names.size() + 2));
    EXPECT_EQ (p.structure.sections.back().bars, 8);

    while (sections() > 1)
        click (row (0).deleteButton);
    // Deleting the last remaining section is refused, and one row stays on screen.
    click (row (0).deleteButton);
    EXPECT_EQ (sections(), 1) << "the only section stays";
    EXPECT_EQ (view->rows.size(), 1u);
}

TEST_F (StructureTab, ATranspositionOfFourRewritesTheKeyTexts)
{
    auto& key = row (0).keyBox;
    // The key box holds three items: automatic, major and minor over the section's offset.
    ASSERT_EQ (key.getNumItems(), 3);
    EXPECT_EQ (key.getItemText (1), View::keyText (0, 0));
    EXPECT_TRUE (key.getItemText (1).startsWith ("Do "));

    // In this box, id 17 stores an offset of 4, which moves C major to E major (Do to Mi). All
    // three item texts are rewritten, but only for this row.
    row (0).transpBox.setSelectedId (17, juce::sendNotificationSync);
    EXPECT_EQ (p.structure.sections[0].keyOffset, 4);
    EXPECT_EQ (p.getUndoLabel(), "transporte");
    EXPECT_EQ (key.getItemText (0), View::keyText (4, 0) + " (auto)");
    EXPECT_EQ (key.getItemText (1), View::keyText (4, 0));
    EXPECT_EQ (key.getItemText (2), View::keyText (4, 1));
    EXPECT_TRUE (key.getItemText (1).startsWith ("Mi "));
    EXPECT_EQ (row (1).keyBox.getItemText (1), View::keyText (p.structure.sections[1].keyOffset, 0)) << "other rows keep theirs";

    // Choosing the parallel mode rebuilds the boxes only after its own notification.
    key.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (p.structure.sections[0].modeChange, 2);
    editor_kit::pumpMessages();
    EXPECT_EQ (row (0).keyBox.getSelectedId(), 3);
}

TEST_F (StructureTab, ApplyingOrchestratesTheEditedStructure)
{
    click (row (0).moreButton);
    editor_kit::pumpMessages();
    {
        // A fixed clock for the apply click, scoped so it ends once the click returns.
        const generation_kit::ClockAt at (5150);
        click (view->applyButton);
    }
    ASSERT_TRUE (p.structureApplied);
    ASSERT_EQ (p.currentForm.sections.size(), p.structure.sections.size());
    EXPECT_EQ (p.currentForm.sections[0].bars, p.structure.sections[0].bars);
    for (auto& r : view->rows)
        EXPECT_TRUE (r->chordsLabel.getText().startsWith ("Acordes")) << r->chordsLabel.getText();
    // That mark occurs only in the placeholder text, so its absence shows real chords.
    EXPECT_FALSE (row (0).chordsLabel.getText().contains (utf8 ("«"))) << "the chords of the new piece are shown";

    // The written piece lasts the structure's bars (4/4 at its resolution).
    int64_t bars = 0;
    for (const auto& s : p.structure.sections)
        bars += s.bars;
    // Prints the longest track's length in ticks and the file's ticks per beat, separated by a
    // space, for the parser below.
    const auto [output, code] = testing_support::runCommand (
        "/usr/bin/python3 -c \"import mido,sys\nm=mido.MidiFile(sys.argv[1])\nprint(max(sum(e.time for e in t) for t in m.tracks), m.ticks_per_beat)\" "
        + orchestraFile().getFullPathName().quoted());
    ASSERT_EQ (code, 0) << output;
    const auto fields = juce::StringArray::fromTokens (juce::String (output), " \n", "");
    const auto ticks = fields[0].getLargeIntValue(), ppq = fields[1].getLargeIntValue();
    // The bounds allow one bar short and two bars over in 4/4. With 40 bars at 480 ticks per beat,
    // the length must exceed 74880 and be no more than 80640.
    EXPECT_GT (ticks, (bars - 1) * 4 * ppq);
    EXPECT_LE (ticks, (bars + 2) * 4 * ppq);

    // A changed name no longer matches the piece: every row shows the placeholder.
    row (0).nameLabel.setText ("Otro", juce::sendNotificationSync);
    view->refresh();
    for (auto& r : view->rows)
        EXPECT_EQ (r->chordsLabel.getText(), utf8 ("Acordes: se ven al pulsar «Aplicar y orquestar»"));
}

TEST_F (StructureTab, AHostileSectionNameReachesTheKitHarmlessly)
{
    // The name holds Lua long-bracket closers, quotes, a newline and a comment marker; the test
    // follows it into the report, the Lua script and the CSV map.
    const auto hostile = utf8 ("Tema ]] \"x\" ]=] '\nos.exit(3) --");
    row (0).nameLabel.setText (hostile, juce::sendNotificationSync);
    EXPECT_EQ (p.getUndoLabel(), utf8 ("nombre de sección"));
    EXPECT_EQ (juce::String::fromUTF8 (p.structure.sections[0].name.c_str()), hostile);
    {
        const generation_kit::ClockAt at (31337);
        click (view->applyButton);
    }
    ASSERT_EQ (p.currentForm.sections.at (0).name, p.structure.sections[0].name);
    EXPECT_TRUE (p.report.contains ("Tema ]]"));

    ASSERT_TRUE (p.exportReaperKit (orchestraFile()));
    const auto script = orchestraFile().getSiblingFile ("orchestra_reaper.lua");
    // luac -p only parses the script, so a name that broke the string quoting would fail here
    // before anything runs.
    const auto [luac, luacCode] = testing_support::runCommand ("luac5.4 -p " + script.getFullPathName().quoted());
    EXPECT_EQ (luacCode, 0) << luac;
    juce::String error;
    const auto calls = testing_support::runReaperScript (script, &error);
    EXPECT_TRUE (error.isEmpty()) << error;
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.front(), std::vector<std::string> { "Undo_BeginBlock" });

    const auto map = orchestraFile().getSiblingFile ("daw_map.csv");
    // Prints how many distinct row widths the CSV has, then its row count; exactly one width means
    // every row has the same number of fields.
    const auto [csv, csvCode] = testing_support::runCommand (
        "/usr/bin/python3 -c \"import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8')))\nprint(len(set(len(r) for r in rows)), len(rows))\" "
        + map.getFullPathName().quoted());
    ASSERT_EQ (csvCode, 0) << csv;
    EXPECT_TRUE (juce::String (csv).startsWith ("1 ")) << "every line of the map has the same fields: " << csv;
}

TEST_F (StructureTab, LongChordLinesAndTheHelpPanelFitTheNarrowestWindow)
{
    {
        const generation_kit::ClockAt at (2718);
        click (view->applyButton);
    }
    // The editor is recreated for each language, since the window reads the saved language when it
    // opens.
    for (const char* language : { "es", "en" })
    {
        ASSERT_TRUE (writeLanguageSetting ("Quillmere", language));
        editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        editor->setSize (560, 620);
        editor->showCombinedTab (5);
        view = &editor->getStructureView();
        click (view->helpButton);
        ASSERT_TRUE (view->helpEditor.isVisible());
        EXPECT_EQ (view->helpButton.getButtonText(), juce::String (language) == "es" ? "Ocultar ayuda" : "Hide help");
        EXPECT_TRUE (view->helpEditor.getText().contains (juce::String (language) == "es" ? "LOS ACORDES" : "THE CHORDS"));

        for (auto* c : editor_kit::visibleComponents (*view))
            EXPECT_TRUE (editor_kit::textDoesNotFit (*c).isEmpty()) << language << ": \"" << editor_kit::shownText (*c) << "\"";
        // A line cut to fit ends at a whole chord, never inside a repeated run.
        for (auto& r : view->rows)
        {
            const auto shown = r->chordsLabel.getText();
            // A cut label, once the trailing marker is removed, must be a prefix of the full chord
            // text.
            EXPECT_TRUE (r->chordsText.startsWith (shown.upToLastOccurrenceOf (utf8 ("  \xe2\x80\xa6"), false, false)));
            // If '(' is shown but its ')' was cut off, indexOfChar gives -1 for ')', which is less
            // than the '(' index, so the check fails. A label with neither character gives -1 for
            // both and passes.
            EXPECT_GE (shown.indexOfChar (')'), shown.indexOfChar ('('));
        }
        click (view->helpButton);
        EXPECT_FALSE (view->helpEditor.isVisible());
    }
    // Removes the saved setting and returns to language 0, so later tests start from the default.
    // An earlier failed ASSERT would return before this point.
    languageSettingFile ("Quillmere").deleteFile();
    setLanguage (0);
}

TEST_F (StructureTab, TheSummaryAndTheSoundedKeysFollowTheProcessor)
{
    // The length estimate comes from the structure's tempo map at the style's middle tempo.
    const auto structure = p.getEditableStructure();
    const int tempo = View::styleTempo (p.style);
    const auto seconds = (int64_t) buildTimeline (structure, tempo, 4, 4, 480, 0, false).seconds;
    int64_t bars = 0;
    for (const auto& s : structure.sections)
        bars += s.bars;
    // Seconds are zero-padded: 125 seconds shows as "2:05".
    const auto rest = seconds % 60;
    const auto expected = juce::String ((int) structure.sections.size()) + " secciones · " + juce::String (bars) + " compases · "
                        + juce::String (seconds / 60) + ":" + (rest < 10 ? "0" : "") + juce::String (rest) + " min a "
                        + juce::String (tempo) + " bpm · tonalidad de la obra: " + View::keyText (0, 0);
    EXPECT_EQ (view->summaryLabel.getText(), utf8 (expected.toRawUTF8()));

    // The keys that sounded, as a project's generation records them per section.
    {
        const generation_kit::ClockAt at (4096);
        click (view->applyButton);
    }
    {
        const StateLock lock (p.stateLock);
        // One scale per section stands in for a generation's record, and 1 is the minor mode used
        // by keyText below.
        p.pieceScales.assign (p.structure.sections.size(), 1);
    }
    view->refresh();
    for (auto& r : view->rows)
    {
        const auto& s = p.structure.sections[(size_t) r->index];
        // Brings a negative offset into 0 to 11: an offset of -3 gives (-3 % 12 + 12) % 12 = 9.
        const auto sounded = View::keyText ((s.keyOffset % 12 + 12) % 12, 1);
        EXPECT_TRUE (r->keyBox.getText().startsWith (sounded)) << r->keyBox.getText() << " vs " << sounded;
        // The automatic item, id 1, is the only one that carries the suffix.
        EXPECT_EQ (r->keyBox.getText().endsWith (" (auto)"), r->keyBox.getSelectedId() == 1);
    }
    // Adding a section makes the structure differ from the piece, so the sounded key is no longer
    // shown.
    click (view->addButton);
    EXPECT_EQ (row (0).keyBox.getText(), row (0).keyBox.getItemText (row (0).keyBox.getSelectedItemIndex()))
        << "a structure apart from the piece shows the plain key";
    EXPECT_FALSE (row (0).keyBox.getText().startsWith (View::keyText ((p.structure.sections[0].keyOffset % 12 + 12) % 12, 1)));
}

TEST_F (StructureTab, ADuplicatedSectionShowsItsNameInTheInterfaceLanguage)
{
    // The window takes the saved interface language when it opens.
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));
    // A destructor runs even when an ASSERT below returns early, so the language file and setting
    // are always restored.
    struct AutomaticAfter { ~AutomaticAfter() { languageSettingFile ("Quillmere").deleteFile(); setLanguage (0); } } automaticAfter;
    {
        const StateLock lock (p.stateLock);
        // Set under the lock before the editor exists, so the new window builds its rows from this
        // name.
        p.structure.sections[0].name = "Exposicion"; // a name of the seven forms
    }
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setSize (680, 800);
    editor->showCombinedTab (5);
    view = &editor->getStructureView();
    editor_kit::settle(); // the rows the opening window posted

    const auto shown = row (0).nameLabel.getText();
    // The shown name differs from the stored one, which proves that a form name is translated for
    // display.
    ASSERT_NE (shown, juce::String::fromUTF8 (p.structure.sections[0].name.c_str())) << "the form's names have their English";
    click (row (0).duplicateButton);
    editor_kit::settle(); // the rows are rebuilt by a posted message
    click (row (1).duplicateButton);
    editor_kit::settle();
    EXPECT_EQ (row (1).nameLabel.getText(), shown + "'");
    // The second copy is made from the first copy, so both apostrophes follow the translated name.
    EXPECT_EQ (row (2).nameLabel.getText(), shown + "''");
    EXPECT_EQ (View::sectionNameText ("S3'"), "S3'") << "a user's own name stays as written";
}

TEST_F (StructureTab, TheSummaryFollowsTempoAndMetreAtOnce)
{
    const auto before = view->summaryLabel.getText();
    // A slower tempo for the first section lengthens the piece shown.
    auto& box = row (0).tempoBox;
    ASSERT_GT (box.getNumItems(), 2);
    // Id 2 is a non-default tempo for the first section. The summary must change after pumping
    // alone, without showing the tab again.
    box.setSelectedId (2, juce::sendNotificationSync);
    editor_kit::pumpMessages();
    EXPECT_NE (view->summaryLabel.getText(), before) << "the length follows the tempo without showing the tab again";
}
