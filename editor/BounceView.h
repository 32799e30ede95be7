#pragma once

#include "editor/MelvaneEditor.h"
#include "engine/BounceSettings.h"
#include "export/ExportSummary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MelvaneProcessor;

/** The tab "Exportación": how the piece leaves the plug-in for a DAW. The
    options for all tracks, the key map file, one instrument at a time (its
    note range, its techniques' keyswitch notes or its strokes' notes, and
    the bars from which a technique applies) and the summary of the export
    tracks with the written DAW guide. Every setting lives in the processor's
    BounceSettings: the view reads it under the state lock and writes it there
    after an undo step; it keeps no copy beyond the widgets it rebuilds.
    Message thread. */
class MelvaneEditor::BounceView : public juce::Component,
                                  public juce::TableListBoxModel
{
public:
    explicit BounceView (MelvaneProcessor& owner);
    ~BounceView() override;

    /** Re-reads the part from partBox, then rebuilds every editor and the summary. */
    void refresh();
    void resized() override;

    /** exportPart limited to the per-part lists: every editor works on this part (24..35 percussion). */
    int shownPart() const;

    // The instrument's editors.
    void rebuildTechniqueRows();
    void rebuildRangeEditors();
    void rebuildSpanRows();
    void updateMapWarnings();
    /** Commits the note typed in technique row r (Return or focus loss). */
    void commitTechniqueNote (int row);
    /** "Poner C-1…E-1": notes 12, 13, … for the part's techniques in order. */
    void setDefaultKeys();
    /** "+ tramo": a span four bars after the last stored one, technique 2. */
    void addSpan();
    /** Commits span row r; the row's own span is the one changed. */
    void commitSpan (int row);
    void removeSpan (int row);
    /** Rebuilds rows once the current callback has returned, so no row is
        deleted from inside its own handler; nothing once the view is gone. */
    void postRebuild (void (*rebuild) (BounceView&));
    /** Commits a typed range bound: 0 low, 1 high. */
    void applyNoteRange (int bound);

    // The summary and the DAW guide.
    void rebuildSummary();
    /** Writes the DAW guide as "bounce.txt" in the user's documents folder. */
    void writeGuide();

    /** Writes the key map into the file a save dialog chose (with ".txt" added when missing). */
    void saveKeyMap (const juce::File& chosen);
    /** Reads a key map file; refreshes the view when it changed anything. */
    void loadKeyMap (const juce::File& file);
    /** chosen, or chosen with ".txt" appended when its name does not end in ".txt". */
    static juce::File keyMapFileFor (const juce::File& chosen);

    // Table model.
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int column) override;
    /** The text cell column (1..8) of a row shows: "! " before the track name of a row with warnings. */
    static juce::String shownCellText (const ExportSummaryRow& row, int column);
    /** Grey cells: an empty text, "-", or no notes ("0" in column 3). */
    static bool isGreyCell (const ExportSummaryRow& row, int column);

    /** One technique (or stroke) of the part shown: its name and its note. */
    struct TechniqueRow
    {
        juce::TextEditor nameEditor, noteEditor;
    };

    /** One span of the part shown. It keeps the span it was built from, so
        that a commit or a removal finds the stored span even after the user
        changed the row's widgets. */
    struct SpanRow
    {
        TechniqueSpan shown;
        juce::TextEditor barEditor;
        juce::ComboBox techniqueBox;
        juce::TextButton removeButton;
    };

    MelvaneProcessor* processor;
    int exportPart = 0;
    std::vector<std::unique_ptr<TechniqueRow>> techniqueRows;
    std::vector<std::unique_ptr<SpanRow>> spanRows;
    juce::ComboBox partBox;
    juce::ToggleButton splitToggle, oneChannelToggle, vibratoToggle, bendToggle, layerToggle;
    juce::TextEditor vibratoCcEditor, bendRangeEditor;
    juce::Label semitonesLabel;
    juce::TextEditor leadEditor, lengthEditor;
    juce::Label leadLabel, lengthLabel, keyMapLabel, noSpansLabel, rangeLabel, rangeToLabel;
    juce::TextEditor rangeLowEditor, rangeHighEditor;
    juce::TextButton addSpanButton, defaultKeysButton, writeGuideButton, saveMapButton, loadMapButton;
    juce::Label statusLabel, mapWarningsLabel;
    juce::GroupComponent optionsGroup, partGroup, techniquesGroup, spansGroup, summaryGroup;
    juce::TextEditor summaryEditor;
    juce::TableListBox summaryTable;
    std::vector<ExportSummaryRow> summaryRows;
    bool refreshing = false;

    /** Spans shown at most; the others stay stored and exported. */
    static constexpr int maxShownSpans = 20;

private:
    void buildWidgets();
    void buildSummaryTable();
    void wireOptions();
    void onPartChosen();
    /** The option widgets from the processor, without notifications. */
    void showOptions();
    /** Commits the vibrato controller (bound 127) or the bend range (24) typed in an editor. */
    void commitOptionNumber (juce::TextEditor& editor, int32_t BounceSettings::* field, int maximum, const char* label);
    void commitKeyswitchTiming (juce::TextEditor& editor, int32_t BounceSettings::* field);
    /** Runs a span row's commit after its callback has returned: the rebuild deletes the row. */
    void postSpanRowAction (SpanRow* row, bool remove);
    /** The stored span a row shows: its index in the part's list, or -1. */
    int findStoredSpan (const TechniqueSpan& shown) const;
    bool isPercussionShown() const { return shownPart() >= firstPercussionPart; }
    void layOutOptions (juce::Rectangle<int> group, int contentWidth);
    void layOutPartGroup (juce::Rectangle<int> group);
    void layOutTechniqueRows (juce::Rectangle<int> group);
    void layOutSpanRows (juce::Rectangle<int> group);
    void layOutSummary (juce::Rectangle<int> group);

    JUCE_DECLARE_NON_COPYABLE (BounceView)
};
