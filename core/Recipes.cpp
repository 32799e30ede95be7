#include "core/Recipes.h"

#include "core/ProjectEncodings.h"
#include "engine/Styles.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"
#include "platform/FileAside.h"
#include "platform/FileKind.h"
#include "platform/ShellFolders.h"
#include "textguard/XmlGuard.h"

#include <cmath>

namespace
{
    constexpr int32_t recipesLayoutVersion = 4;
    constexpr int32_t oldLayoutTracks = 24;
    /** A recipes file holds a few dozen recipes of a few kilobytes each. */
    constexpr juce::int64 maxRecipesFileBytes = 16 * 1024 * 1024;
    constexpr int32_t maxPresetNumber = 16383;  ///< bank x 128 + program at most

    /** The one place the recipes file's text becomes XML: a regular file of
        sane size, parsed whole. */
    std::unique_ptr<juce::XmlElement> parseRecipesXml (const juce::File& file)
    {
        if (platform::fileKind (file) != platform::FileKind::regularFile || file.getSize() > maxRecipesFileBytes)
            return nullptr;
        // Read as bytes and checked before parsing: JUCE's parser would follow
        // entity declarations without limit and recurse as deep as the file nests.
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return nullptr;
        return textguard::parseXmlBytes (bytes.getData(), bytes.getSize());
    }

    juce::String key (int part, const char* suffix) { return "t" + juce::String (part) + suffix; }

    float readFloat (const juce::XmlElement& e, const juce::String& name, float fallback, float low, float high)
    {
        const double value = e.getDoubleAttribute (name, fallback);
        return std::isfinite (value) ? juce::jlimit (low, high, (float) value) : fallback;
    }

    int32_t readInt (const juce::XmlElement& e, const juce::String& name, int32_t fallback, int32_t low, int32_t high)
    {
        return juce::jlimit (low, high, e.getIntAttribute (name, fallback));
    }

    juce::String floatText (float value) { return juce::var ((double) value).toString(); }
}

Recipe::Recipe()
{
    layerPresets.fill (-1);
    gains.fill (1.0f);
}

juce::String Recipe::summaryLine() const
{
    const auto forms = predefinedForms();
    const auto& formName = forms[(size_t) juce::jlimit (0, (int) forms.size() - 1, (int) formIndex)].name;
    const auto sections = (int) form.sections.size();

    juce::String line = tr (styleName (style).toRawUTF8()) + tr (" · ") + tr (formName.c_str());
    line << tr (" · ") << sections << tr (sections == 1 ? " sección" : " secciones");
    line << tr (texture < 0 ? " · textura auto" : texture == 0 ? " · aire" : texture == 1 ? " · equilibrada" : " · tutti");
    line << tr (fullOrchestra ? " · orquesta completa" : " · conjunto del género");
    line << tr (autoInstruments ? " · instrumentos auto" : " · instrumentos fijos");
    line << tr (" · ") << fixedInstrumentCount << tr (" instrumentos fijados");
    return line;
}

juce::File recipesFile()
{
    return platform::shellFolder (platform::ShellFolder::roamingAppData)
        .getChildFile ("Quillmere")
        .getChildFile ("recipes.melvanerec");
}

std::vector<Recipe> readRecipesFile (const juce::File& file)
{
    return readRecipesFileChecked (file).recipes;
}

juce::File recipesLockFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".lock");
}

juce::File setRecipesFileAside (const juce::File& file)
{
    return platform::moveFileAside (file);
}

RecipesFileRead readRecipesFileChecked (const juce::File& file)
{
    RecipesFileRead read;
    auto& recipes = read.recipes;
    const auto root = parseRecipesXml (file);
    const auto* list = root != nullptr ? root->getChildByName ("Recipes") : nullptr;
    if (list == nullptr)
    {
        // Nothing there, or an empty file, is no recipe yet; anything else
        // is somebody's recipes that this reader cannot take in, and one out
        // of reach (a folder of another user's on its way) may be anything.
        read.readProblem = platform::readProblem (file);
        read.unreadable = read.readProblem.isNotEmpty()
                       || (platform::fileKind (file) == platform::FileKind::regularFile && file.getSize() > 0);
        return read;
    }

    for (const auto* element : list->getChildIterator())
    {
        // An element this reader cannot take in is somebody's recipe all
        // the same (a newer version's form, one damaged byte): it is kept.
        const auto keepUnread = [&] { read.unreadRecipes.push_back (std::make_shared<const juce::XmlElement> (*element)); };
        Recipe r;
        r.name = element->getStringAttribute ("name");
        if (r.name.isEmpty())
        {
            keepUnread();
            continue;
        }
        r.style = readInt (*element, "style", 0, 0, numStyles - 1);
        r.formIndex = readInt (*element, "structure", 0, 0, numPredefinedForms - 1);
        r.texture = readInt (*element, "texture", -1, -1, 2);
        r.fullOrchestra = element->getBoolAttribute ("full", true);
        r.autoInstruments = element->getBoolAttribute ("autoInstr", true);
        r.masterGain = readFloat (*element, "master", 1.0f, 0.0f, 2.0f);
        r.reverbMix = readFloat (*element, "reverb", 0.16f, 0.0f, 1.0f);
        r.articulationAmount = readFloat (*element, "artic", 1.0f, 0.2f, 2.0f);
        r.form = formFromText (element->getStringAttribute ("form"));
        if (r.form.sections.empty())
        {
            keepUnread();
            continue;
        }

        const int version = element->getIntAttribute ("partesVersion", 0);
        const juce::XmlElement empty ("Tracks");
        const auto* tracksElement = element->getChildByName ("Tracks");
        const auto& tracks = tracksElement != nullptr ? *tracksElement : empty;

        const auto readPart = [&] (int to, int from)
        {
            const auto t = (size_t) to;
            r.presets[t] = readInt (tracks, key (from, "p"), 0, -1, maxPresetNumber);
            r.layerPresets[t] = readInt (tracks, key (from, "b"), -1, -1, maxPresetNumber);
            r.layerMixes[t] = readFloat (tracks, key (from, "m"), 0.0f, 0.0f, 1.0f);
            r.articulations[t] = readInt (tracks, key (from, "a"), 0, 0, 7);
            r.gains[t] = readFloat (tracks, key (from, "g"), 1.0f, 0.0f, 2.0f);
        };

        if (version >= recipesLayoutVersion)
        {
            for (int i = 0; i < numParts; ++i)
            {
                readPart (i, i);
                r.presetNames[(size_t) i] = tracks.getStringAttribute (key (i, "pn"));
                r.layerPresetNames[(size_t) i] = tracks.getStringAttribute (key (i, "bn"));
            }
        }
        else
        {
            // The old 24-track layout, whatever older version it names.
            for (int i = 0; i < oldLayoutTracks; ++i)
            {
                const int p = migratePartIndex (i, 0);
                if (p >= 0 && p < numParts && tracks.hasAttribute (key (i, "p")))
                    readPart (p, i);
            }
        }
        recipes.push_back (std::move (r));
    }
    return read;
}

juce::String recipesDocumentText (const std::vector<Recipe>& recipes,
                                  const std::vector<std::shared_ptr<const juce::XmlElement>>& unreadRecipes)
{
    juce::XmlElement root ("MelvaneRecipes");
    auto* list = root.createNewChildElement ("Recipes");
    for (const auto& r : recipes)
    {
        auto* e = list->createNewChildElement ("Recipe");
        e->setAttribute ("name", r.name);
        e->setAttribute ("partesVersion", recipesLayoutVersion);
        e->setAttribute ("style", r.style);
        e->setAttribute ("structure", r.formIndex);
        e->setAttribute ("texture", r.texture);
        e->setAttribute ("full", r.fullOrchestra ? "1" : "0");
        e->setAttribute ("autoInstr", r.autoInstruments ? "1" : "0");
        e->setAttribute ("master", floatText (r.masterGain));
        e->setAttribute ("reverb", floatText (r.reverbMix));
        e->setAttribute ("artic", floatText (r.articulationAmount));
        e->setAttribute ("form", formToText (r.form));

        auto* tracks = e->createNewChildElement ("Tracks");
        for (int i = 0; i < numParts; ++i)
        {
            const auto t = (size_t) i;
            tracks->setAttribute (key (i, "p"), r.presets[t]);
            tracks->setAttribute (key (i, "pn"), r.presetNames[t]);
            tracks->setAttribute (key (i, "bn"), r.layerPresetNames[t]);
            tracks->setAttribute (key (i, "b"), r.layerPresets[t]);
            tracks->setAttribute (key (i, "m"), floatText (r.layerMixes[t]));
            tracks->setAttribute (key (i, "a"), r.articulations[t]);
            tracks->setAttribute (key (i, "g"), floatText (r.gains[t]));
        }
    }
    for (const auto& unread : unreadRecipes)
        list->addChildElement (new juce::XmlElement (*unread));
    return root.toString();
}

juce::Result writeRecipesFile (const juce::File& file, const std::vector<Recipe>& recipes,
                               const std::vector<std::shared_ptr<const juce::XmlElement>>& unreadRecipes)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made;
    const auto text = recipesDocumentText (recipes, unreadRecipes).toStdString();
    return writeFileAtomicallyChecked (file, text.data(), text.size());
}
