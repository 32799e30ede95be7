/*
 * Serves as the scenes table's model: row count, backgrounds and cell text all come from the
 * session's analysis, and a double click opens the scene editor. Counting rows and painting cells
 * read the analysis under the processor's state lock; the scene under playback, kept in
 * playingScene by the view's timer, is drawn with a gold tint and a left bar.
 */
#include "editor/CapituloView.h"

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterScenesTable.h"

// The view as the scenes table's model: one row per scene of the session's
// analysis, read under the state lock because analysis results and
// compositions are stored under it.

namespace
{
    const juce::Colour gold (0xfff0d67a);
}

int CapituloView::getNumRows()
{
    const StateLock lock (processor->stateLock);
    // An analysis that is not ok gives no rows, so no scenes from a failed analysis are listed.
    return session->analisis.ok ? (int) session->analisis.escenas.size() : 0;
}

void CapituloView::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto base = getLookAndFeel().findColour (juce::ListBox::backgroundColourId);
    // Selection contrasts most with the list background; odd rows get a faint stripe.
    g.fillAll (selected ? base.contrasting (0.15f) : (row % 2 == 1 ? base.contrasting (0.04f) : base));
    // playingScene is -1 when nothing plays, so no row matches.
    if (row == playingScene)
    {
        g.setColour (gold.withAlpha (0.14f));
        g.fillRect (0, 0, width, height);
        g.setColour (gold);
        // A 3-pixel bar on the left edge, drawn over the tint.
        g.fillRect (0, 0, 3, height);
    }
}

void CapituloView::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const StateLock lock (processor->stateLock);
    const auto& analysis = session->analisis;
    // The analysis may have changed since the table counted its rows, so a row out of range paints
    // nothing.
    if (! analysis.ok || row < 0 || row >= (int) analysis.escenas.size())
        return;

    const auto& scene = analysis.escenas[(size_t) row];
    if (column == sceneTensionColumn)
    {
        // The tension column is a bar, not text.
        paintTensionBar (g, scene, width, height);
        return;
    }

    // The plan is passed only when the session has one, else null.
    const SceneTableData data { session->capitulo, session->receta, session->hayPlan ? &session->plan : nullptr };
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (13.0f);
    g.drawText (sceneCellText (column, row, scene, data), 4, 0, width - 8, height,
                column == sceneNumberColumn ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

void CapituloView::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    // Follows the button: the double click opens the editor only while «Editar las escenas» is
    // enabled.
    if (editScenesButton.isEnabled())
        showSceneEditor (row);
}
