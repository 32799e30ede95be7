#include "platform/FolderBrowser.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform
{

namespace
{
    /** The first executable "xdg-open" in the PATH's folders; empty when none. */
    std::string findLauncher()
    {
        const char* path = std::getenv ("PATH");
        if (path == nullptr)
            return {};
        juce::StringArray folders;
        folders.addTokens (path, ":", {});
        for (const auto& folder : folders)
        {
            if (folder.isEmpty())
                continue;
            const auto candidate = (folder.endsWithChar ('/') ? folder : folder + "/") + "xdg-open";
            if (::access (candidate.toRawUTF8(), X_OK) == 0)
                return candidate.toStdString();
        }
        return {};
    }
}

FolderShowResult showFolderInFileBrowser (const juce::File& folder)
{
    const auto launcher = findLauncher();
    if (launcher.empty())
        return { false, noFileBrowserMessage };

    const auto target = folder.getFullPathName().toStdString();

    // Double fork: the middle child ends at once, so the launcher is
    // adopted by init and nothing here waits for it or leaves a zombie.
    const pid_t child = ::fork();
    if (child < 0)
        return { false, fileBrowserFailedMessage };
    if (child == 0)
    {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            const int devNull = ::open ("/dev/null", O_RDWR);
            if (devNull >= 0)
            {
                ::dup2 (devNull, 0);
                ::dup2 (devNull, 1);
                ::dup2 (devNull, 2);
            }
            char* const argv[] = { const_cast<char*> (launcher.c_str()), const_cast<char*> (target.c_str()), nullptr };
            ::execv (launcher.c_str(), argv);
            ::_exit (127);
        }
        ::_exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return { false, fileBrowserFailedMessage };
    return { true, nullptr };
}

} // namespace platform
