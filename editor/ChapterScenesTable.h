#pragma once

// The cell texts of the chapter view's scenes table: one row per scene of the
// chapter's analysis, read-only. The chapter view (the table's model) holds
// the processor's state lock, gathers the session's data into a
// SceneTableData and calls these for each cell; nothing here locks or keeps
// state. Message thread (the strings go through translate).

#include "book/Analisis.h"
#include "book/ChapterPlan.h"
#include "book/ChapterText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <string>

/** Column ids of the scenes table, in the order they are added. */
enum SceneColumn
{
    sceneNumberColumn = 1,
    sceneParagraphsColumn,
    sceneReadingColumn,
    sceneRecipeColumn,
    sceneMusicColumn,
    sceneTensionColumn,
    sceneRhythmColumn,
    sceneModeColumn,
    sceneSummaryColumn
};

/** One column's header: Spanish title (translated when added) and widths in pixels. */
struct SceneColumnInfo
{
    int id;
    const char* title;
    int width, minimumWidth, maximumWidth;
};

/** The nine columns in table order. */
const std::array<SceneColumnInfo, 9>& sceneColumns();

/** Adds the nine columns to a header (visible, resizable, draggable, in the
    column menu, never sortable), stretches them to the table width and sets
    the header's and the table's colours, outline and row height of 22.
    Called once by the host when it builds its table. */
void setUpScenesTable (juce::TableListBox& table);

/** What a row reads beyond its scene; gathered by the host under the state lock. */
struct SceneTableData
{
    const corvel::TextoCapitulo& chapter;  ///< the session's paragraphs (reading durations)
    const std::string& recipeOverride;     ///< the session's "receta", empty = each scene's own
    const corvel::ChapterPlan* plan;       ///< the session's plan while hayPlan is set, else null
};

/** Whole seconds (x + 0.5 truncated; negative counts as 0) as "m:ss": 65 gives "1:05". */
juce::String formatMinutesSeconds (double seconds);

/** Summed reading durations (seconds) of the scene's paragraphs desde..hasta
    that exist in the chapter. */
double sceneReadingSeconds (const corvel::TextoCapitulo& chapter, const corvel::Escena& scene);

/** The text of one cell: row is the 0-based scene index, column a
    SceneColumn. The tension column has no text (see tensionBarFraction);
    the music column is empty without a plan or without a section for the row. */
juce::String sceneCellText (int column, int row, const corvel::Escena& scene, const SceneTableData& data);

/** Tension clamped to 0..1: how much of the tension cell's width its bar fills. */
float tensionBarFraction (const corvel::Escena& scene);

/** Draws the tension cell of a width x height cell: a rounded bar from green
    (calm) towards red (climax), nothing for a tension of 0 or below. */
void paintTensionBar (juce::Graphics& g, const corvel::Escena& scene, int width, int height);
