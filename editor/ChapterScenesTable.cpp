/*
 * Turns each scene of the chapter analysis into the cell texts and tension bar of one scenes-table
 * row. sceneColumns fixes the nine headers that setUpScenesTable adds. sceneCellText picks a
 * formatter by column from the scene and a SceneTableData that the host fills with references into
 * the session. Reading time is the sum of the scene's paragraph durations. Nothing here locks or
 * stores state, so those references are valid only while the host holds its lock.
 */
#include "editor/ChapterScenesTable.h"

#include "book/MoodPresets.h"
#include "editor/MelvaneLookAndFeel.h"
#include "engine/Arithmetic.h"
#include "engine/Styles.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    // Session strings are UTF-8 in std::string; decoding with the explicit byte length keeps
    // accented names intact.
    juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()); }

    /** The preset label of the session's recipe, else the scene's own, else the one its emotion picks. */
    juce::String recipeText (const corvel::Escena& scene, const std::string& recipeOverride)
    {
        int32_t index = 0;
        // Precedence: a session-wide recipe that names a preset wins, then the scene's own recipe,
        // and only when neither is found does the emotion triple choose the preset.
        if (! corvel::findMoodPresetByName (recipeOverride, index) && ! corvel::findMoodPresetByName (scene.receta, index))
            index = corvel::moodPresetForEmotion (scene.valencia, scene.activacion, scene.tension);
        return tr (corvel::moodPresetAt (index).label);
    }

    /** Bars, tempo and dynamic of the row's section; empty without one. */
    juce::String musicText (int row, const corvel::ChapterPlan* plan)
    {
        // No plan, a negative row or a row past the plan's sections gives an empty cell, so a plan
        // with fewer sections than scenes leaves the last rows blank.
        if (plan == nullptr || row < 0 || (size_t) row >= plan->form.sections.size())
            return {};
        const auto& section = plan->form.sections[(size_t) row];
        // The dynamic word names the section's energy (0 automatic, 1..6 pp..ff),
        // as the chapter report and the structure view print it; a chapter
        // section's dynamicLevel counts entering families (0..2) instead.
        const auto names = dynamicLevelNames();
        // An energy outside the list is clamped to the first or last name instead of indexing past
        // it; an energy of 9 prints the last name.
        const auto level = std::clamp (section.energy, 0, (int32_t) names.size() - 1);
        return juce::String (section.bars) + tr (" c. a ") + juce::String (section.tempo) + " " + names[(size_t) level];
    }

    juce::String rhythmText (const corvel::Escena& scene)
    {
        // Stored without its accent, as the analysis file writes it.
        return scene.ritmo == "rapido" ? tr ("rápido") : tr (scene.ritmo.c_str());
    }

    juce::String modeText (const corvel::Escena& scene)
    {
        if (! scene.modo.empty())
            return tr (scene.modo.c_str());
        // Without a stored mode, a valence below -0.1 reads as minor; -0.1 itself and anything
        // above it reads as major.
        return tr (scene.valencia < -0.1 ? "menor" : "mayor");
    }

    juce::String summaryText (const corvel::Escena& scene)
    {
        auto text = utf8 (scene.resumen);
        if (! scene.ambiente.empty())
            text << "  \xc2\xb7  " << utf8 (scene.ambiente);
        if (! scene.personajes.empty() || ! scene.lugar.empty())
        {
            juce::StringArray names;
            for (const auto& name : scene.personajes)
                names.add (utf8 (name));
            text << "  \xc2\xb7  " << names.joinIntoString (", ");
            // The place follows the names after ", en", or stands alone after "en" when no
            // characters are listed.
            if (! scene.lugar.empty())
                text << tr (scene.personajes.empty() ? "en " : ", en ") << utf8 (scene.lugar);
        }
        return text;
    }
}

const std::array<SceneColumnInfo, 9>& sceneColumns()
{
    // Each entry holds id, untranslated title, default, minimum and maximum width; the summary's
    // large maximum lets it take the width left over.
    static const std::array<SceneColumnInfo, 9> columns { {
        { sceneNumberColumn, "N\xc2\xba", 30, 22, 50 },
        { sceneParagraphsColumn, "P\xc3\xa1rrafos", 60, 36, 90 },
        { sceneReadingColumn, "Lectura", 52, 34, 80 },
        { sceneRecipeColumn, "Receta", 120, 60, 160 },
        { sceneMusicColumn, "M\xc3\xbasica", 130, 64, 180 },
        { sceneTensionColumn, "Tensi\xc3\xb3n", 70, 30, 140 },
        { sceneRhythmColumn, "Ritmo", 52, 34, 80 },
        { sceneModeColumn, "Modo", 54, 40, 80 },
        { sceneSummaryColumn, "Qu\xc3\xa9 pasa", 200, 30, 2000 },
    } };
    return columns;
}

void setUpScenesTable (juce::TableListBox& table)
{
    auto& header = table.getHeader();
    // Titles go through tr once, when the header is built, not at each paint.
    for (const auto& column : sceneColumns())
        header.addColumn (tr (column.title), column.id, column.width, column.minimumWidth, column.maximumWidth, tableColumnFlags);
    styleTable (table);
}

juce::String formatMinutesSeconds (double seconds)
{
    // Negatives clamp to 0 before rounding, then the value splits into minutes and seconds: 125.6
    // rounds to 126, which gives 2 minutes and a rest of 6, shown as "2:06".
    const auto whole = roundHalfAway64 (std::max (0.0, seconds));
    const auto rest = whole % 60;
    return juce::String (whole / 60) + ":" + (rest < 10 ? "0" : "") + juce::String (rest);
}

double sceneReadingSeconds (const corvel::TextoCapitulo& chapter, const corvel::Escena& scene)
{
    double seconds = 0.0;
    const auto count = (int32_t) chapter.parrafos.size();
    // Walks desde..hasta inclusive, from 0 when desde is negative and stopping at the last
    // paragraph, so a scene that runs past the chapter counts only the paragraphs that exist;
    // hasta below desde gives 0.
    for (int32_t p = std::max (0, scene.desde); p <= scene.hasta && p < count; ++p)
        seconds += chapter.parrafos[(size_t) p].duracion_lectura;
    return seconds;
}

juce::String sceneCellText (int column, int row, const corvel::Escena& scene, const SceneTableData& data)
{
    switch (column)
    {
        case sceneNumberColumn:     return juce::String (row + 1);
        // Paragraph indices are 0-based in the scene and shown 1-based: desde 0 and hasta 4 read
        // "1-5".
        case sceneParagraphsColumn: return juce::String (scene.desde + 1) + "-" + juce::String (scene.hasta + 1);
        case sceneReadingColumn:    return formatMinutesSeconds (sceneReadingSeconds (data.chapter, scene));
        case sceneRecipeColumn:     return recipeText (scene, data.recipeOverride);
        case sceneMusicColumn:      return musicText (row, data.plan);
        case sceneRhythmColumn:     return rhythmText (scene);
        case sceneModeColumn:       return modeText (scene);
        case sceneSummaryColumn:    return summaryText (scene);
        // The tension column also lands here and stays empty, because paintTensionBar draws that
        // cell.
        default:                    return {};
    }
}

float tensionBarFraction (const corvel::Escena& scene)
{
    return (float) std::clamp (scene.tension, 0.0, 1.0);
}

void paintTensionBar (juce::Graphics& g, const corvel::Escena& scene, int width, int height)
{
    const auto v = tensionBarFraction (scene);
    // A tension of zero or less draws nothing, which leaves the cell blank.
    if (v <= 0.0f)
        return;
    g.setColour (juce::Colour (0xff6fbf73).interpolatedWith (juce::Colour (0xffe0604f), v));
    // The bar is inset 4 px on each side, fills the middle 40% of the height and grows with v, so
    // v 0.5 in a 70 px cell is 31 px wide; its colour moves from green towards red by the same
    // fraction.
    g.fillRoundedRectangle (4.0f, 0.3f * (float) height, (float) (width - 8) * v, 0.4f * (float) height, 2.0f);
}
