#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MelvaneProcessor;

/** The main plug-in's editor window: a header with the product name and the
    tabs of the interface. This shell applies the saved language before it
    builds anything, wires the processor's three view callbacks, and remembers
    its size and shown tab in the processor; the views fill its tabs as they
    are built. Message thread. */
class MelvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit MelvaneEditor (MelvaneProcessor& owner);
    ~MelvaneEditor() override;

    /** The processor's editor factory: a new editor for owner. */
    static juce::AudioProcessorEditor* create (MelvaneProcessor& owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Refreshes every view from the processor (the state-restored callback). */
    void refreshAllViews();

    /** The shown tab as one index: a main tab, or while "Avanzado" is shown,
        its index plus the index of the shown inner tab (0..6). */
    int getCombinedTabIndex() const;
    void showCombinedTab (int index);

    static constexpr int headerHeight = 44;

private:
    /** Every 400 ms stores the shown tab in the processor. */
    struct TabWatcher : juce::Timer
    {
        MelvaneEditor* owner = nullptr;
        int lastIndex = -1;
        void timerCallback() override;
    };

    MelvaneProcessor& processor;
    juce::TabbedComponent mainTabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TabbedComponent advancedTabs { juce::TabbedButtonBar::TabsAtTop };
    juce::OwnedArray<juce::Component> pages;
    TabWatcher tabWatcher;

    static constexpr int advancedTabIndex = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvaneEditor)
};
