#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class MelvaneProcessor;
namespace corvel { class SesionLibro; struct Escena; }

/** The scene editor: an opaque panel over the whole chapter view where the
    user corrects the chapter's analysis scene by scene (start paragraph,
    recipe, tension, mood, agitation, tempo class, mode, summary, characters,
    place, ambience), joins a scene with the next and splits one at a chosen
    paragraph. Every change goes at once into the scenes of the book session's
    analysis under the processor's state lock, and then through
    corvel::SesionLibro::scenesEdited (after the lock), which marks the chapter
    music out of date; scene edits are not undo steps. The panel keeps no copy
    of the scenes: it reads them back from the session whenever it shows one.

    Text fields commit on Return or when the keyboard focus leaves them (and
    on "Listo"), never on each keystroke. A commit, a slider move or a box
    choice that leaves the scene as it was changes nothing, so the chapter
    music is not marked out of date by merely visiting a field.

    What the host (the chapter view) must do:
    - add it as a hidden child covering its whole local bounds, and set onDone
      (hide the panel, refresh, select row selectedScene in its table);
    - to open it at scene i: scenesList.updateContent(), selectScene (i),
      setVisible (true), toFront (true).

    Message thread only. The session and the processor must outlive it. */
class EditorEscenas : public juce::Component,
                      public juce::ListBoxModel
{
public:
    EditorEscenas (MelvaneProcessor& processor, corvel::SesionLibro& session);
    ~EditorEscenas() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The scene count of the session's analysis (0 when it is not ok), read under the state lock. */
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** Shows scene index (clamped to the scenes; 0 without scenes): selects
        its row, fills every field from it and lists its paragraphs. */
    void selectScene (int index);

    /** Applies edit to the selected scene in the session's analysis, under
        the state lock; scenesEdited and a repaint of its row follow when the
        scene changed. Nothing while loading or without a valid scene. */
    void editSelectedScene (const std::function<void (corvel::Escena&)>& edit);

    /** The characters field's text as the scene's characters: split at ",",
        trimmed, empty pieces dropped, the first three kept in order. */
    void applyCharactersText();

    /** Commits the four text fields (each only changes the scene when its
        text differs from the scene's). "Listo" calls it before onDone. */
    void commitTextFields();

    /** The paragraph list's model: the paragraphs of the owner's selected
        scene, each under the state lock. */
    class Parrafos : public juce::ListBoxModel
    {
    public:
        explicit Parrafos (EditorEscenas& ownerPanel) : owner (ownerPanel) {}

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;
        juce::String getTooltipForRow (int row) override;

        EditorEscenas& owner;
    };

    /** A one-line text field that commits through onCommit on Return and at
        the moment the keyboard focus leaves it, before the component taking
        the focus acts (so a click on another scene commits to this one). */
    class CommitField : public juce::TextEditor
    {
    public:
        CommitField();
        void focusLost (FocusChangeType cause) override;
        /** Commits at once: the base would post the Return to a later message. */
        void returnPressed() override;

        std::function<void()> onCommit;

        /** Shows a scene's text, remembered as what the scene holds. */
        void showText (const juce::String& text);
        /** True when the user typed something else than the shown text. */
        bool changedByUser() const { return getText() != shownText; }
        /** The typed text became the scene's. */
        void markCommitted() { shownText = getText(); }

    private:
        juce::String shownText;
    };

    /** Run by "Listo" after the text fields are committed. */
    std::function<void()> onDone;

    /** The session's scenes may have changed under the panel (an analysis
        arrived): when they differ from the ones it shows, it shows them
        afresh, dropping what was typed for the old scenes. */
    void followSession();

private:
    MelvaneProcessor* processor;
    corvel::SesionLibro* session;

public:
    int selectedScene = 0;
    /** Set while the fields are being filled: edits and start changes are ignored. */
    bool loading = false;

    Parrafos paragraphsModel { *this };

    juce::Label titleLabel, hintLabel;
    juce::TextButton doneButton, mergeButton, splitButton;
    juce::GroupComponent scenesGroup, sceneGroup, paragraphsGroup;
    juce::ListBox scenesList, paragraphsList;

    juce::Label startLabel, sceneInfoLabel, summaryLabel, recipeLabel, tensionLabel, moodLabel,
                agitationLabel, rhythmLabel, modeLabel, charactersLabel, placeLabel, ambienceLabel;
    juce::ComboBox startBox, recipeBox, rhythmBox, modeBox;
    juce::Slider tensionSlider, moodSlider, agitationSlider;
    CommitField summaryEditor, charactersEditor, placeEditor, ambienceEditor;

private:
    /** Fills the fields from the selected scene (loading set meanwhile). */
    void showSelectedScene();
    /** The session's scenes as the panel last showed or wrote them. */
    std::vector<corvel::Escena> shownScenes;
    bool shownAnalysisOk = false;
    /** Remembers the session's scenes as shown. Under the state lock. */
    void noteShownScenes();
    void updateOperationButtons();
    void mergeWithNext();
    void splitAtSelectedParagraph();
    void moveStart();
    /** After an operation that changed the scenes: tell the session, reload the list, select index. */
    void scenesChanged (int indexToSelect);
    bool validScene() const;

    void buildControls();
    void layoutSceneFields (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEscenas)
};
