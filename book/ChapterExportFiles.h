#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace corvel
{

/** One text file of a chapter folder: its name and its whole text. */
struct ChapterTextFile
{
    const char* nombre;
    std::string texto;
};

/** The four text files of a chapter export, in the order they are written:
    "prompt.txt", "analisis.json", "mapa.csv", "mapa.json". */
std::vector<ChapterTextFile> chapterTextFiles (std::string prompt, std::string analysisJson,
                                               std::string mapCsv, std::string mapJson);

/** The export message's list of those files, the same whatever was written. */
juce::String chapterTextFileList();

/** Writes the files into the folder in order, each replaced atomically
    (UTF-8 without a byte-order mark, LF line ends), and stops at the first
    that fails. The file that failed, or a default File when all were written;
    what was written before a failure stays, and the file that failed keeps
    what it held. reason (when given) receives the system's reason. */
juce::File writeChapterTextFiles (const juce::File& folder, const std::vector<ChapterTextFile>& files,
                                  juce::String* reason = nullptr);

} // namespace corvel
