#include "editor/MelvaneEditor.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace
{
    const juce::Colour mainTabColour (0xa8101219);
    const juce::Colour innerTabColour (0x00000000);
    const juce::Colour background (0xff15171c);
}

juce::AudioProcessorEditor* MelvaneEditor::create (MelvaneProcessor& owner)
{
    return new MelvaneEditor (owner);
}

MelvaneEditor::MelvaneEditor (MelvaneProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // Every text below is built in the saved language.
    setLanguage (languageIndexFromSetting (readLanguageSetting (MelvaneProcessor::productName)));

    for (const char* name : { "Capítulo", "Escuchar y editar", "Exportación", "Equilibrio" })
        mainTabs.addTab (tr (name), mainTabColour, pages.add (new juce::Component()), false);
    mainTabs.addTab (tr ("Avanzado"), mainTabColour, &advancedTabs, false);

    advancedTabs.setOutline (0);
    advancedTabs.setTabBarDepth (28);
    advancedTabs.setName ("corvel.avanzado");
    for (const char* name : { "Melodía base", "Estructura", "Recetas" })
        advancedTabs.addTab (tr (name), innerTabColour, pages.add (new juce::Component()), false);

    addAndMakeVisible (mainTabs);

    int width, height, tab;
    {
        const StateLock lock (processor.stateLock);
        processor.stateRestoredHook = [this] { refreshAllViews(); };
        processor.learnedStyleChangedHook = [this] { refreshAllViews(); };
        processor.recipesChangedHook = [this] { refreshAllViews(); };
        width = processor.windowWidth;
        height = processor.windowHeight;
        tab = processor.windowTab;
    }

    setResizable (true, true);
    setResizeLimits (560, 620, 4096, 4096);
    setSize (juce::jlimit (560, 4096, width), juce::jlimit (620, 4096, height));
    showCombinedTab (tab);

    tabWatcher.owner = this;
    tabWatcher.startTimer (400);
}

MelvaneEditor::~MelvaneEditor()
{
    tabWatcher.stopTimer();

    const StateLock lock (processor.stateLock);
    processor.stateRestoredHook = nullptr;
    processor.learnedStyleChangedHook = nullptr;
    processor.recipesChangedHook = nullptr;
}

void MelvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (MelvaneProcessor::productName, getLocalBounds().removeFromTop (headerHeight).reduced (14, 0),
                juce::Justification::centredLeft);
}

void MelvaneEditor::resized()
{
    const StateLock lock (processor.stateLock);
    processor.windowWidth = getWidth();
    processor.windowHeight = getHeight();

    auto area = getLocalBounds();
    area.removeFromTop (headerHeight);
    mainTabs.setBounds (area);
}

void MelvaneEditor::refreshAllViews()
{
    repaint();
}

int MelvaneEditor::getCombinedTabIndex() const
{
    const int main = mainTabs.getCurrentTabIndex();
    return main == advancedTabIndex ? advancedTabIndex + juce::jmax (0, advancedTabs.getCurrentTabIndex()) : main;
}

void MelvaneEditor::showCombinedTab (int index)
{
    const int last = advancedTabIndex + advancedTabs.getNumTabs() - 1;
    index = juce::jlimit (0, last, index);

    if (index >= advancedTabIndex)
    {
        advancedTabs.setCurrentTabIndex (index - advancedTabIndex);
        mainTabs.setCurrentTabIndex (advancedTabIndex);
    }
    else
    {
        mainTabs.setCurrentTabIndex (index);
    }
}

void MelvaneEditor::TabWatcher::timerCallback()
{
    if (owner == nullptr)
        return;

    const int index = owner->getCombinedTabIndex();
    if (index == lastIndex)
        return;

    lastIndex = index;
    const StateLock lock (owner->processor.stateLock);
    owner->processor.windowTab = index;
}
