#pragma once

#include "editor/WrappingLabel.h"
#include "editor/EditorEscenas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class MelvaneProcessor;
namespace corvel { class SesionLibro; }

/** The tab "Capítulo": a writer's road from a book file to the music of one
    chapter, in four numbered steps (the chapter and its reading speed; the
    analysis by an AI service, an outside chat or the built-in lexicon; the
    scenes; the chapter's music, its export and the whole-book run). The view
    keeps no book data: it shows the processor's book session and each action
    is one session operation followed by a message. The scenes table's model
    is the view itself. Message thread only. */
class CapituloView : public juce::Component,
                     public juce::TableListBoxModel,
                     private juce::Timer
{
public:
    CapituloView (MelvaneProcessor& owner, corvel::SesionLibro& bookSession);
    ~CapituloView() override;

    /** Brings every control up to date from the session, under the state lock. */
    void refresh();
    /** Opens a loose chapter (.txt, .md, .docx) or a book (.epub). */
    void openChapterFile (const juce::File& file);

    void analyse();
    void copyPrompt();
    void pasteReply();
    void generateMusic();
    void exportChapter();
    /** Shows the chapter folder in the system file browser. */
    void openChapterFolder();
    /** Opens the scene editor over the whole view at that scene. */
    void showSceneEditor (int sceneIndex);

    // The analysis settings: route, model, server and key.
    void refreshServiceSettings();
    void requestModelList();
    void fillModelCombo (const juce::StringArray& names, const juce::String& error);

    // The whole-book run.
    void startWholeBook();
    void updateBookRunControls();
    /** The plan of a whole-book run on the status line, armed for "Empezar". */
    void showBookRunPlan();
    /** The service address a run started now would send the chapters to
        (empty for a route without network). */
    juce::String bookRunAddress() const;

    /** The first line of step 1: the chapter's title, paragraphs, words and reading time. */
    juce::String chapterInfoText() const;

    void resized() override;

    // juce::TableListBoxModel: the scenes table.
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;

    /** Called after this view composed the chapter music and whenever a
        whole-book run composed a chapter; set by the editor shell. */
    std::function<void()> onMusicGenerated;

    /** Asks the user whether a service address that came with the project
        (not typed by the user) may receive the API key; answers through
        the callback. The default asks in an asynchronous dialog; tests
        replace it. */
    std::function<void (const juce::String& address, std::function<void (bool)> answer)> confirmServerAddress;

    /** Failure messages; every other message has the look and feel's label colour. */
    static constexpr juce::uint32 failureColour = 0xffe07a6a;

    MelvaneProcessor* processor;
    corvel::SesionLibro* session;

    juce::GroupComponent chapterGroup, analysisGroup, scenesGroup, musicGroup;
    juce::TextButton openButton, analyseButton, cancelButton, copyPromptButton, pasteReplyButton, modelsButton,
                     editScenesButton, generateButton, exportButton, openFolderButton;
    juce::Label bookChapterLabel;
    juce::ComboBox bookChapterBox;
    juce::TextButton wholeBookButton;
    bool bookRunConfirm = false;
    bool bookRunPlanAudio = true;  ///< the audio choice the plan on screen was made with
    int bookRunPlanRoute = -1;     ///< and its analysis route
    juce::String bookRunPlanAddress; ///< and the service address it named
    int32_t lastCompositions = 0;
    bool runShown = false;         ///< the controls are locked for a run in progress
    juce::String chapterListKey;
    juce::Label chapterInfoLabel, readingCaption, viaCaption, modelCaption, serverCaption, keyCaption, cutCaption,
                analysisLabel, recipeCaption, tonicCaption;
    WrappingLabel statusLabel, musicLabel; ///< messages that grow with the book: wrapped whole
    juce::ComboBox readingBox, viaBox, modelBox, cutBox, recipeBox, tonicBox;
    juce::TextEditor serverEditor, keyEditor;
    juce::ToggleButton withAudioToggle, themesToggle;
    juce::TableListBox scenesTable;
    /** The analysis and music messages scroll inside these when even the
        height the layout can give them is not enough for their text. */
    juce::Viewport statusScroller, musicScroller;
    bool renderPending = false;
    int32_t musicLineChapter = -1; ///< the session's chapter generation the music line was written for
    int32_t lastSegmentShown = 0;
    int32_t playingScene = -1;
    /** Callbacks handed to the session hold weak copies: no-ops once the view is gone. */
    std::shared_ptr<int32_t> aliveToken;
    /** The scene editor: a hidden child over the whole view while it is closed. */
    EditorEscenas sceneEditor;

    /** Puts a message in a label: red for a failure, else the label colour. */
    void showMessage (juce::Label& label, const juce::String& text, bool failure = false);
    /** Shows the session's notice (what a restore, a chapter's opening or an
        export found out) on the status line, once. */
    void showSessionNotice();

private:
    void timerCallback() override;
    void buildChapterGroup();
    void buildAnalysisGroup();
    void buildScenesGroup();
    void buildMusicGroup();
    void setTooltips();
    /** The groups with extra height for the analysis messages (on a narrow
        window, where they sit under the analysis rows) and the music messages. */
    void layOutGroups (int extraAnalysisHeight, int extraMusicHeight);
    /** A message in its scroller over area: the label as tall as its text, at least the area. */
    static void placeMessage (juce::Viewport& scroller, WrappingLabel& label, juce::Rectangle<int> area);
    void layOutChapterGroup (juce::Rectangle<int> content);
    void layOutAnalysisGroup (juce::Rectangle<int> content);
    void layOutScenesGroup (juce::Rectangle<int> content);
    void layOutMusicGroup (juce::Rectangle<int> content);
    void chooseBookChapter();
    void chooseReadingSpeed();
    void chooseRoute();
    void commitModel();
    /** Stores the typed address as the route's; false, with the refusal on
        the status line, when it may not be used. */
    bool commitServer();
    /** Whether the address field holds text the user typed and has not committed. */
    bool serverFieldEdited() const;
    void commitKey();
    /** Stores the key field's text for the route when it changed; a store
        that could not change the file says where the old key still is, and
        one that met an unreadable key file says where it was set aside or
        why it was left as it was. */
    void storeTypedKey();
    /** Runs then when the route may use the session's service address: at
        once unless a keyed route would send its key to an address the user
        has not confirmed in this window. */
    void withConfirmedServer (std::function<void()> then);
    void startAnalysis();
    void sendModelListRequest();
    void bookRunStep();
    bool bookRowShown() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapituloView)
};
