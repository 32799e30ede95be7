// Time and memory of the project readers on hostile documents (the cases of
// tests/core/HostileDocuments.h): each case runs in a child process of its
// own, as host state and as project file, and prints whether it was read,
// the wall time of the read and the peak memory it added.
//
//   build/bench/hostile_input_bench            every case
//   build/bench/hostile_input_bench nesting    the cases whose name holds "nesting"

#include "core/MelvaneProcessor.h"
#include "tests/core/HostileDocuments.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** A field of /proc/self/status in kB ("VmRSS", "VmHWM"). */
    long statusKb (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (std::string (field).size() + 1));
        return -1;
    }

    void runCase (const hostile::Document& doc, bool asHostState, const juce::File& file)
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.report = "antes";
        juce::MemoryBlock block;
        if (asHostState)
            block = hostile::hostState (doc.text);
        else
            file.replaceWithData (doc.text.data(), doc.text.size());

        // The peak is measured from here: the document's own bytes (held by
        // the host, or on disk) are not the reader's.
        std::ofstream ("/proc/self/clear_refs") << "5";
        const long baseKb = statusKb ("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        bool read = false;
        if (asHostState)
        {
            p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            read = p.report != "antes";
        }
        else
            read = p.loadProjectFile (file);
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const long peakKb = statusKb ("VmHWM:");

        std::printf ("%-42s %-12s %-8s %10.1f ms %8.1f MB\n", doc.name.c_str(), asHostState ? "host state" : "file",
                     read ? "read" : "refused", ms, static_cast<double> (peakKb - baseKb) / 1024.0);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("hostile_input_bench.melvaneproj");
    std::printf ("%-42s %-12s %-8s %13s %11s\n", "case", "reader", "result", "time", "peak added");
    for (const auto& doc : hostile::documents())
    {
        if (doc.name.find (filter) == std::string::npos)
            continue;
        for (const bool asHostState : { true, false })
        {
            std::fflush (stdout);
            const pid_t child = fork();
            if (child == 0)
            {
                runCase (doc, asHostState, file);
                _exit (0);
            }
            int status = 0;
            waitpid (child, &status, 0);
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                std::printf ("%-42s %-12s CRASHED (status %d)\n", doc.name.c_str(), asHostState ? "host state" : "file", status);
        }
    }
    file.deleteFile();
    return 0;
}
