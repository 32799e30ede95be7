#pragma once

// Running the kit's outside checkers: luac5.4, lua5.4 with the stand-in
// REAPER API, and Python's csv module.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace testing_support
{

/** Output (stdout and stderr) and exit code of a shell command. */
inline std::pair<std::string, int> runCommand (const juce::String& command)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/bin/sh", "-c", command + " 2>&1" }))
        return { "cannot start", -1 };
    const auto output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish (60000);
    return { output, (int) process.getExitCode() };
}

/** The calls a REAPER script made against the stand-in API, each a list of
    fields (name first), every text exactly as the script passed it. */
inline std::vector<std::vector<std::string>> runReaperScript (const juce::File& script, juce::String* error = nullptr)
{
    const auto record = script.getSiblingFile ("reaper_calls.bin");
    record.deleteFile();
    const auto stub = juce::File (QUILLMERE_TEST_DATA).getChildFile ("reaper_stub.lua");
    const auto [output, code] = runCommand ("lua5.4 " + stub.getFullPathName().quoted() + " "
                                            + script.getFullPathName().quoted() + " " + record.getFullPathName().quoted());
    if (error != nullptr)
        *error = code == 0 ? juce::String() : juce::String (output);

    juce::MemoryBlock bytes;
    record.loadFileAsData (bytes);
    std::vector<std::vector<std::string>> calls;
    const auto* data = static_cast<const char*> (bytes.getData());
    const size_t size = bytes.getSize();
    std::vector<std::string> call;
    for (size_t i = 0; i < size;)
    {
        if (data[i] == '\n')
        {
            calls.push_back (call);
            call.clear();
            ++i;
            continue;
        }
        size_t length = 0;
        while (i < size && data[i] >= '0' && data[i] <= '9')
            length = length * 10 + (size_t) (data[i++] - '0');
        if (i >= size || data[i] != ':' || i + 1 + length > size)
            break; // a malformed record: the comparison shows what is missing
        call.emplace_back (data + i + 1, length);
        i += 1 + length;
    }
    return calls;
}

/** The field count of every record Python's csv module reads from the file. */
inline std::string csvFieldCounts (const juce::File& file)
{
    return runCommand ("/usr/bin/python3 -c \"import csv,sys; "
                       "print(' '.join(str(len(r)) for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'))))\" "
                       + file.getFullPathName().quoted()).first;
}

} // namespace testing_support
