/*
 * Implements the chapter-tab test helpers: chapter files written into fresh folders, raw byte
 * reads and writes, and the fixture's editor opening and closing.
 */
#include "tests/editor/CapituloViewKit.h"

#include "tests/PandocBooks.h"

#include <fstream>

namespace capitulo_kit
{

juce::File testBooks() { return testing_support::pandocBooks(); }

juce::File writeChapter (const juce::String& name, const juce::String& title, const juce::StringArray& paragraphs)
{
    const auto file = testing_support::freshFolder ("chapters").getChildFile (name);
    // Written with "\n" line endings, no Unicode encoding and no header bytes, so the file holds
    // plain text.
    file.replaceWithText ("# " + title + "\n\n" + paragraphs.joinIntoString ("\n\n") + "\n", false, false, "\n");
    return file;
}

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

void writeFileBytes (const juce::File& file, const std::string& bytes)
{
    // Opened with truncation, so zero bytes still leave an existing, empty file. The size check
    // afterwards catches a short write.
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    out.close();
    ASSERT_TRUE (out.good()) << file.getFullPathName();
    ASSERT_EQ (file.getSize(), (juce::int64) bytes.size()) << file.getFullPathName();
}

void ChapterTab::openEditor()
{
    // The cast gives null when the created editor is not a MelvaneEditor, and the ASSERT stops
    // there. The size and tab are set before the view reference is taken.
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setSize (1000, 800);
    editor->showCombinedTab (0);
    view = &editor->getCapituloView();
    session = p.getBookSession();
}

void ChapterTab::closeEditor()
{
    // The view pointer pointed into the destroyed editor, so it is cleared. The session belongs to
    // the processor and is fetched again by openEditor.
    editor.reset();
    view = nullptr;
}

} // namespace capitulo_kit
