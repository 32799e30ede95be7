/*
 * Starts a program as a child process with posix_spawn, with standard output and error both going
 * to one file and standard input from /dev/null. It then polls every 50 ms until the child ends or
 * the time limit passes, and kills it if it is still running. It returns a status string and the
 * file's text.
 */
#include "tests/plugin/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

// The child is given this process's environment through this variable.
extern char** environ;

namespace testing_support
{

ProgramRun runProgram (const juce::StringArray& command, const juce::File& outputFile, int timeLimitSeconds)
{
    // posix_spawn rather than juce::ChildProcess: that one reports a program
    // ended by a signal as "exit 0", and a crash is what these runs look for.
    std::vector<std::string> words;
    for (const auto& word : command)
        words.push_back (word.toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    // posix_spawn needs a null-terminated argv. Its pointers point into words, so words must
    // outlive the call.
    argv.push_back (nullptr);

    const auto outputPath = outputFile.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The dup2 comes after the open, so stderr shares the file that stdout has just opened.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t child = 0;
    // posix_spawn does not search PATH, so the command's first word must be a path.
    const int spawned = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return { "not started: " + juce::String (std::strerror (spawned)), {} };

    int state = 0;
    bool ended = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeLimitSeconds * 1000.0;
    // With WNOHANG, waitpid returns 0 while the child is still running.
    while (! (ended = ::waitpid (child, &state, WNOHANG) == child) && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (50);

    ProgramRun run;
    if (! ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &state, 0);
        run.status = "killed after " + juce::String (timeLimitSeconds) + " s";
    }
    else if (WIFSIGNALED (state))
        run.status = "signal " + juce::String (WTERMSIG (state));
    else
        run.status = "exit " + juce::String (WEXITSTATUS (state));
    run.output = outputFile.loadFileAsString();
    return run;
}

} // namespace testing_support
