#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{

/** How a program a test started ended, and what it wrote. */
struct ProgramRun
{
    juce::String status;   ///< "exit N", "signal N" (a crash: "signal 11"), or "killed after N s"
    juce::String output;   ///< its standard output and error together

    bool exitedCleanly() const { return status == "exit 0"; }
};

/** Runs command (the program's path first) with this process's environment,
    its output into outputFile, and waits for its end. A program still running
    after timeLimitSeconds is killed: the limit only catches a hang. */
ProgramRun runProgram (const juce::StringArray& command, const juce::File& outputFile, int timeLimitSeconds);

} // namespace testing_support
