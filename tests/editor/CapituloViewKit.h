#pragma once

// Shared by the chapter tab's tests: an editor on a processor without a bank
// whose documents folder is its own, books made by pandoc from the sources in
// tests/data/books, and chapter files written on the spot.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/CapituloView.h"
#include "editor/MelvaneEditor.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace capitulo_kit
{

/** The folder of the test books (novela.epub, novela.docx, novela.txt,
    tres.epub), made once per test program. */
juce::File testBooks();

/** A text chapter of the given paragraphs under a "# " title line. */
juce::File writeChapter (const juce::String& name, const juce::String& title, const juce::StringArray& paragraphs);

/** A file's bytes as they are; empty when it cannot be read. */
std::string fileBytes (const juce::File& file);

/** Makes the file hold exactly these bytes, none included (JUCE's own
    writer deletes a file given none); its mode stays. */
void writeFileBytes (const juce::File& file, const std::string& bytes);

/** Types text into an editor and commits it with Return, as the user does. */
inline void typeAndReturn (juce::TextEditor& field, const juce::String& text)
{
    field.setText (text, true);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor_kit::pumpMessages();
}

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

    /** Puts a book of n chapters in the session as opening its file would,
        and shows it: a chapter is three paragraphs of the same short story. */
    void useBook (int chapters, const juce::String& fileName)
    {
        corvel::Libro book;
        book.titulo = "Diez";
        for (int i = 1; i <= chapters; ++i)
        {
            corvel::CapituloLibro chapter;
            chapter.titulo = "Parte " + juce::String (i);
            for (int k = 0; k < 3; ++k)
                chapter.texto += "Julia camina por la playa al amanecer y piensa en el faro apagado, en el mar tranquilo y en la luz "
                                 "que volvera a encender con Martin cuando llegue el invierno.\n\n";
            book.capitulos.push_back (chapter);
        }
        {
            const StateLock lock (p.stateLock);
            session->libroAbierto = book;
            session->libro = testing_support::freshFolder ("libros").getChildFile (fileName);
            session->libro.replaceWithText ("libro");
        }
        session->selectBookChapter (0);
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
