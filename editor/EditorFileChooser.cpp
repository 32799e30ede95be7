/*
 * Opens file dialogs asynchronously, counts how many are open, and starts outgoing file drags from
 * the editor's drag button. Where the platform has a native dialog, a juce::FileChooser is created
 * and held in a static list from launch until a message posted after its callback removes it.
 * Otherwise TypedNameFileDialog is used, and the integer counter tracks it from launch until its
 * callback. openFileChooserCount adds both kinds together. The list and the counter are used on
 * the message thread only.
 */
#include "editor/MelvaneEditor.h"

#include "editor/OutgoingDrag.h"
#include "editor/TypedNameFileDialog.h"

#include <vector>

namespace
{
    /** The system's dialogs launched, kept alive until their callback has
        run. Message thread only. */
    std::vector<std::unique_ptr<juce::FileChooser>>& systemChoosers()
    {
        // A function-local static, so the list is created on first use.
        static std::vector<std::unique_ptr<juce::FileChooser>> list;
        return list;
    }

    /** The program's own dialogs open. Message thread only. */
    int ownDialogsOpen = 0;

    // Erasing the entry destroys the chooser it owns. A pointer that is not in the list, for
    // instance one already released, is ignored.
    void releaseSystemChooser (const juce::FileChooser* chooser)
    {
        auto& list = systemChoosers();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == chooser)
            {
                list.erase (it);
                return;
            }
    }
}

void launchFileChooser (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                        std::function<void (const juce::File&)> done)
{
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        // The counter is raised before the dialog opens, so the count includes it from launch. The
        // callback lowers it again before calling done.
        ++ownDialogsOpen;
        TypedNameFileDialog::launch (title, start, patterns, flags, [done = std::move (done)] (const juce::File& file)
        {
            --ownDialogsOpen;
            if (done)
                done (file);
        });
        return;
    }
    // The system's dialog hands back whole paths, which File reads as they are.
    auto chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
    // The raw pointer is taken before the unique_ptr moves into the list. The list then owns the
    // chooser, and the pointer stays valid until releaseSystemChooser erases it.
    auto* raw = chooser.get();
    systemChoosers().push_back (std::move (chooser));
    raw->launchAsync (flags, [raw, done = std::move (done)] (const juce::FileChooser& finished)
    {
        if (done)
            done (finished.getResult());
        // The erase is posted rather than done here, so the FileChooser is not destroyed while its
        // own callback is still running.
        juce::MessageManager::callAsync ([raw] { releaseSystemChooser (raw); });
    });
}

int openFileChooserCount()
{
    // A system chooser whose callback has run but whose posted release has not yet been handled is
    // still counted.
    return (int) systemChoosers().size() + ownDialogsOpen;
}

void MelvaneEditor::FullDragButton::mouseDown (const juce::MouseEvent& e)
{
    juce::StringArray files;
    // A drag starts only when a provider is set, returns true and lists at least one file. In
    // every other case the press reaches the normal TextButton handling.
    if (filesForDrag && filesForDrag (files) && ! files.isEmpty())
    {
        outgoing_drag::start (files, *this);
        return;
    }
    juce::TextButton::mouseDown (e);
}
