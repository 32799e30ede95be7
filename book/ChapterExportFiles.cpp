/*
 * Builds a chapter export's four named text files and writes them into a folder in order, stopping
 * at the first failed write and reporting which file failed.
 */
#include "book/ChapterExportFiles.h"

#include "export/TextFileWriter.h"

namespace corvel
{

std::vector<ChapterTextFile> chapterTextFiles (std::string prompt, std::string analysisJson,
                                               std::string mapCsv, std::string mapJson)
{
    // The push order is the write order, so a failure leaves the earlier files written and none
    // after it.
    std::vector<ChapterTextFile> files;
    files.push_back ({ "prompt.txt", std::move (prompt) });
    files.push_back ({ "analisis.json", std::move (analysisJson) });
    files.push_back ({ "mapa.csv", std::move (mapCsv) });
    files.push_back ({ "mapa.json", std::move (mapJson) });
    return files;
}

juce::String chapterTextFileList()
{
    return "prompt.txt, analisis.json, mapa.csv, mapa.json";
}

juce::File writeChapterTextFiles (const juce::File& folder, const std::vector<ChapterTextFile>& files, juce::String* reason)
{
    for (const auto& file : files)
    {
        const auto target = folder.getChildFile (file.nombre);
        if (const auto written = writeTextFileLfChecked (target, file.texto); written.failed())
        {
            if (reason != nullptr)
                *reason = written.getErrorMessage();
            // Returning at once means later files are never tried, and the caller learns which one
            // failed.
            return target;
        }
    }
    // A default File, not a path, is what tells the caller that every file was written.
    return {};
}

} // namespace corvel
