#include "editor/MelvaneEditor.h"

#include "editor/OutgoingDrag.h"

#include <vector>

namespace
{
    /** The launched choosers, kept alive until their callback has run.
        Message thread only. */
    std::vector<std::unique_ptr<juce::FileChooser>>& openChoosers()
    {
        static std::vector<std::unique_ptr<juce::FileChooser>> list;
        return list;
    }
}

void launchFileChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                        std::function<void (const juce::FileChooser&)> callback)
{
    auto* raw = chooser.get();
    openChoosers().push_back (std::move (chooser));
    raw->launchAsync (flags, [raw, callback = std::move (callback)] (const juce::FileChooser& finished)
    {
        if (callback)
            callback (finished);
        juce::MessageManager::callAsync ([raw] { releaseFileChooser (raw); });
    });
}

void releaseFileChooser (const juce::FileChooser* chooser)
{
    auto& list = openChoosers();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == chooser)
        {
            list.erase (it);
            return;
        }
}

int openFileChooserCount()
{
    return (int) openChoosers().size();
}

void MelvaneEditor::FullDragButton::mouseDown (const juce::MouseEvent& e)
{
    juce::StringArray files;
    if (filesForDrag && filesForDrag (files) && ! files.isEmpty())
    {
        outgoing_drag::start (files, *this);
        return;
    }
    juce::TextButton::mouseDown (e);
}
