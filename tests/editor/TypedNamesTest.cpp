// A name the user types in the window's file dialog is a name in the folder
// the dialog shows, as the system reads it: a leading "~" is part of the name
// ("~borrador" is a file of that name there, not a home folder), in every
// action that asks for a file, whether it saves or opens one, and wherever
// the program adds an extension to the name typed.

#include "editor/CapituloView.h"
#include "editor/OrchestrateView.h"
#include "tests/editor/BounceViewKit.h"

#include "export/MidiExportFiles.h"

#include <functional>

using editor_kit::click;

namespace
{
    /** The dialog open now: its file browser, the box for the name and its OK button. */
    struct OpenDialog
    {
        juce::Component* window = nullptr;
        juce::FileBrowserComponent* browser = nullptr;
        juce::TextEditor* nameBox = nullptr;
        juce::Button* okButton = nullptr;
    };

    template <typename Wanted>
    void collect (juce::Component& root, std::vector<Wanted*>& found)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* wanted = dynamic_cast<Wanted*> (child))
                found.push_back (wanted);
            collect (*child, found);
        }
    }

    OpenDialog openDialog()
    {
        OpenDialog dialog;
        dialog.window = juce::Component::getCurrentlyModalComponent();
        if (dialog.window == nullptr)
            return dialog;
        std::vector<juce::FileBrowserComponent*> browsers;
        collect (*dialog.window, browsers);
        if (browsers.size() != 1)
            return dialog;
        dialog.browser = browsers.front();
        for (auto* child : dialog.browser->getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                dialog.nameBox = box;
        std::vector<juce::TextButton*> buttons;
        collect (*dialog.window, buttons);
        for (auto* button : buttons)
            if (button->getButtonText() == dialog.browser->getActionVerb())
                dialog.okButton = button;
        return dialog;
    }

    /** How the name is given once typed. */
    enum class Confirm { okButton, returnInTheNameBox };

    /** Types name into the dialog that opened and confirms it; false when no
        dialog could be used or it did not close (an OK button left greyed). */
    bool typeIntoDialog (const juce::String& name, Confirm confirm)
    {
        const auto dialog = openDialog();
        if (dialog.nameBox == nullptr || dialog.okButton == nullptr)
            return false;
        dialog.nameBox->setText (name, true);
        editor_kit::pumpMessages();
        if (confirm == Confirm::okButton)
            click (*dialog.okButton);
        else
            dialog.nameBox->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        const bool closed = editor_kit::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr
                                                               && openFileChooserCount() == 0; }, 20000);
        if (! closed)
            if (auto* still = juce::Component::getCurrentlyModalComponent())
                still->exitModalState (0);
        editor_kit::settle();
        return closed;
    }

    /** The export tab of a whole window on a generated piece, the listen tab beside it. */
    struct TypedNames : bounce_kit::ExportTab
    {
        void SetUp() override
        {
            editor_kit::ignoreXErrors(); // the dialogs are windows of their own
            ExportTab::SetUp();
        }

        MelvaneEditor::OrchestrateView& listen() { return editor->getOrchestrateView(); }
    };
}

TEST_F (TypedNames, ANameStartingWithATildeIsAFileOfThatNameInTheFolderShown)
{
    const auto folder = getOutputFolder();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto homeBefore = testing_support::fileNamesIn (home);
    ASSERT_TRUE (p.saveProjectFile (folder.getChildFile ("guardado.melvaneproj")));
    ASSERT_TRUE (p.saveKeyMapFile (folder.getChildFile ("guardado.txt")));

    struct Case
    {
        const char* action;
        std::function<void()> open;                 ///< the click that opens the dialog
        const char* existing;                       ///< a file copied in under the typed name first (opening)
        const char* typed;
        Confirm confirm;
        const char* written;                        ///< the file that must be there after
        std::function<juce::String()> status;
        std::function<juce::String (const juce::File&)> expected;
    };
    const auto listenStatus = [this] { return listen().statusLabel.getText(); };
    const auto exportStatus = [this] { return status(); };
    const auto saveProject = [this] { click (listen().saveProjectButton); };
    const auto stems = [this] { click (listen().stemsButton); };
    const auto saveMap = [this] { click (view->saveMapButton); };
    const std::vector<Case> cases = {
        { "Guardar proyecto", saveProject, nullptr, "~borrador", Confirm::okButton, "~borrador.melvaneproj", listenStatus,
          [] (const juce::File&) { return juce::String ("Proyecto guardado"); } },
        { "Guardar proyecto, Return", saveProject, nullptr, "~intro", Confirm::returnInTheNameBox, "~intro.melvaneproj", listenStatus,
          [] (const juce::File&) { return juce::String ("Proyecto guardado"); } },
        { "Guardar proyecto, only a tilde", saveProject, nullptr, "~", Confirm::okButton, "~.melvaneproj", listenStatus,
          [] (const juce::File&) { return juce::String ("Proyecto guardado"); } },
        { "Guardar proyecto, a user's name after the tilde", saveProject, nullptr, "~root", Confirm::okButton,
          "~root.melvaneproj", listenStatus, [] (const juce::File&) { return juce::String ("Proyecto guardado"); } },
        { "Stems MIDI", stems, nullptr, "~stems", Confirm::okButton, "~stems.mid", listenStatus,
          [] (const juce::File& f) { return "Stems MIDI: " + f.getFullPathName(); } },
        { "Guardar el mapa de teclas", saveMap, nullptr, "~teclas", Confirm::okButton, "~teclas.txt", exportStatus,
          [] (const juce::File& f) { return "Mapa guardado en " + f.getFullPathName(); } },
        { "Cargar proyecto", [this] { click (listen().loadProjectButton); }, "guardado.melvaneproj", "~abrir.melvaneproj",
          Confirm::okButton, "~abrir.melvaneproj", listenStatus, [] (const juce::File&) { return juce::String ("Proyecto cargado"); } },
        { "Cargar un mapa de teclas", [this] { click (view->loadMapButton); }, "guardado.txt", "~mapa.txt", Confirm::okButton,
          "~mapa.txt", exportStatus, [] (const juce::File&) { return juce::String ("Mapa cargado: "); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + ": " + c.typed);
        const juce::File target (folder.getFullPathName() + "/" + c.written); // joined by hand: getChildFile reads the "~"
        if (c.existing != nullptr)
            ASSERT_TRUE (folder.getChildFile (c.existing).copyFileTo (target));
        else
            target.deleteFile();

        c.open();
        EXPECT_TRUE (typeIntoDialog (c.typed, c.confirm)) << "the dialog did not take the name";
        EXPECT_TRUE (target.existsAsFile()) << target.getFullPathName();
        EXPECT_GT (target.getSize(), 100);
        EXPECT_TRUE (c.status().startsWith (c.expected (target))) << c.status();
    }
    EXPECT_EQ (testing_support::fileNamesIn (home), homeBefore);
    for (const auto* name : { "~borrador", "~intro", "~stems", "~teclas", "~root" })
        EXPECT_FALSE (juce::File ("/" + juce::String (name)).exists()) << "/" << name;
}

TEST_F (TypedNames, ANewFolderTakesTheNameTypedInTheFolderShown)
{
    const auto folder = getOutputFolder();
    click (listen().saveProjectButton);
    const auto dialog = openDialog();
    ASSERT_NE (dialog.browser, nullptr);
    std::vector<juce::TextButton*> buttons;
    collect (*dialog.window, buttons);
    juce::TextButton* newFolder = nullptr;
    for (auto* button : buttons)
        if (button->getButtonText() == "New Folder")
            newFolder = button;
    ASSERT_NE (newFolder, nullptr);
    click (*newFolder);

    auto* ask = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (ask, nullptr);
    ask->getTextEditor ("Folder Name")->setText ("~carpeta");
    ask->exitModalState (1);
    editor_kit::settle();
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/~carpeta").isDirectory());

    ASSERT_TRUE (typeIntoDialog ("~carpeta/dentro", Confirm::okButton));
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/~carpeta/dentro.melvaneproj").existsAsFile());
    EXPECT_EQ (listen().statusLabel.getText(), "Proyecto guardado");
}
