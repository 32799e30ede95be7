// Time and memory of the project readers on hostile documents (the cases of
// tests/core/HostileDocuments.h): each case runs in a child process of its
// own, as host state and as project file, and prints whether it was read,
// the wall time of the read and the peak memory it added.
//
//   build/bench/hostile_input_bench            every case
//   build/bench/hostile_input_bench nesting    the cases whose name holds "nesting"
//   build/bench/hostile_input_bench --generate the next generation after reading
//                                              documents at the limits

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"
#include "tests/core/HostileDocuments.h"

#include <juce_events/juce_events.h>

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
        // Scans /proc/self/status for the first line starting with field and parses the number
        // after it; std::stol skips the whitespace and stops at the " kB" suffix. It returns -1 if
        // no line matches.
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (std::string (field).size() + 1));
        return -1;
    }

    // Runs in a forked child, so each case starts from a fresh process. The peak it reports is not
    // raised by earlier cases, and a crash ends only this child.
    void runCase (const hostile::Document& doc, bool asHostState, const juce::File& file)
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        // setStateInformation returns nothing, so this sentinel stands in for a result: if the
        // report still reads "antes" afterwards, the state was refused.
        p.report = "antes";
        // The host-state block is built, or the file written, before the peak is reset. This keeps
        // the document's own bytes out of the figure.
        juce::MemoryBlock block;
        if (asHostState)
            block = hostile::hostState (doc.text);
        else
            file.replaceWithData (doc.text.data(), doc.text.size());

        // The peak is measured from here: the document's own bytes (held by
        // the host, or on disk) are not the reader's.
        std::ofstream ("/proc/self/clear_refs") << "5";
        // Writing "5" to clear_refs resets VmHWM to the current resident size. So VmHWM minus this
        // baseline is the growth during the read alone.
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
        // VmHWM is taken right after the read, before printing adds anything to memory.
        const long peakKb = statusKb ("VmHWM:");

        std::printf ("%-42s %-12s %-8s %10.1f ms %8.1f MB\n", doc.name.c_str(), asHostState ? "host state" : "file",
                     read ? "read" : "refused", ms, static_cast<double> (peakKb - baseKb) / 1024.0);
        // The child leaves through _exit, which does not flush stdio, so without this the line
        // would be lost.
        std::fflush (stdout);
    }

    /** Documents at the limits the readers accept, each with an eight-bar
        melody to orchestrate. */
    std::vector<hostile::Document> atTheLimits()
    {
        // 32 notes spread over eight bars give every document something to orchestrate after it is
        // read.
        std::string melody = "<Melody bars=\"8\" notes=\"" + hostile::notesText (32, 0, 480) + "\"/>";
        std::string form;
        // Splits maxProjectBars evenly over maxProjectSections sections, which puts both limits in
        // one structure.
        for (int i = 0; i < maxProjectSections; ++i)
            form += (i > 0 ? ";" : "") + std::string ("S|") + std::to_string (maxProjectBars / maxProjectSections) + "|0|1|-1|3|0|0|0|0";
        return {
            { "structure of " + std::to_string (maxProjectSections) + " sections, " + std::to_string (maxProjectBars) + " bars", "<MelvaneProject formEditActive=\"1\" formEdit=\"" + form + "\">" + melody + "</MelvaneProject>", true },
            { "65,536 imported notes", "<MelvaneProject>" + melody + "<ImportedPart name=\"x\" notes=\""
                                           + hostile::notesText (static_cast<int> (maxImportedNotes), 0, 120) + "\"/></MelvaneProject>", true },
            { "imported note at tick 2^31 - 648, clamped", "<MelvaneProject>" + melody + "<ImportedPart name=\"x\" notes=\""
                                           + hostile::notesText (1, 2147483000, 2147483000) + "\"/></MelvaneProject>", true },
        };
    }

    void generateAfter (const hostile::Document& doc)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto documents = juce::File::createTempFile ("hostile_input_bench");
        documents.createDirectory();
        platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
        // A fixed clock gives every run the same seed, so the generated piece can be compared
        // between runs and machines.
        platform::setCurrentTimeSource ([] { return int64_t (4242); });
        {
            MelvaneProcessor p (MultiSampler::StartupBank::none);
            p.generationHook = nullptr;
            // Goes straight from XML to the restore, skipping the file and host-state wrappers, so
            // only the later generation is measured.
            const bool read = p.restoreFromProjectXml (juce::ValueTree::fromXml (doc.text));
            std::ofstream ("/proc/self/clear_refs") << "5";
            const long baseKb = statusKb ("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            // Generation is attempted only when the document was read; a refused document prints
            // "failed".
            const bool ok = read && p.generate();
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            std::printf ("%-42s %-8s %-10s %10.1f ms %8.1f MB  %d bars\n", doc.name.c_str(), read ? "read" : "refused",
                         ok ? "generated" : "failed", ms, static_cast<double> (statusKb ("VmHWM:") - baseKb) / 1024.0,
                         p.timeline.totalBars);
            std::fflush (stdout); // the child ends with _exit
        }
        platform::setCurrentTimeSource (nullptr);
        documents.deleteRecursively();
    }
}

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--generate")
    {
        std::printf ("%-42s %-8s %-10s %13s %11s\n", "document", "reader", "generation", "time", "peak added");
        for (const auto& doc : atTheLimits())
        {
            // Flushed before fork so the parent's pending output is not copied into the child and
            // printed twice.
            std::fflush (stdout);
            if (fork() == 0)
            {
                generateAfter (doc);
                _exit (0);
            }
            int status = 0;
            // The parent waits for the single child it just forked before starting the next
            // document. A signal or a nonzero exit is reported as a crash.
            wait (&status);
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                std::printf ("%-42s CRASHED (status %d)\n", doc.name.c_str(), status);
        }
        return 0;
    }

    // With no argument the filter is empty, and find("") returns 0, so every case passes.
    const std::string filter = argc > 1 ? argv[1] : "";
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("hostile_input_bench.melvaneproj");
    std::printf ("%-42s %-12s %-8s %13s %11s\n", "case", "reader", "result", "time", "peak added");
    for (const auto& doc : hostile::documents())
    {
        if (doc.name.find (filter) == std::string::npos)
            continue;
        // Each document is read twice, as host state and as a project file, each in its own child.
        for (const bool asHostState : { true, false })
        {
            std::fflush (stdout);
            // All cases share one temporary path; each file-mode child overwrites it with
            // replaceWithData before reading.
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
    // Removed once, after the last child, since every case reuses the same file.
    file.deleteFile();
    return 0;
}
