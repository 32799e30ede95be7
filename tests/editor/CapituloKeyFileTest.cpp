// The key file holds the user's keys for every route: one the store cannot
// read is set aside whole, as private as the store, before a key typed for
// another route is stored; where it cannot be set aside nothing is written
// over it. Either way the chapter tab, where keys are typed, says so.

#include "book/ApiKeyStore.h"
#include "tests/editor/CapituloViewKit.h"

#include <sys/stat.h>

using capitulo_kit::ChapterTab;
using capitulo_kit::fileBytes;
using capitulo_kit::writeFileBytes;
using capitulo_kit::typeAndReturn;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::String routeOneKey = "sk-RUTA1-4b7e20";
    // As long as real keys of that service are: the file's second half is its line.
    const juce::String routeTwoKey = "sk-ant-api03-RUTA2-" + juce::String::repeatedString ("91c3aa7d", 11);
    const juce::String newKey = "sk-NUEVA-0f5d6c";

    unsigned modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned) (info.st_mode & 07777) : 0u;
    }

    juce::Array<juce::File> keptCopies (const juce::File& keyFile)
    {
        return keyFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "claves.xml.ilegible-*");
    }

    struct Damage
    {
        const char* name;
        std::string (*damage) (const std::string& good);
    };

    const Damage damages[] = {
        { "cut to half", [] (const std::string& good) { return good.substr (0, good.size() / 2); } },
        { "bad UTF-8",
          [] (const std::string& good) { auto bad = good; bad[bad.size() / 2] = '\xff'; bad[bad.size() / 2 + 1] = '\xfe'; return bad; } },
        { "empty", [] (const std::string&) { return std::string(); } },
        { "another program's XML",
          [] (const std::string&) { return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuracion>\n"
                                                        "  <servidor puerto=\"8080\" nombre=\"casa\"/>\n</configuracion>\n"); } },
        // Markup the store's reader refuses before parsing.
        { "a declaration",
          [] (const std::string& good)
          {
              const auto root = good.find ("<PROPERTIES");
              return good.substr (0, root) + "<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]>\n" + good.substr (root);
          } },
        // Far larger than any key file: padded after its root.
        { "larger than a key file", [] (const std::string& good) { return good + "<!--" + std::string (70000, ' ') + "-->\n"; } },
    };

    struct KeyFile : ChapterTab
    {
        /** Keys for routes 1 and 2 typed in the window, as the user stores them: the file. */
        juce::File storeTwoKeys()
        {
            // The settings folder outlives a test: what earlier ones left goes.
            for (const auto& old : keptCopies (session->claves.keyFile()))
                old.deleteFile();
            session->claves.keyFile().deleteFile();
            choose (view->viaBox, 2);
            typeAndReturn (view->keyEditor, routeOneKey);
            choose (view->viaBox, 3);
            typeAndReturn (view->keyEditor, routeTwoKey);
            return session->claves.keyFile();
        }

        /** Nothing on screen carries a key. */
        void expectNoKeyShown (const char* name)
        {
            for (auto* c : editor_kit::visibleComponents (*editor))
                for (const auto& key : { routeOneKey, routeTwoKey, newKey })
                    EXPECT_FALSE (editor_kit::shownText (*c).contains (key)) << name;
        }
    };
}

TEST_F (KeyFile, ADamagedOneIsSetAsideWholeAndPrivateBeforeAnotherRoutesKeyIsStored)
{
    const auto file = storeTwoKeys();
    const auto good = fileBytes (file);
    ASSERT_TRUE (good.find ("clave_1") != std::string::npos && good.find ("clave_2") != std::string::npos);
    const auto storeMode = modeOf (file);
    const auto lineOneEnd = good.find ("/>", good.find ("clave_1"));
    ASSERT_LT (lineOneEnd + 2, good.size() / 2) << "the cut file still holds route 1's whole line";

    for (const auto& d : damages)
    {
        const auto damaged = d.damage (good);
        ASSERT_NO_FATAL_FAILURE (writeFileBytes (file, damaged));
        for (const auto& old : keptCopies (file))
            old.deleteFile();
        view->statusLabel.setText ({}, juce::dontSendNotification);

        // A key for another route, typed where keys are typed (a new one
        // each time: the same key again would store nothing).
        const auto typed = newKey + d.name;
        choose (view->viaBox, 1);
        typeAndReturn (view->keyEditor, typed);

        const auto kept = keptCopies (file);
        EXPECT_EQ (kept.size(), 1) << d.name;
        if (kept.size() != 1)
            continue;
        EXPECT_EQ (fileBytes (kept[0]), damaged) << d.name << ": the other routes' keys kept byte for byte";
        EXPECT_EQ (modeOf (kept[0]), 0600u) << d.name;
        // Route 1's line, where the damage left it whole, still opens once
        // put in a file of its own: the key is kept, not just its bytes.
        const auto keptText = fileBytes (kept[0]);
        const auto lineStart = keptText.find ("<VALUE name=\"clave_1\"");
        const auto lineEnd = keptText.find ("/>", lineStart);
        if (lineStart != std::string::npos && lineEnd != std::string::npos)
        {
            const auto repaired = file.getSiblingFile ("reparado.xml");
            ASSERT_NO_FATAL_FAILURE (writeFileBytes (repaired, "<PROPERTIES>" + keptText.substr (lineStart, lineEnd + 2 - lineStart) + "</PROPERTIES>"));
            EXPECT_EQ (ia::ApiKeyStore (repaired).getKey (1), routeOneKey) << d.name;
            repaired.deleteFile();
        }
        else
        {
            EXPECT_TRUE (juce::String (d.name) == "empty" || juce::String (d.name) == "another program's XML") << d.name;
        }
        EXPECT_EQ (ia::ApiKeyStore (file).getKey (0), typed) << d.name << ": the new key is stored";
        EXPECT_EQ (status(), u8 ("El archivo de claves no se podía leer: se ha guardado aparte, tal cual y solo para ti, en ")
                                 + kept[0].getFullPathName()
                                 + u8 (", con las claves que guardara. Las claves se guardan desde ahora en un archivo nuevo."))
            << d.name;
        EXPECT_TRUE (isRed (view->statusLabel)) << d.name;
        EXPECT_EQ (view->keyEditor.getTextToShowWhenEmpty(), u8 ("se guarda cifrada en este equipo")) << d.name;
        expectNoKeyShown (d.name);
    }
    EXPECT_EQ (modeOf (file), storeMode) << "the store itself as before";
}

TEST_F (KeyFile, ADamagedOneThatCannotBeSetAsideIsLeftAsItWas)
{
    const auto file = storeTwoKeys();
    const auto damaged = damages[0].damage (fileBytes (file));
    ASSERT_NO_FATAL_FAILURE (writeFileBytes (file, damaged));

    const bool locked = testing_support::setReadOnlyWithFolder (file, true);
    view->statusLabel.setText ({}, juce::dontSendNotification);
    choose (view->viaBox, 1);
    typeAndReturn (view->keyEditor, newKey);
    const auto shown = status();
    const bool red = isRed (view->statusLabel);
    const auto sessionKey = session->claves.getKey (0);
    const auto hint = view->keyEditor.getTextToShowWhenEmpty();
    const auto bytesThen = fileBytes (file);
    const auto keptThen = keptCopies (file).size();
    testing_support::setReadOnlyWithFolder (file, false);
    if (! locked)
        GTEST_SKIP() << "no way to make the folder read-only here";

    EXPECT_EQ (bytesThen, damaged);
    EXPECT_EQ (keptThen, 0);
    EXPECT_TRUE (red);
    EXPECT_EQ (shown, u8 ("El archivo de claves no se puede leer ni guardar aparte (") + file.getFullPathName()
                          + u8 (": Operation not permitted): no se escribe encima, y la clave vale solo para esta sesión."));
    EXPECT_EQ (sessionKey, newKey) << "this run goes on with the key typed";
    EXPECT_EQ (hint, u8 ("solo para esta sesión"));
    expectNoKeyShown ("refused");
}

TEST_F (KeyFile, IsToldInEnglishToo)
{
    const testing_support::ScopedLanguage english (1);
    const auto file = storeTwoKeys();
    ASSERT_NO_FATAL_FAILURE (writeFileBytes (file, damages[0].damage (fileBytes (file))));
    choose (view->viaBox, 1);
    typeAndReturn (view->keyEditor, newKey);
    const auto kept = keptCopies (file);
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (status(), "The key file could not be read: it has been kept aside, as it was and for you only, in "
                             + kept[0].getFullPathName() + ", with whatever keys it held. Keys are stored in a new file from now on.");
}
