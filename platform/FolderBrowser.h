#pragma once

#include <juce_core/juce_core.h>

namespace platform
{

/** What showing a folder did. message is null on success, else a Spanish
    interface text (pass it through translate) that the caller follows with
    the folder's full path. */
struct FolderShowResult
{
    bool started = false;
    const char* message = nullptr;
};

/** The messages of a system without a file browser launcher, and of a
    launcher that could not be started. */
constexpr const char* noFileBrowserMessage = "No se encuentra xdg-open para mostrar la carpeta: ";
constexpr const char* fileBrowserFailedMessage = "No se ha podido abrir el explorador de archivos en la carpeta: ";

/** Shows folder in the system file browser (Windows: the Explorer; here
    xdg-open, found on PATH). The launcher is started detached, with the
    folder as its one argument and no shell, and is never waited for: a
    browser that takes its time or never opens cannot hang the caller. A
    missing xdg-open gives noFileBrowserMessage and starts nothing. Message thread. */
FolderShowResult showFolderInFileBrowser (const juce::File& folder);

} // namespace platform
