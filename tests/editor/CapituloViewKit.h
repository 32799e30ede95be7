#pragma once

// Shared by the chapter tab's tests: an editor on a processor without a bank
// whose documents folder is its own, books made by pandoc from the sources in
// tests/data/books, and chapter files written on the spot.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "editor/CapituloView.h"
#include "editor/MelvaneEditor.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

namespace capitulo_kit
{

/** The folder of the test books (novela.epub, novela.docx, novela.txt,
    tres.epub), made once per test program. */
juce::File testBooks();

/** A text chapter of the given paragraphs under a "# " title line. */
juce::File writeChapter (const juce::String& name, const juce::String& title, const juce::StringArray& paragraphs);

/** The view's editor on a processor that keeps the book session's hook. */
struct ChapterTab : ::testing::Test
{
    juce::File documents = testing_support::freshFolder ("documents");
    generation_kit::DocumentsAt documentsAt { documents };
    MelvaneProcessor p { MultiSampler::StartupBank::none };
    std::unique_ptr<MelvaneEditor> editor;
    CapituloView* view = nullptr;
    corvel::SesionLibro* session = nullptr;

    void SetUp() override { openEditor(); }
    void TearDown() override { closeEditor(); }

    void openEditor();
    void closeEditor();

    /** Makes a chapter current as the session does for a file, and shows it. */
    void useChapter (const juce::String& title, const juce::StringArray& paragraphs)
    {
        session->setChapter (("# " + title + "\n\n" + paragraphs.joinIntoString ("\n\n") + "\n").toStdString(), title);
        view->refresh();
    }

    juce::String status() const { return view->statusLabel.getText(); }
    juce::String music() const { return view->musicLabel.getText(); }
    bool isRed (const juce::Label& label) const
    {
        return label.findColour (juce::Label::textColourId) == juce::Colour (CapituloView::failureColour);
    }
    /** Chooses an item the way the user does, with its action. */
    static void choose (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        editor_kit::pumpMessages();
    }
};

} // namespace capitulo_kit
