#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The program's file dialog where the system offers none: JUCE's file
    browser in a dialog window, with the file taken as the system reads the
    name typed (or clicked) in it: joined to the folder shown as text, so a
    leading "~" is part of the name ("~borrador" is a file of that name in
    that folder) and ".." is left to the system. JUCE's own dialog joins the
    name with File::getChildFile, which reads "~borrador" as a home folder;
    its "New Folder" does the same with the folder's name. Only one file is
    chosen (no multiple selection). Message thread. */
class TypedNameFileDialog final : public juce::Component,
                                  private juce::FileBrowserListener
{
public:
    /** flags: juce::FileBrowserComponent flags (openMode or saveMode,
        canSelectFiles, warnAboutOverwriting). */
    TypedNameFileDialog (const juce::File& start, const juce::String& patterns, int flags);
    ~TypedNameFileDialog() override;

    /** Shows a dialog window of its own, modal; done gets the file chosen,
        or an empty File when the window closes without one. */
    static void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                        std::function<void (const juce::File&)> done);

    /** The file the dialog gives now: the folder shown and the name as typed. */
    juce::File chosenFile() const;

    void resized() override;

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override { confirm(); }
    void browserRootChanged (const juce::File&) override { selectionChanged(); }

    bool isSaving() const noexcept { return (flags & juce::FileBrowserComponent::saveMode) != 0; }
    bool acceptable (const juce::File& file) const;
    /** The OK button: the file chosen, after the question about replacing one where asked for. */
    void confirm();
    /** Return in the name box: a folder named so is opened, anything else confirmed. */
    void nameReturned();
    void askForNewFolder();
    void makeFolder (const juce::String& typed);
    void finish (int result, const juce::File& file);

    const int flags;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::TextButton okButton, cancelButton, newFolderButton;
    juce::TextEditor* nameBox = nullptr; ///< the browser's own box for the file's name
    std::function<void (const juce::File&)> chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypedNameFileDialog)
};
