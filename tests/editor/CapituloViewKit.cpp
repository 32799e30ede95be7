#include "tests/editor/CapituloViewKit.h"

#include "tests/PandocBooks.h"

namespace capitulo_kit
{

juce::File testBooks() { return testing_support::pandocBooks(); }

juce::File writeChapter (const juce::String& name, const juce::String& title, const juce::StringArray& paragraphs)
{
    const auto file = testing_support::freshFolder ("chapters").getChildFile (name);
    file.replaceWithText ("# " + title + "\n\n" + paragraphs.joinIntoString ("\n\n") + "\n", false, false, "\n");
    return file;
}

void ChapterTab::openEditor()
{
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setSize (1000, 800);
    editor->showCombinedTab (0);
    view = &editor->getCapituloView();
    session = p.getBookSession();
}

void ChapterTab::closeEditor()
{
    editor.reset();
    view = nullptr;
}

} // namespace capitulo_kit
