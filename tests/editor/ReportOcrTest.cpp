// The orchestration report as an English user sees it in the listen tab,
// read back from the screen by OCR (tesseract): every part line names the
// part in English and keeps its note count apart from the name.

#include "engine/PartTable.h"
#include "language/Translation.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using editor_kit::click;

namespace
{
    struct EnglishReport : editor_kit::ListenTab
    {

        /** The text tesseract reads from pictures of the report box scrolled
            to the head of the part list and to its end. */
        juce::String readOnScreen()
        {
            auto& box = view->reportEditor;
            const auto text = box.getText();
            box.setCaretPosition (text.length());
            box.setCaretPosition (text.indexOf ("\nParts (") + 1); // the list's head at the top
            const auto head = readBox();
            box.setCaretPosition (text.indexOf ("  total: ")); // the list's end at the bottom
            return head + "\n" + readBox();
        }

        juce::String readBox()
        {
            auto& box = view->reportEditor;
            editor_kit::pumpMessages();

            const auto picture = box.createComponentSnapshot (box.getLocalBounds(), true, 2.0f);
            const auto file = testing_support::freshFolder ("ocr").getChildFile ("report.png");
            {
                juce::FileOutputStream out (file);
                EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
            }
            // One thread: OpenMP's spinning workers make a busy machine's read take minutes.
            const testing_support::ScopedEnvironment oneThread { { "OMP_THREAD_LIMIT", "1" } };
            juce::ChildProcess tesseract;
            if (! tesseract.start (juce::StringArray { "tesseract", file.getFullPathName(), "stdout", "--psm", "6" }))
                return {};
            return tesseract.readAllProcessOutput();
        }
    };
}

TEST_F (EnglishReport, PartLinesOnScreenShowEnglishNamesApartFromTheirCounts)
{
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const testing_support::ScopedLanguage inEnglish (1);
    p.style = 8; // "9 Epic Trailer": a full orchestra with long names
    editor->setSize (1280, 1000);
    click (view->generateButton);
    ASSERT_TRUE (p.report.contains ("\nParts (")) << status() << "\n" << p.report;

    const auto seen = readOnScreen();
    SCOPED_TRACE (seen);

    std::set<std::string> english, spanish;
    for (const auto& info : partTable())
    {
        english.insert (translate (info.name.toRawUTF8()));
        spanish.insert (info.name.toStdString());
    }

    // "  Clarinets 1+2  185 notes  52-79 ..." : a name, at least one space, the count, "notes".
    // OCR may see a speck after the count ("123. notes").
    const std::regex partLine (R"(^\s*(.*?[A-Za-z0-9\)])\s+(\d+)[.,]?\s+notes\b)");
    juce::StringArray lines;
    lines.addLines (seen);
    std::set<std::string> counted; // a line both pictures show counts once
    int partLines = 0, englishNames = 0;
    for (const auto& line : lines)
    {
        std::smatch m;
        const auto text = line.toStdString();
        if (! std::regex_search (text, m, partLine) || ! counted.insert (text).second)
            continue;
        ++partLines;
        EXPECT_EQ (spanish.count (m[1].str()) == 1 && english.count (m[1].str()) == 0, false) << "Spanish name: " << text;
        englishNames += english.count (m[1].str()) == 1 ? 1 : 0;
    }
    EXPECT_GE (partLines, 10); // twelve in view: OCR may lose one line in six
    // OCR may misread a letter now and then; most names come back exactly.
    EXPECT_GE (englishNames * 4, partLines * 3);
    EXPECT_FALSE (seen.contains ("notas"));
}
