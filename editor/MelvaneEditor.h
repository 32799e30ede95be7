#pragma once

#include "editor/DeadKeyComposer.h"
#include "editor/MelvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class CapituloView;
class MelvaneProcessor;
class EquilibrioView;

/** The main plug-in's editor window: a 44-pixel header (title, language box,
    project menu, the undo and A/B buttons) over the tabs of the interface.
    It applies the saved language before it builds anything, wires the views
    to one another and to the processor's three callbacks (cleared again
    before its views go), remembers its size and shown tab in the processor,
    and takes files dropped on it. Message thread. */
class MelvaneEditor : public juce::AudioProcessorEditor,
                      public juce::FileDragAndDropTarget
{
public:
    class OrchestrateView;
    class RecipesView;
    class BaseGenView;
    class StructureView;
    class BounceView;

    /** A button that drags files out to the host: when filesForDrag gives at
        least one path, a press starts an outward drag of those files;
        otherwise the press is a plain click. */
    class FullDragButton : public juce::TextButton
    {
    public:
        std::function<bool (juce::StringArray&)> filesForDrag;
        void mouseDown (const juce::MouseEvent&) override;
    };

    explicit MelvaneEditor (MelvaneProcessor& owner);
    ~MelvaneEditor() override;

    /** The processor's editor factory: a new editor for owner. */
    static juce::AudioProcessorEditor* create (MelvaneProcessor& owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Refreshes every view from the processor, then the undo button. */
    void refreshAllViews();
    /** Enabled exactly while the undo history has steps; the text names the newest. */
    void updateUndoButton();
    /** The processor's content notification: the views that show what
        changed (the base melody, the bank's instruments, or everything
        after a project replaced the open one) follow it. */
    void followContentChange (int changes);
    /** Says on the listen tab's status line, after before when given, what
        the last load refused or left out that no window has told yet;
        false when there is nothing to tell. */
    bool tellLoadNotice (const juce::String& before = {});
    /** Stores the shown tab and the window size in the processor. */
    void rememberWindow();
    void showProjectMenu();
    /** Writes the language box's choice to the language file and tells the
        user that it applies from the next window. */
    void applyLanguageChoice();

    /** The shown tab as one index: a main tab, or while "Avanzado" is shown,
        its index plus the index of the shown inner tab (0..6). */
    int getCombinedTabIndex() const;
    void showCombinedTab (int index);

    OrchestrateView& getOrchestrateView() noexcept { return *orchestrateView; }
    EquilibrioView& getEquilibrioView() noexcept { return *equilibrioView; }
    RecipesView& getRecipesView() noexcept { return *recipesView; }
    BaseGenView& getBaseGenView() noexcept { return *baseGenView; }
    StructureView& getStructureView() noexcept { return *structureView; }
    BounceView& getBounceView() noexcept { return *bounceView; }
    CapituloView& getCapituloView() noexcept { return *capituloView; }
    juce::ComboBox& getLanguageBox() noexcept { return languageBox; }
    juce::TabbedComponent& getMainTabs() noexcept { return mainTabs; }
    juce::TabbedComponent& getAdvancedTabs() noexcept { return advancedTabs; }
    MelvaneLookAndFeel& getMelvaneLookAndFeel() noexcept { return lookAndFeel; }

    static constexpr int headerHeight = 44;
    /** The listen-and-edit tab, whose status line tells what a load found. */
    static constexpr int listenTabIndex = 1;

private:
    /** Every 400 ms stores the shown tab in the processor, brings a tab shown
        without a click up to date and keeps the undo button's text current. */
    struct TabWatcher : juce::Timer
    {
        MelvaneEditor* owner = nullptr;
        void timerCallback() override;
    };

    /** Tabs that tell the window the moment another tab is shown. */
    struct ShownTabs : juce::TabbedComponent
    {
        ShownTabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}
        std::function<void()> onTabShown;
        void currentTabChanged (int, const juce::String&) override
        {
            if (onTabShown)
                onTabShown();
        }
    };

    /** Brings the newly shown tab's view up to date with the processor. */
    void followShownTab();
    int tabUpToDate = -1; ///< the combined index of the tab last brought up to date

    MelvaneProcessor& processor;
    MelvaneLookAndFeel lookAndFeel;
    DeadKeyComposer deadKeys; ///< accented letters from dead keys in every text field
    juce::Rectangle<int> headerArea;
    juce::Image scaledBackground;  ///< the backdrop at the window's size, made when the size changes
    juce::ComboBox languageBox;
    juce::TextButton projectButton;
    int titleRight = 0;
    juce::TooltipWindow tooltipWindow { this, 700 };
    ShownTabs mainTabs;
    ShownTabs advancedTabs;
    std::unique_ptr<OrchestrateView> orchestrateView;
    std::unique_ptr<EquilibrioView> equilibrioView;
    std::unique_ptr<RecipesView> recipesView;
    std::unique_ptr<BaseGenView> baseGenView;
    std::unique_ptr<StructureView> structureView;
    std::unique_ptr<BounceView> bounceView;
    std::unique_ptr<CapituloView> capituloView;
    TabWatcher tabWatcher;

    static constexpr int advancedTabIndex = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvaneEditor)
};

/** Asks for a file, asynchronously (flags: juce::FileBrowserComponent
    flags; 5 opens files, 6 saves one; warnAboutOverwriting asks before a
    file is replaced). The system's own dialog where there is one (it gives
    whole paths); else TypedNameFileDialog, which reads a name typed in it as
    the system does. done gets the file chosen, or an empty File when none
    was; callers tie it to their own lifetime. Message thread. */
void launchFileChooser (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                        std::function<void (const juce::File&)> done);
/** [tests] The number of choosers launched whose callback has not run yet. */
int openFileChooserCount();
