// Every tab of the window at the smallest and the default size, in Spanish
// and in English, rendered into PNG files in the build folder (screens/).
// A screen fails when a label, button, combo box or tab shows its text cut
// or ellipsised, when English shows a Spanish text, or when its view is blank.

#include "core/StateLock.h"
#include "book/SesionLibro.h"
#include "editor/CapituloTexts.h"
#include "editor/CapituloView.h"
#include "editor/EditorEscenas.h"
#include "editor/OrchestrateView.h"
#include "engine/PercussionMap.h"
#include "language/Translation.h"
#include "language/TranslationTable.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    /** The pixels a view drew on a transparent image. */
    int drawnPixels (const juce::Image& image)
    {
        int drawn = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return drawn;
    }

    /** Spanish texts of the table that have their own English. */
    const std::map<juce::String, juce::String>& spanishTexts()
    {
        static const auto texts = []
        {
            std::map<juce::String, juce::String> m;
            for (size_t i = 0; i < translationTableSize; ++i)
                if (std::strcmp (translationTable[i].spanish, translationTable[i].english) != 0)
                    m[juce::String::fromUTF8 (translationTable[i].spanish).trim()] = juce::String::fromUTF8 (translationTable[i].english);
            return m;
        }();
        return texts;
    }

    juce::String tabTextProblem (juce::TabBarButton& tab)
    {
        const auto area = tab.getActiveArea();
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (juce::Font (13.0f), tab.getButtonText(), 0.0f, 0.0f, (float) area.getWidth(), true);
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return drawn.removeCharacters (" ") == tab.getButtonText().removeCharacters (" ") ? juce::String() : "drawn as \"" + drawn + "\"";
    }

    /** Every visible text of root fits and is not cut off by a container, every
        control has a tooltip, and English shows no Spanish text. */
    void expectReadableScreen (juce::Component& root, const juce::String& language)
    {
        for (auto* c : editor_kit::visibleComponents (root))
        {
            const auto text = editor_kit::shownText (*c);
            if (auto* tabButton = dynamic_cast<juce::TabBarButton*> (c))
            {
                const auto problem = tabTextProblem (*tabButton);
                EXPECT_TRUE (problem.isEmpty()) << "tab \"" << text << "\": " << problem;
            }
            else
            {
                const auto problem = editor_kit::textDoesNotFit (*c);
                EXPECT_TRUE (problem.isEmpty()) << "\"" << text << "\" in " << c->getWidth() << "x" << c->getHeight() << ": " << problem;
            }
            const bool isControl = (dynamic_cast<juce::Button*> (c) != nullptr && dynamic_cast<juce::TabBarButton*> (c) == nullptr
                                    && dynamic_cast<juce::ScrollBar*> (c->getParentComponent()) == nullptr)
                                || dynamic_cast<juce::ComboBox*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr;
            if (isControl)
                if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
                    EXPECT_TRUE (client->getTooltip().isNotEmpty()) << "no tooltip: \"" << text << "\"";
            if (text.isNotEmpty())
                EXPECT_FALSE (editor_kit::clippedByAncestor (*c, root)) << "\"" << text << "\" is cut off by its container";
            if (juce::String (language) == "en")
            {
                const auto spanish = spanishTexts().find (text.trim());
                EXPECT_TRUE (spanish == spanishTexts().end()) << "Spanish text in English: \"" << text << "\"";
            }
        }
    }

    /** Runs screen in each interface language at the smallest and the
        default window size, with the language saved as the plug-in's
        choice; the automatic choice comes back afterwards. The prefix names
        the screen's files: language_WIDTHxHEIGHT_. */
    void forEachLanguageAndSize (const std::function<void (const char* language, int width, int height, const juce::String& prefix)>& screen)
    {
        const std::pair<int, int> sizes[] = { { 560, 620 }, { 680, 800 } };
        for (const char* language : { "es", "en" })
        {
            EXPECT_TRUE (writeLanguageSetting ("Quillmere", language));
            for (const auto& [width, height] : sizes)
                screen (language, width, height, juce::String (language) + "_" + juce::String (width) + "x" + juce::String (height) + "_");
        }
        languageSettingFile ("Quillmere").deleteFile();
        setLanguage (0);
    }

    /** A new window of the processor at a size, showing a tab, its first messages handled. */
    std::unique_ptr<MelvaneEditor> openWindow (MelvaneProcessor& p, int width, int height, int tab)
    {
        std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        if (editor != nullptr)
        {
            editor->setSize (width, height);
            editor->showCombinedTab (tab);
            editor_kit::pumpMessages();
        }
        return editor;
    }

    /** The whole window as name.png in the build's screens folder. */
    void saveScreenshot (MelvaneEditor& editor, const juce::String& name)
    {
        const juce::File folder (QUILLMERE_SCREENS_DIR);
        folder.createDirectory();
        const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out)) << file.getFullPathName();
    }

    struct Screens : generation_kit::GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            ASSERT_TRUE (p.generate());
        }
    };
}

TEST_F (Screens, EveryTabFitsItsTextsAndShowsSomething)
{
    const char* const tabNames[] = { "capitulo", "escuchar", "exportacion", "equilibrio", "melodia_base", "estructura", "recetas",
                                     "exportacion_percusion" };
    // The last screen is the export tab again, showing a percussion part (strokes and warnings).
    const int percussionScreen = 7;

    forEachLanguageAndSize ([&] (const char* language, int width, int height, const juce::String& prefix)
    {
        for (int tab = 0; tab <= percussionScreen; ++tab)
        {
            {
                const StateLock lock (p.stateLock);
                p.bouncePart = tab == percussionScreen ? 24 : 10;
            }
            const auto name = prefix + tabNames[tab];
            SCOPED_TRACE (name);
            auto editor = openWindow (p, width, height, tab == percussionScreen ? 2 : tab);
            ASSERT_NE (editor, nullptr);
            saveScreenshot (*editor, name);

            expectReadableScreen (*editor, language);

            auto* content = editor->getMainTabs().getCurrentContentComponent();
            if (content == &editor->getAdvancedTabs())
                content = editor->getAdvancedTabs().getCurrentContentComponent();
            ASSERT_NE (content, nullptr);
            // The view alone, without the window's backdrop behind it.
            const auto alone = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
            EXPECT_GE (drawnPixels (alone), 500) << "blank view";
        }
    });
}

TEST_F (Screens, SceneEditorOverTheChapterTabFitsItsTexts)
{
    {
        const StateLock lock (p.stateLock);
        auto& session = *p.getBookSession();
        for (int i = 0; i < 12; ++i)
        {
            corvel::ParrafoCapitulo paragraph;
            paragraph.texto = "Amanece sobre el puerto y nadie ha dormido en la casa del faro desde que lleg\xc3\xb3 la carta.";
            paragraph.duracion_lectura = 14.0;
            session.capitulo.parrafos.push_back (paragraph);
        }
        session.analisis.ok = true;
        for (int i = 0; i < 3; ++i)
        {
            corvel::Escena scene;
            scene.desde = i * 4;
            scene.hasta = i * 4 + 3;
            scene.resumen = "Llega la carta y nadie sabe qui\xc3\xa9n la ha escrito";
            scene.personajes = { "Ana", "Luis" };
            scene.lugar = "el faro";
            scene.receta = "suspense";
            session.analisis.escenas.push_back (scene);
        }
    }

    forEachLanguageAndSize ([&] (const char* language, int width, int height, const juce::String& prefix)
    {
        const auto name = prefix + "escenas";
        SCOPED_TRACE (name);
        auto editor = openWindow (p, width, height, 0);
        ASSERT_NE (editor, nullptr);
        auto* chapterTab = editor->getMainTabs().getCurrentContentComponent();
        ASSERT_NE (chapterTab, nullptr);

        // As the chapter view hosts it: a hidden child over its whole area.
        EditorEscenas panel (p, *p.getBookSession());
        chapterTab->addChildComponent (panel);
        panel.setBounds (chapterTab->getLocalBounds());
        panel.scenesList.updateContent();
        panel.selectScene (1);
        panel.setVisible (true);
        panel.toFront (false);
        panel.paragraphsList.selectRow (1);
        editor_kit::pumpMessages();

        saveScreenshot (*editor, name);

        expectReadableScreen (panel, language);
        EXPECT_GE (drawnPixels (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f)), 500) << "blank view";
        chapterTab->removeChildComponent (&panel);
    });
}

TEST_F (Screens, ChapterTabWithAComposedChapterFitsItsTexts)
{
    auto& session = *p.getBookSession();
    std::string text = "# El faro\n\n";
    for (int i = 0; i < 9; ++i)
        text += "Julia sube al faro de noche con miedo, y el viento golpea los cristales mientras Martin espera en el muelle.\n\n"
                + std::string (i % 3 == 2 ? "* * *\n\n" : "");
    session.setChapter (text, "El faro");
    session.setVia (5);
    session.analyseChapter (nullptr);
    std::string error;
    ASSERT_TRUE (session.generateChapterMusic (error)) << error;

    forEachLanguageAndSize ([&] (const char* language, int width, int height, const juce::String& prefix)
    {
        const auto name = prefix + "capitulo_musica";
        SCOPED_TRACE (name);
        auto editor = openWindow (p, width, height, 0);
        ASSERT_NE (editor, nullptr);
        auto& view = editor->getCapituloView();
        EXPECT_GT (view.getNumRows(), 0);

        saveScreenshot (*editor, name);
        expectReadableScreen (*editor, language);
        EXPECT_GE (drawnPixels (view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f)), 500) << "blank view";
    });
}

TEST_F (Screens, LongLiveMessagesCanBeReadInTheWindow)
{
    // A whole-book plan for 90 chapters, an export into a deep folder and the
    // end of a book with failures: texts that grow with the user's book.
    const auto folder = juce::String::fromUTF8 ("/home/escritora/Documentos/Quillmere/Las memorias del guardián del faro de "
                                                 "Cabo Silleiro contadas por su nieta/45. La tormenta de noviembre");
    forEachLanguageAndSize ([&] (const char* language, int width, int height, const juce::String& prefix)
    {
        const auto name = prefix + "capitulo_mensajes";
        SCOPED_TRACE (name);
        auto editor = openWindow (p, width, height, 0);
        ASSERT_NE (editor, nullptr);
        auto& view = editor->getCapituloView();

        view.showMessage (view.statusLabel, capitulo::bookRunPlanText (88, 90, 176, 2, "https://openrouter.ai/api/v1", juce::File (folder), true));
        view.showMessage (view.musicLabel, tr ("Exportado en ") + folder + " (prompt.txt, analisis.json, mapa.csv, mapa.json, musica.mid, musica.wav)");
        editor_kit::pumpMessages();
        saveScreenshot (*editor, name + "_plan");
        expectReadableScreen (*editor, language);

        // As the run ends a book: where it went, and what failed.
        juce::String end = tr ("Libro terminado: ") + "87" + tr (" de ") + "90" + tr (" capítulos en ") + folder.upToLastOccurrenceOf ("/", false, false)
                         + " (40" + tr (" con el análisis que ya tenían)") + "." + tr (" Los personajes, en personajes.txt.");
        juce::StringArray failures;
        for (int chapter : { 12, 47, 88 })
            failures.add (juce::String (chapter) + ". " + tr ("No se ha podido componer la música."));
        end << tr ("\nNo se pudo: ") << failures.joinIntoString ("; ");
        view.showMessage (view.musicLabel, end);
        editor_kit::pumpMessages();
        saveScreenshot (*editor, name + "_fin");
        expectReadableScreen (*editor, language);
    });
}

TEST_F (Screens, NarrowWindowsKeepEverySliderAndEveryStroke)
{
    forEachLanguageAndSize ([&] (const char*, int width, int height, const juce::String& prefix)
    {
        SCOPED_TRACE (prefix);
        {
            const StateLock lock (p.stateLock);
            p.bouncePart = 24;
        }
        for (int tab : { 1, 2 })
        {
            auto editor = openWindow (p, width, height, tab);
            ASSERT_NE (editor, nullptr);
            int strokeRows = 0;
            for (auto* c : editor_kit::visibleComponents (*editor))
            {
                if (auto* slider = dynamic_cast<juce::Slider*> (c))
                    EXPECT_GE (slider->getWidth(), 60) << "a slider without room to drag: " << slider->getName() << " "
                                                        << slider->getTooltip();
                if (auto* field = dynamic_cast<juce::TextEditor*> (c); field != nullptr && tab == 2)
                    for (int s = 0; s < numStrokes; ++s)
                        strokeRows += field->getText() == tr (percussionStrokeName (s)) ? 1 : 0;
            }
            if (tab == 2)
                EXPECT_EQ (strokeRows, numStrokes) << "every stroke of the drum is shown";
        }
    });
}

TEST_F (Screens, ChapterMusicRowsKeepTheirHeightAndMessageAtEveryWidth)
{
    // The group's height and its inner layout (two columns or stacked) must
    // come from one width: where they disagreed, a band of widths squeezed
    // the export row to a few pixels and hid the message under it.
    auto editor = openWindow (p, 560, 620, 0);
    ASSERT_NE (editor, nullptr);
    auto& view = editor->getCapituloView();
    const auto folder = juce::String::fromUTF8 ("/home/escritora/Documentos/Quillmere/El faro/1. La tormenta");
    view.showMessage (view.musicLabel, tr ("Exportado en ") + folder + ": musica.wav, musica.mid, mapa.csv, mapa.json, analisis.json y prompt.txt.");
    editor_kit::pumpMessages();

    // Each row's least height: the audio toggle shares the buttons' 26-pixel
    // row where the three fit on one, else it has a 22-pixel row of its own.
    struct Row { juce::Component* component; int height; const char* name; };
    const Row rows[] = {
        { &view.generateButton, 26, "Generar" }, { &view.exportButton, 26, "Exportar" },
        { &view.openFolderButton, 26, "Abrir la carpeta" }, { &view.withAudioToggle, 22, "con el audio" },
        { &view.themesToggle, 22, "temas" }, { &view.recipeBox, 24, "receta" }, { &view.tonicBox, 24, "tónica" },
    };
    /** What the user would not see at a size: rows squeezed, hidden or
        outside the group, the message under the rows or shorter than a line. */
    const auto problemsOfLayout = [&]
    {
        // The group's inside: 10 in from the sides, 22 below its title, 8 above its bottom.
        const auto inside = view.musicGroup.getBounds().withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (22).withTrimmedBottom (8);
        juce::StringArray problems;
        for (const auto& row : rows)
        {
            if (row.component->getHeight() < row.height || ! row.component->isVisible())
                problems.add (juce::String (row.name) + " " + juce::String (row.component->getHeight()) + " px high");
            if (! inside.contains (row.component->getBounds()))
                problems.add (juce::String (row.name) + " outside its group");
            if (row.component->getBounds().intersects (view.musicScroller.getBounds()))
                problems.add (juce::String (row.name) + " over the message");
        }
        const int oneLine = view.musicLabel.textHeight (100000);
        if (view.musicScroller.getHeight() < oneLine)
            problems.add ("message " + juce::String (view.musicScroller.getHeight()) + " px high, a line takes " + juce::String (oneLine));
        if (! inside.contains (view.musicScroller.getBounds()))
            problems.add ("message outside its group");
        return problems;
    };

    // Every window width from the smallest to 1,600 px, pixel by pixel: the
    // view alone is laid out at the size the window gives it (a whole
    // window's relayout per pixel would take minutes).
    int bad = 0;
    for (const int height : { 620, 800 })
    {
        editor->setSize (560, height);
        const int sideMargins = 560 - view.getWidth(), topAndBottom = height - view.getHeight();
        for (int width = 560; width <= 1600 && bad < 10; ++width)
        {
            view.setSize (width - sideMargins, height - topAndBottom);
            if (const auto problems = problemsOfLayout(); ! problems.isEmpty())
            {
                ++bad;
                ADD_FAILURE() << "window " << width << "x" << height << ": " << problems.joinIntoString ("; ");
            }
        }
    }

    // Where the two layouts meet, through the window itself, with its screenshots.
    for (int width = 860; width <= 940 && bad < 20; ++width)
    {
        editor->setSize (width, 800);
        const auto at = juce::String (width) + "x800";
        if (const auto problems = problemsOfLayout(); ! problems.isEmpty())
        {
            ++bad;
            ADD_FAILURE() << "window " << at << ": " << problems.joinIntoString ("; ");
            saveScreenshot (*editor, "es_" + at + "_capitulo_musica_filas");
        }
    }
    EXPECT_EQ (bad, 0);

    // Within the band of widths that once squeezed the export row, as a user sees it.
    for (const int width : { 890, 910 })
    {
        editor->setSize (width, 800);
        saveScreenshot (*editor, "es_" + juce::String (width) + "x800_capitulo_musica_filas");
    }
}
