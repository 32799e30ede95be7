#include "platform/ShowFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{

juce::File findExecutableOnPath (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    const auto isExecutableFile = [] (const juce::File& f)
    {
        return f.existsAsFile() && ::access (f.getFullPathName().toRawUTF8(), X_OK) == 0;
    };

    if (name.containsChar ('/'))
    {
        const juce::File direct (juce::File::isAbsolutePath (name) ? name
                                                                  : juce::File::getCurrentWorkingDirectory().getChildFile (name).getFullPathName());
        return isExecutableFile (direct) ? direct : juce::File();
    }

    const char* path = std::getenv ("PATH");
    juce::StringArray folders;
    folders.addTokens (path != nullptr ? juce::String::fromUTF8 (path) : juce::String ("/usr/local/bin:/usr/bin:/bin"), ":", "");
    for (const auto& folder : folders)
    {
        // An empty or relative PATH entry would run whatever the current folder holds.
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (isExecutableFile (candidate))
            return candidate;
    }
    return {};
}

bool showFolderInFileBrowser (const juce::File& folder, const juce::String& opener)
{
    if (! folder.isDirectory())
        return false;

    const auto program = findExecutableOnPath (opener);
    if (program == juce::File())
        return false;

    // Everything the child needs is prepared before fork: only
    // async-signal-safe calls may follow it in a threaded process.
    const std::string programPath = program.getFullPathName().toStdString();
    const std::string argument = folder.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (programPath.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    // Two forks: the middle child exits at once and is reaped here, so the
    // opener runs orphaned (adopted by init) and never becomes our zombie,
    // and nothing here waits for the browser itself.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;

    if (middle == 0)
    {
        ::setsid();
        const pid_t openerPid = ::fork();
        if (openerPid == 0)
        {
            const int devNull = ::open ("/dev/null", O_RDWR);
            if (devNull >= 0)
            {
                ::dup2 (devNull, 0);
                ::dup2 (devNull, 1);
                ::dup2 (devNull, 2);
            }
            ::execv (argv[0], argv);
            ::_exit (127);
        }
        ::_exit (openerPid < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid (middle, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace platform
