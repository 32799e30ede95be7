#include "editor/TypedNameFileDialog.h"

#include "platform/NamesInFolders.h"

#include <memory>

namespace
{
    constexpr int buttonHeight = 26;

    /** The browser's box for the file's name: its one text editor of its own
        (the folder box is a combo box). */
    juce::TextEditor* nameBoxOf (juce::FileBrowserComponent& browser)
    {
        for (auto* child : browser.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                return editor;
        return nullptr;
    }
}

TypedNameFileDialog::TypedNameFileDialog (const juce::File& start, const juce::String& patterns, int browserFlags)
    : flags (browserFlags),
      filter ((browserFlags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
              (browserFlags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
      browser (browserFlags & ~juce::FileBrowserComponent::canSelectMultipleItems, start, &filter, nullptr),
      okButton (browser.getActionVerb()),
      cancelButton (TRANS ("Cancel")),
      newFolderButton (TRANS ("New Folder"))
{
    addAndMakeVisible (browser);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    addChildComponent (newFolderButton);
    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { finish (0, {}); };
    newFolderButton.onClick = [this] { askForNewFolder(); };

    nameBox = nameBoxOf (browser);
    jassert (nameBox != nullptr);
    if (nameBox != nullptr)
        nameBox->onReturnKey = [this] { nameReturned(); };
    browser.addListener (this);
    selectionChanged();
    setSize (600, 470);
}

TypedNameFileDialog::~TypedNameFileDialog()
{
    browser.removeListener (this);
}

void TypedNameFileDialog::launch (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                  int flags, std::function<void (const juce::File&)> done)
{
    auto content = std::make_unique<TypedNameFileDialog> (start, patterns, flags);
    auto result = std::make_shared<juce::File>();
    content->chosen = [result] (const juce::File& file) { *result = file; };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = content->browser.findColour (juce::AlertWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.content.setOwned (content.release());
    auto* window = options.launchAsync();
    window->setResizeLimits (300, 300, 1200, 1000);
    // Closed by the title bar or Escape: no file (result stays empty).
    juce::ModalComponentManager::getInstance()->attachCallback (
        window, juce::ModalCallbackFunction::create ([result, done = std::move (done)] (int returned)
                                                     { done (returned != 0 ? *result : juce::File()); }));
}

juce::File TypedNameFileDialog::chosenFile() const
{
    const auto typed = nameBox != nullptr ? nameBox->getText() : juce::String();
    if (typed.isEmpty())
        return (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? browser.getRoot() : juce::File();
    return platform::fileInFolder (browser.getRoot(), typed);
}

bool TypedNameFileDialog::acceptable (const juce::File& file) const
{
    if (file == juce::File())
        return false;
    if ((flags & juce::FileBrowserComponent::canSelectDirectories) == 0 && file.isDirectory())
        return false;
    return isSaving() || file.exists();
}

void TypedNameFileDialog::selectionChanged()
{
    okButton.setEnabled (acceptable (chosenFile()));
    newFolderButton.setVisible (isSaving() && browser.getRoot().isDirectory());
}

void TypedNameFileDialog::confirm()
{
    const auto file = chosenFile();
    if (! acceptable (file))
        return;
    if ((flags & juce::FileBrowserComponent::warnAboutOverwriting) == 0 || ! isSaving() || ! file.exists())
    {
        finish (1, file);
        return;
    }
    // The question and buttons of JUCE's own dialog.
    juce::Component::SafePointer<TypedNameFileDialog> self (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                                        TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName())
                                            + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                        TRANS ("Overwrite"), TRANS ("Cancel"), this,
                                        juce::ModalCallbackFunction::create ([self, file] (int answer)
                                        {
                                            if (self != nullptr && answer != 0)
                                                self->finish (1, file);
                                        }));
}

void TypedNameFileDialog::nameReturned()
{
    const auto file = chosenFile();
    if (file != juce::File() && file.isDirectory())
    {
        browser.setRoot (file);
        nameBox->clear();
        selectionChanged();
        return;
    }
    confirm();
}

void TypedNameFileDialog::askForNewFolder()
{
    // JUCE's own texts, as its dialog shows them.
    auto* ask = new juce::AlertWindow (TRANS ("New Folder"), TRANS ("Please enter the name for the folder"),
                                       juce::MessageBoxIconType::NoIcon, this);
    ask->addTextEditor ("Folder Name", {}, {}, false);
    ask->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    ask->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<TypedNameFileDialog> self (this);
    juce::Component::SafePointer<juce::AlertWindow> asked (ask);
    ask->enterModalState (true, juce::ModalCallbackFunction::create ([self, asked] (int answer)
    {
        if (self != nullptr && asked != nullptr && answer != 0)
            self->makeFolder (asked->getTextEditorContents ("Folder Name"));
    }), true);
}

void TypedNameFileDialog::makeFolder (const juce::String& typed)
{
    const auto name = juce::File::createLegalFileName (typed);
    if (name.isEmpty())
        return;
    if (! platform::fileInFolder (browser.getRoot(), name).createDirectory())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("New Folder"),
                                                TRANS ("Couldn't create the folder!"));
    browser.refresh();
}

void TypedNameFileDialog::finish (int result, const juce::File& file)
{
    if (chosen)
        chosen (file);
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void TypedNameFileDialog::resized()
{
    auto area = getLocalBounds();
    auto buttons = area.removeFromBottom (buttonHeight + 20).reduced (16, 10);
    browser.setBounds (area.reduced (6, 6));

    okButton.changeWidthToFitText (buttonHeight);
    okButton.setBounds (buttons.removeFromRight (okButton.getWidth() + 16));
    buttons.removeFromRight (16);
    cancelButton.changeWidthToFitText (buttonHeight);
    cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth()));
    newFolderButton.changeWidthToFitText (buttonHeight);
    newFolderButton.setBounds (buttons.removeFromLeft (newFolderButton.getWidth()));
}
