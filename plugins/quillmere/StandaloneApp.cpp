// The standalone program: the framework's window around the plug-in, with
// its options menu in the interface language, a reset that asks first and
// can be taken back, and the state kept when the system ends the program
// (logout, shutdown, Ctrl+C, a closed terminal) as when the window is closed.
// A state the disk refused is told: in the window until a save succeeds,
// before the window goes when it is closed, on the standard error at a signal.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The framework's plug-in headers define Component as a macro for their own use.
#undef Component

#include "core/HostStateFile.h"
#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"
#include "engine/Arithmetic.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "platform/AtomicFile.h"
#include "platform/FileAside.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowGeometry.h"
#include "plugins/quillmere/SettingsFileRead.h"

#include <iostream>

namespace
{
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetItem,
        undoResetItem
    };

    /** What the window tells under a failed save of the state. */
    juce::String stateSaveFailureText (const juce::String& failure)
    {
        return tr ("No se ha podido escribir el estado en ") + failure;
    }

    /** The strip between the title bar and the plug-in that tells a failed
        save of the state: the path and the system's reason, and what the
        user can do. Shown until a save succeeds. */
    class SaveFailureNotice final : public juce::Component
    {
    public:
        static constexpr int height = 78; ///< four lines: the narrowest window wraps the path and the hint to two each

        void setFailure (const juce::String& failureToShow)
        {
            failure = failureToShow;
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            auto area = getLocalBounds();
            g.setColour (juce::Colours::darkgoldenrod);
            g.fillRect (area.removeFromBottom (1));
            g.setColour (juce::Colours::lightgoldenrodyellow);
            g.fillRect (area);

            juce::AttributedString text;
            text.setWordWrap (juce::AttributedString::byWord);
            text.append (stateSaveFailureText (failure), juce::Font (14.0f, juce::Font::bold), juce::Colour (0xff8b0000));
            text.append ("\n" + tr ("Lo hecho en esta sesión no está guardado; se vuelve a intentar cada pocos segundos. Puedes guardarlo en otro sitio con «Guardar el estado…» en Opciones."),
                         juce::Font (13.5f), juce::Colours::black);
            juce::TextLayout layout;
            const auto inner = area.reduced (8, 4).toFloat();
            layout.createLayout (text, inner.getWidth());
            layout.draw (g, inner);
        }

    private:
        juce::String failure;
    };

    /** The framework's standalone window with its own options menu. */
    class QuillmereWindow final : public juce::StandaloneFilterWindow,
                                  private juce::Timer
    {
    public:
        QuillmereWindow (const juce::String& title, juce::PropertySet* settings)
            : StandaloneFilterWindow (title,
                                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                      settings, false)
        {
            addChildComponent (saveFailureNotice);
            // The framework centres the window on the primary display, or
            // keeps its saved place, at the editor's saved size, whatever
            // the screen: on a laptop the title bar or the bottom rows
            // would lie off the screen.
            const auto* settingsHeld = pluginHolder->settings.get();
            fitInWorkArea (settingsHeld == nullptr || ! settingsHeld->containsKey ("windowX"));
            followLanguage();
            startTimer (500); // the language can change in the plug-in's own window
        }

        /** Writes the settings (which hold the state) to the disk: the
            application's checked save. The window calls it when it is closed. */
        std::function<juce::Result()> writeSettings;

        /** The state as a close leaves it, written to the settings. Message thread. */
        void saveState() { pluginHolder->savePluginState(); }

        /** Tells a failed save of the state ("<path>: <reason>") under the
            title bar, or takes the notice away (empty). The window grows by
            the notice, so the plug-in keeps its size. Message thread. */
        void showSaveFailure (const juce::String& failure)
        {
            saveFailureNotice.setFailure (failure);
            const bool show = failure.isNotEmpty();
            if (show == saveFailureNotice.isVisible())
                return;
            saveFailureNotice.setVisible (show);
            setSize (getWidth(), getHeight() + (show ? SaveFailureNotice::height : -SaveFailureNotice::height));
            resized();
            if (show)
            {
                editorHeightGivenToNotice = 0;
                fitShownSize();
            }
            else if (auto* editor = shownEditor(); editor != nullptr && editorHeightGivenToNotice > 0)
            {
                editor->setSize (editor->getWidth(), editor->getHeight() + editorHeightGivenToNotice);
                editorHeightGivenToNotice = 0;
                fitInWorkArea (false);
            }
        }

        /** Puts the whole window inside the work area of the display it
            lies on (the screen less the desktop's panels): the editor takes
            a smaller size within its limits where its own does not fit, and
            the window moves in, centred when asked. Message thread. */
        void fitInWorkArea (bool centre)
        {
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
            if (display == nullptr)
                return;
            const auto area = display->userArea;
            if (auto* editor = shownEditor())
            {
                // What the window adds around the editor: title bar, notice, frame.
                const int aroundWidth = getWidth() - editor->getWidth();
                const int aroundHeight = getHeight() - editor->getHeight();
                const auto* limits = editor->getConstrainer();
                const int minWidth = limits != nullptr ? limits->getMinimumWidth() : editor->getWidth();
                const int minHeight = limits != nullptr ? limits->getMinimumHeight() : editor->getHeight();
                const int width = juce::jmax (minWidth, juce::jmin (editor->getWidth(), area.getWidth() - aroundWidth));
                const int height = juce::jmax (minHeight, juce::jmin (editor->getHeight(), area.getHeight() - aroundHeight));
                if (width != editor->getWidth() || height != editor->getHeight())
                    editor->setSize (width, height); // the window follows its content
            }
            auto bounds = getBounds();
            if (centre)
                bounds.setCentre (area.getCentre());
            bounds.setX (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()));
            bounds.setY (juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
            if (bounds.getPosition() != getPosition())
                setTopLeftPosition (bounds.getPosition());
        }

        /** Puts the window inside the work area after the program gave it a
            size (a new editor, a size put back, a project read, the notice).
            Where the screen has no room for the notice the plug-in gives it
            some of its own height, given back when the notice goes. Message thread. */
        void fitShownSize()
        {
            const auto* editor = shownEditor();
            const int before = editor != nullptr ? editor->getHeight() : 0;
            fitInWorkArea (false);
            if (editor != nullptr && saveFailureNotice.isVisible())
                editorHeightGivenToNotice = juce::jmin (int (SaveFailureNotice::height),
                                                        editorHeightGivenToNotice + before - editor->getHeight());
        }

        /** Shows the tab whose status line tells what the start could not
            read, as the window does for a notice it finds when it opens. */
        void showLoadNoticeTab()
        {
            if (auto* melvane = dynamic_cast<MelvaneEditor*> (shownEditor()))
                melvane->showCombinedTab (MelvaneEditor::listenTabIndex);
        }

        juce::BorderSize<int> getContentComponentBorder() override
        {
            auto border = StandaloneFilterWindow::getContentComponentBorder();
            if (saveFailureNotice.isVisible())
                border.setTop (border.getTop() + SaveFailureNotice::height);
            return border;
        }

        void resized() override
        {
            StandaloneFilterWindow::resized();
            const auto border = StandaloneFilterWindow::getContentComponentBorder();
            saveFailureNotice.setBounds (border.getLeft(), border.getTop(),
                                         getWidth() - border.getLeftAndRight(), SaveFailureNotice::height);
        }

        /** The close button: the state goes to the disk first; when the disk
            refuses it the user learns so while the window is still there,
            and may stay (and save it elsewhere) or quit without it. */
        void closeButtonPressed() override
        {
            saveState();
            const auto written = writeSettings ? writeSettings() : juce::Result::ok();
            if (written.wasOk())
            {
                juce::JUCEApplicationBase::quit();
                return;
            }
            if (quitQuestion != nullptr)
                return; // already asking
            quitQuestion = std::make_unique<juce::AlertWindow> (
                tr ("El estado no se ha guardado"),
                stateSaveFailureText (written.getErrorMessage()) + "\n\n"
                    + tr ("Si sales ahora, se perderá lo hecho en esta sesión. Quédate para guardarlo en otro sitio con «Guardar el estado…» en Opciones, o libera espacio y vuelve a cerrar."),
                juce::MessageBoxIconType::WarningIcon, this);
            // Both keys keep the program open: quitting without the state takes a click.
            quitQuestion->addButton (tr ("Quedarme"), 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
            quitQuestion->addButton (tr ("Salir sin guardar"), 1);
            juce::Component::SafePointer<QuillmereWindow> self (this);
            quitQuestion->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int result)
            {
                if (self == nullptr)
                    return;
                self->quitQuestion.reset();
                if (result == 1)
                    juce::JUCEApplicationBase::quit();
            }), false);
        }

        /** Takes in the size the display server holds for the window, which
            a resize just before a logout can have changed without the
            window having read the news yet. Message thread. */
        void takeInShownSize()
        {
            auto* peer = getPeer();
            if (peer == nullptr)
                return;
            const auto shown = platform::currentWindowSize (peer->getNativeHandle());
            if (! shown)
                return;
            const auto scale = peer->getPlatformScaleFactor();
            const auto bounds = peer->getBounds(); // in the window's own units
            const int width = roundHalfAway (shown->width / scale);
            const int height = roundHalfAway (shown->height / scale);
            if (width != bounds.getWidth() || height != bounds.getHeight())
                setSize (width, height);
        }

    private:
        int editorHeightGivenToNotice = 0; ///< what the plug-in gave up for the save-failure notice, given back when it goes
        juce::MemoryBlock stateBeforeReset;
        juce::Rectangle<int> editorSizeBeforeReset; ///< the window's editor as the reset found it
        int tabBeforeReset = -1;                    ///< the tab it showed (combined index), -1 for none
        SaveFailureNotice saveFailureNotice;
        std::unique_ptr<juce::AlertWindow> quitQuestion;
        int shownLanguage = -1;

        void timerCallback() override { followLanguage(); }

        juce::AudioProcessorEditor* shownEditor() const
        {
            auto* processor = getAudioProcessor();
            return processor != nullptr ? processor->getActiveEditor() : nullptr;
        }

        /** Where the next state chooser starts (as the framework's own setLastFile keeps it). */
        void rememberStateFile (const juce::File& file)
        {
            if (auto* settings = pluginHolder->settings.get())
                settings->setValue ("lastStateFile", file.getFullPathName());
        }

        /** The state file chosen last, else the output folder that every export uses. */
        juce::File startingFile() const
        {
            const auto* settings = pluginHolder->settings.get();
            const juce::File last (settings != nullptr ? settings->getValue ("lastStateFile") : juce::String());
            return last != juce::File() ? last : getOutputFolder();
        }

        void followLanguage()
        {
            if (shownLanguage == getLanguage())
                return;
            shownLanguage = getLanguage();
            for (auto* child : getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    button->setButtonText (tr ("Opciones"));
        }

        void buttonClicked (juce::Button* optionsButton) override
        {
            juce::PopupMenu menu;
            menu.addItem (audioSettingsItem, tr ("Ajustes de audio y MIDI…"));
            menu.addSeparator();
            menu.addItem (saveStateItem, tr ("Guardar el estado…"));
            menu.addItem (loadStateItem, tr ("Cargar un estado guardado…"));
            menu.addSeparator();
            menu.addItem (resetItem, tr ("Volver al estado inicial…"));
            if (! stateBeforeReset.isEmpty())
                menu.addItem (undoResetItem, tr ("Deshacer la vuelta al estado inicial"));

            juce::Component::SafePointer<QuillmereWindow> self (this);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton), [self] (int result)
            {
                if (self != nullptr)
                    self->chosen (result);
            });
        }

        void chosen (int item)
        {
            switch (item)
            {
                case audioSettingsItem: pluginHolder->showAudioSettingsDialog(); break;
                case saveStateItem:     saveStateToFile(); break;
                case loadStateItem:     loadStateFromFile(); break;
                case resetItem:         askToReset(); break;
                case undoResetItem:     undoReset(); break;
                default: break;
            }
        }

        void askToReset()
        {
            juce::Component::SafePointer<QuillmereWindow> self (this);
            juce::AlertWindow::showOkCancelBox (
                juce::MessageBoxIconType::WarningIcon, tr ("¿Volver al estado inicial?"),
                tr ("Se borrarán el capítulo, la pieza y la estructura del proyecto abierto. Podrás deshacerlo en este menú mientras el programa siga abierto."),
                tr ("Volver al estado inicial"), tr ("Cancelar"), this,
                juce::ModalCallbackFunction::create ([self] (int result)
                {
                    if (self != nullptr && result == 1)
                        self->reset();
                }));
        }

        void reset()
        {
            juce::MemoryBlock before;
            if (auto* processor = getAudioProcessor())
            {
                if (auto* editor = processor->getActiveEditor())
                {
                    editorSizeBeforeReset = editor->getBounds().withZeroOrigin();
                    if (auto* melvane = dynamic_cast<MelvaneEditor*> (editor))
                        tabBeforeReset = melvane->getCombinedTabIndex();
                }
                processor->getStateInformation (before);
            }
            resetToDefaultState();
            stateBeforeReset = std::move (before);
            editorHeightGivenToNotice = 0; // the new editor gave nothing yet
            fitShownSize();
        }

        void undoReset()
        {
            if (auto* processor = getAudioProcessor(); processor != nullptr && ! stateBeforeReset.isEmpty())
            {
                processor->setStateInformation (stateBeforeReset.getData(), static_cast<int> (stateBeforeReset.getSize()));
                // An open window keeps its size when a project is read into
                // it; the reset's window took the default project's size, so
                // taking the reset back gives the window its own size back
                // too (the window then frames the editor again).
                if (auto* editor = processor->getActiveEditor(); editor != nullptr && ! editorSizeBeforeReset.isEmpty())
                    editor->setSize (editorSizeBeforeReset.getWidth(), editorSizeBeforeReset.getHeight());
                // So does the tab it showed: the new window opened on the default project's.
                if (auto* melvane = dynamic_cast<MelvaneEditor*> (processor->getActiveEditor()); melvane != nullptr && tabBeforeReset >= 0)
                {
                    melvane->showCombinedTab (tabBeforeReset);
                    melvane->rememberWindow();
                }
            }
            stateBeforeReset.reset();
            editorSizeBeforeReset = {};
            tabBeforeReset = -1;
            fitShownSize();
        }

        void saveStateToFile()
        {
            juce::Component::SafePointer<QuillmereWindow> self (this);
            launchFileChooser (tr ("Guardar el estado"), startingFile(), "*",
                               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting,
                               [self] (const juce::File& file)
            {
                if (self == nullptr || file == juce::File())
                    return;
                self->rememberStateFile (file);
                if (const auto written = writeHostStateFile (*self->getAudioProcessor(), file); written.failed())
                    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, tr ("Guardar el estado"),
                                                            tr ("No se ha podido escribir el estado en ") + written.getErrorMessage());
            });
        }

        void loadStateFromFile()
        {
            juce::Component::SafePointer<QuillmereWindow> self (this);
            launchFileChooser (tr ("Cargar un estado guardado"), startingFile(), "*",
                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [self] (const juce::File& file)
            {
                if (self == nullptr || file == juce::File())
                    return;
                self->rememberStateFile (file);
                juce::MemoryBlock data;
                if (file.loadFileAsData (data))
                {
                    self->getAudioProcessor()->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
                    self->fitShownSize();
                }
                else
                    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, tr ("Cargar un estado guardado"),
                                                            tr ("No se ha podido leer el estado de ") + file.getFullPathName());
            });
        }
    };

    /** Saves a settings file in the layout PropertiesFile itself writes
        (PROPERTIES, one VALUE per key, a value that is XML as a child
        element) through the checked atomic writer: the library's own save
        moves a file cut by a full disk over the good one, and the settings
        hold the whole project ("filterState"). A failed save leaves the old
        file; the values stay marked as unsaved for the next try, and the
        result is "<path>: <the system's reason>". */
    juce::Result saveSettingsFile (juce::PropertiesFile& settings)
    {
        if (! settings.needsToBeSaved())
            return juce::Result::ok();
        juce::XmlElement document ("PROPERTIES");
        const auto& values = settings.getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            auto* value = document.createNewChildElement ("VALUE");
            value->setAttribute ("name", values.getAllKeys()[i]);
            if (auto child = juce::parseXML (values.getAllValues()[i]))
                value->addChildElement (child.release());
            else
                value->setAttribute ("val", values.getAllValues()[i]);
        }
        const auto file = settings.getFile();
        const auto text = document.toString().toStdString();
        auto written = file.getParentDirectory().createDirectory();
        if (written.wasOk())
            written = platform::writeFileAtomicallyChecked (file, text.data(), text.size());
        if (written.failed())
            return juce::Result::fail (platform::describeWriteFailure (file, written));
        settings.setNeedsToBeSaved (false);
        return juce::Result::ok();
    }

    class QuillmereStandaloneApp final : public juce::JUCEApplication,
                                         private juce::Timer
    {
    public:
        QuillmereStandaloneApp()
        {
            // The same settings file as the framework's own standalone program.
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
            options.folderName = "~/.config";
            // Saved here, through the checked writer (saveSettings), never by
            // the library's own timer or destructor.
            options.millisecondsBeforeSaving = -1;
            appProperties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            // After the message manager set its own SIGINT handler, which would
            // quit without saving, and before the window shows: from the moment
            // the user can see the program, a logout ends it through endOnSignal.
            platform::watchTerminationSignals ([this] (int) { endOnSignal(); });
            mainWindow = std::make_unique<QuillmereWindow> (getApplicationName(), appProperties.getUserSettings());
            mainWindow->writeSettings = [this] { return saveSettings(); };
            findUnreadSettings();
            if (settingsWaitToBeKept)
            {
                // Before the window shows, and before anything can be saved over the file.
                mainWindow->showSaveFailure (keepUnreadSettingsAside().getErrorMessage());
                mainWindow->showLoadNoticeTab();
            }
            mainWindow->setVisible (true);
            startTimer (settingsSaveIntervalMs);
        }

        void shutdown() override
        {
            stopTimer();
            platform::stopWatchingTerminationSignals();
            mainWindow = nullptr;
            if (saveSettings().failed())
                setApplicationReturnValue (1); // the run's work is not on the disk
            // What could not be written stays unwritten: the library's
            // destructor would otherwise save it its own way.
            appProperties.getUserSettings()->setNeedsToBeSaved (false);
        }

        void systemRequestedQuit() override
        {
            if (mainWindow != nullptr)
                mainWindow->saveState();

            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        /** How soon a changed setting (audio device, window place) reaches
            the disk: the library's own delay. */
        static constexpr int settingsSaveIntervalMs = 3000;

        juce::ApplicationProperties appProperties;
        std::unique_ptr<QuillmereWindow> mainWindow;
        juce::String failureOnStandardError; ///< the last failure written there, not written twice
        /** The settings file as the start found it is not read whole and is
            not copied aside yet: no save writes over it. */
        bool settingsWaitToBeKept = false;
        std::string settingsRefusal;      ///< why it is not read whole (for translate); empty when the plug-in refused its state
        bool settingsCopyFailureTold = false; ///< the status line says no copy could be made; the retries say nothing more there

        /** Writes the settings and tells the outcome: the window shows a
            failure until a save succeeds; without a window (the program is
            ending) it goes to the standard error. */
        juce::Result saveSettings()
        {
            auto written = keepUnreadSettingsAside();
            if (written.wasOk())
                written = saveSettingsFile (*appProperties.getUserSettings());
            if (mainWindow != nullptr)
                mainWindow->showSaveFailure (written.failed() ? written.getErrorMessage() : juce::String());
            else if (written.failed())
                tellOnStandardError (written.getErrorMessage());
            return written;
        }

        void tellOnStandardError (const juce::String& failure)
        {
            if (failure == failureOnStandardError)
                return;
            failureOnStandardError = failure;
            std::cerr << getApplicationName() << ": " << stateSaveFailureText (failure) << std::endl;
        }

        void timerCallback() override { saveSettings(); }

        /** The settings file as the start found it, when the program did
            not read it whole (see whySettingsAreNotReadWhole), or when the
            plug-in refused the state it holds: the file stays on the disk
            as it was. It is copied aside before anything is saved over it,
            the window names the copy, and new work saves as usual. */
        void findUnreadSettings()
        {
            settingsRefusal = whySettingsAreNotReadWhole (*appProperties.getUserSettings());
            auto* processor = dynamic_cast<MelvaneProcessor*> (mainWindow->getAudioProcessor());
            settingsWaitToBeKept = ! settingsRefusal.empty() || (processor != nullptr && processor->holdsRefusedHostState());
        }

        /** Copies the unread settings file aside (see findUnreadSettings) and
            tells the window where. Ok when nothing waits to be kept; where no
            copy can be made, why no save may write over the file: each save
            tries the copy again first. */
        juce::Result keepUnreadSettingsAside()
        {
            if (! settingsWaitToBeKept)
                return juce::Result::ok();
            const auto file = appProperties.getUserSettings()->getFile();
            auto* processor = dynamic_cast<MelvaneProcessor*> (mainWindow != nullptr ? mainWindow->getAudioProcessor() : nullptr);
            juce::File aside;
            const auto copied = platform::copyFileAside (file, aside);
            if (copied.wasOk())
            {
                settingsWaitToBeKept = false;
                if (processor != nullptr && settingsRefusal.empty())
                    processor->refusedHostStateKeptAside (aside);
                else if (processor != nullptr)
                    processor->unreadStateContainer (settingsRefusal, aside, {});
                return juce::Result::ok();
            }
            // A refused state's own notice names its copy in the data folder
            // and says the plug-in hands it back; the window's strip says why
            // the settings are not saved.
            if (processor != nullptr && ! settingsRefusal.empty() && ! settingsCopyFailureTold)
                processor->unreadStateContainer (settingsRefusal, {}, copied.getErrorMessage());
            settingsCopyFailureTold = true;
            return juce::Result::fail (file.getFullPathName() + tr (": no se ha podido leer ni guardar aparte una copia; no se escribe encima para no perderlo (")
                                       + copied.getErrorMessage() + ")");
        }

        /** A signal asked the program to end: the state goes to disk at once
            (the system may not wait for the window to close), then the
            program quits as from the close button. Posted behind the
            messages already queued, so a change the window is still taking
            in (a resize, a key) is part of what is saved. */
        void endOnSignal()
        {
            juce::MessageManager::callAsync ([this]
            {
                if (mainWindow != nullptr)
                {
                    mainWindow->takeInShownSize();
                    mainWindow->saveState();
                }
                // The system ends the program whatever the outcome: a refused
                // state is told where a session's end can still be read.
                if (const auto written = saveSettings(); written.failed())
                {
                    tellOnStandardError (written.getErrorMessage());
                    setApplicationReturnValue (1);
                }
                systemRequestedQuit();
            });
        }
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new QuillmereStandaloneApp(); }
