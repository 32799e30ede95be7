// A chapter text opens only when a project can hold it: the text a project
// saves always comes back, and a larger one is refused at open with nothing
// of the open chapter lost.

#include "book/BookImport.h"
#include "core/ProjectLimits.h"
#include "tests/editor/CapituloViewKit.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Paragraphs of unit, each followed by a blank line, until the text's
        saved size would pass savedBytes. */
    std::string paragraphsUpTo (const std::string& unit, size_t savedBytes)
    {
        const auto paragraph = unit + "\n\n";
        const auto each = corvel::savedTextBytes (paragraph);
        std::string text;
        text.reserve (savedBytes);
        for (size_t saved = 0; saved + each <= savedBytes; saved += each)
            text += paragraph;
        return text;
    }

    juce::File written (const juce::String& name, const std::string& text)
    {
        const auto file = testing_support::freshFolder ("textos").getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        return file;
    }
}

TEST (ChapterTextLimit, TheSavedSizeIsWhatTheProjectWriterWrites)
{
    for (const std::string text : { std::string ("Julia camina."), std::string ("\"Ven\" & <mira>\n\r\t"),
                                    std::string ("acción, niño: ¿qué?"), std::string ("中文 \xf0\x9f\x8e\xbb !$#@[]/|*%~{}'\\") })
    {
        juce::XmlElement element ("C");
        element.setAttribute ("t", juce::String::fromUTF8 (text.c_str()));
        const auto xml = element.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        const auto written = xml.fromFirstOccurrenceOf ("t=\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        EXPECT_EQ (corvel::savedTextBytes (text), written.getNumBytesAsUTF8()) << text;
    }
    EXPECT_EQ (maxProjectAttributeBytes, corvel::maxChapterTextBytes);
}

TEST_F (ChapterTab, AChapterTextAProjectCannotHoldIsRefusedAtOpenAndNothingIsLost)
{
    useChapter ("Faro", juce::StringArray { "Julia sube al faro con miedo en la noche oscura y fria.",
                                             "Al amanecer el mar esta en calma y Julia sonrie." });
    choose (view->viaBox, 6);
    click (view->analyseButton);
    ASSERT_TRUE (session->analisis.ok);
    const auto before = session->texto;
    const auto scenes = session->analisis.escenas.size();

    const auto refusal = u8 ("El texto del capítulo es demasiado grande: un proyecto guarda hasta 16 MB de texto por capítulo.");
    struct Case { const char* name; std::string text; };
    const Case tooLarge[] = {
        // 17 MB of plain text.
        { "diecisiete.txt", paragraphsUpTo ("Julia camina por la playa al amanecer y piensa en el faro.", 17u << 20) },
        // 9 MB on disk, but every accented letter is saved as a character reference.
        { "acentos.txt", paragraphsUpTo (std::string (u8 ("áéíóú ñ ¿qué? acción").toRawUTF8()), 17u << 20) },
    };
    for (const auto& c : tooLarge)
    {
        SCOPED_TRACE (c.name);
        view->openChapterFile (written (c.name, c.text));
        EXPECT_EQ (status(), refusal);
        EXPECT_TRUE (isRed (view->statusLabel));
        EXPECT_EQ (session->texto, before);
        EXPECT_EQ (session->analisis.escenas.size(), scenes);
    }

    // The largest text that opens is saved in a project and read back whole.
    // (Long paragraphs: the XML reader's time grows with the references in
    // one attribute times its length.)
    std::string longParagraph;
    while (longParagraph.size() < 1000000)
        longParagraph += "Martin llega con pan y noticias del pueblo y del puerto ";
    auto largest = paragraphsUpTo (longParagraph, corvel::maxChapterTextBytes);
    largest += std::string (corvel::maxChapterTextBytes - corvel::savedTextBytes (largest) - 10, 'a') + "\n\n";
    ASSERT_EQ (corvel::savedTextBytes (largest), corvel::maxChapterTextBytes);
    view->openChapterFile (written ("mayor.txt", largest));
    ASSERT_EQ (session->texto, largest) << status();
    const auto project = testing_support::freshFolder ("proyecto").getChildFile ("capitulo.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (project));
    MelvaneProcessor other { MultiSampler::StartupBank::none };
    ASSERT_TRUE (other.loadProjectFile (project));
    EXPECT_EQ (other.getBookSession()->texto, largest);
}
