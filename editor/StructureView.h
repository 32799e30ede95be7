#pragma once

#include "editor/MelvaneEditor.h"
#include "engine/Form.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class MelvaneProcessor;

/** The inner tab "Estructura": one row per section of the processor's
    editable structure (name, bars, metre, tempo, key, level, dynamics,
    transposition, soloist and the chords heard there in the last
    generation), a summary line, an optional help panel and the buttons that
    apply, revert, add a section and show the help. Every change records its
    undo step and writes the processor at once; refresh rebuilds every row
    from the processor. Message thread. */
class MelvaneEditor::StructureView : public juce::Component
{
public:
    /** The rows' widgets; paints one framed band per row. */
    class Lista : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        std::vector<juce::Rectangle<int>> rowAreas;
    };

    /** The widgets of one section; children of lista while the row lives. */
    struct SectionRow
    {
        juce::Label nameLabel, barsLabel, levelLabel, dynLabel, transpLabel, soloLabel, chordsLabel;
        juce::TextButton lessButton, moreButton, upButton, downButton, duplicateButton, deleteButton;
        juce::ComboBox levelBox, transpBox, soloBox, dynBox, tempoBox, meterBox, keyBox;
        std::vector<int> tempoChoices;   ///< bpm of the tempo box's items after "auto", in item order
        juce::String chordsText;         ///< the chords line whole; the label shows what fits of it
        int index = 0;
    };

    /** A column of the table: [start, end) in pixels from the table's left. */
    struct Column
    {
        int start = 0, end = 0;
        int width() const noexcept { return end - start; }
    };

    /** Every column for a table width; wide is one line a row. */
    struct Columns
    {
        bool wide = true;
        Column name, bars, meter, tempo, key, level, dyn, transp, solo, buttons;
        Column levelLabel, dynLabel, transpLabel, soloLabel;   ///< the small labels of the two-line layout
    };

    /** One chord line of a generation report: the section's bars there and its chords. */
    struct ChordLine
    {
        juce::String chords;
        int bars = 0;
    };

    explicit StructureView (MelvaneProcessor& owner);
    ~StructureView() override;

    /** Rebuilds every row, the key choices and the summary from the processor. */
    void refresh();
    void resized() override;

    /** The chord text shortened to its longest repeated run, "(A  –  B) ×2". */
    static juce::String compressChords (const juce::String& chords);
    /** The report's chord lines: "<name> (<bars>c, <key>): <chords>" with
        digits-only bars; lines of any other shape are skipped. */
    static std::vector<ChordLine> parseChordLines (const juce::String& report);
    static Columns computeColumns (int width);
    /** "Do mayor": the translated pitch-class name and the scale in lower case. */
    static juce::String keyText (int pitchClass, int scale);
    /** A stored section name as shown: the form's names translated, with the
        primes of a duplicated section ("Exposicion''") kept after them. */
    static juce::String sectionNameText (const std::string& name);
    static juce::String helpText();
    /** The chords line as far as it fits the label (squeezed to 60 % at
        most), cut at a chord and ended with "…" when it does not fit whole. */
    static juce::String fittedChords (const juce::String& text, juce::Label& label);
    /** The middle of the style's tempo range, rounded toward zero. */
    static int styleTempo (int style);

    std::function<void()> onStructureChanged;
    /** Orchestrates the piece; true when a new piece is in place. */
    std::function<bool()> onGenerateRequest;
    bool helpShown = false;

    MelvaneProcessor* processor;
    std::vector<std::unique_ptr<SectionRow>> rows;
    juce::GroupComponent sectionsGroup, helpGroup;
    juce::Label hdrName, hdrBars, hdrMeter, hdrTempo, hdrKey, hdrLevel, hdrDyn, hdrTransp, hdrSolo;
    juce::Viewport viewport;
    Lista lista;
    juce::TextButton applyButton, revertButton, addButton, helpButton;
    juce::Label summaryLabel;
    juce::TextEditor helpEditor;
    /** What the last "Aplicar y orquestar" did, shown on this tab; hidden
        while empty. While chapter music takes the generations and there is
        no such outcome to show, it says so instead. */
    juce::Label resultLabel;

private:
    void buildRow (SectionRow& row, const Section& section, const ChordLine* chords);
    void wireRow (SectionRow& row);
    void rebuildKeyChoices();
    void updateSummary();
    void layoutRows();
    int workTonic();
    /** A row action: when the row's section still exists, the undo step
        label and change on the structure. False when nothing changed. */
    bool editSection (const SectionRow& row, const char* label, const std::function<bool (std::vector<Section>&, size_t)>& change);
    void applyStructure();
    void showResult (const juce::String& text);
    /** Drops an outcome its step's undo (or a later piece) made untrue, and
        shows or drops the note that "Generar" recomposes a chapter. */
    void followResult();
    void revertStructure();
    void addSection();
    void toggleHelp();
    void postKeyChoices();
    /** Keeps the header's undo button current after a change made here. */
    void undoStepsChanged();

    Form resultPiece;          ///< the form of the piece the shown outcome describes
    bool resultIsPiece = false; ///< the outcome names a piece (else it says none was made)
    juce::String holdNote;     ///< the chapter note while the result line shows it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StructureView)
};
