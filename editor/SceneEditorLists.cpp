// The scene editor's two lists: the chapter's scenes (the editor is their
// model) and the paragraphs of the selected scene. Both read the session
// under the processor's state lock while they paint.

#include "editor/EditorEscenas.h"

#include "book/MoodPresets.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "language/Translation.h"

namespace
{
    const juce::Colour gold (0xfff0d67a);

    juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()); }

    /** Alternating row background, the selected row tinted gold. */
    void paintRowBackground (juce::Graphics& g, int row, bool selected)
    {
        // Unselected rows alternate between two shades by row parity.
        if (selected)
            g.fillAll (gold.withAlpha (0.16f));
        else
            g.fillAll (juce::Colour (row % 2 == 1 ? 0xff161a22 : 0xff12151c));
    }

    juce::Colour labelTextColour (const juce::Component& c)
    {
        return c.getLookAndFeel().findColour (juce::Label::textColourId);
    }
}

void EditorEscenas::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Painting reads the session under the state lock, and rows past the scene count or from a
    // failed analysis are left unpainted.
    const StateLock lock (processor->stateLock);
    const auto& analysis = session->analisis;
    if (! analysis.ok || row < 0 || (size_t) row >= analysis.escenas.size())
        return;
    const auto& scene = analysis.escenas[(size_t) row];

    paintRowBackground (g, row, selected);
    if (selected)
    {
        g.setColour (gold);
        // A 3 px gold bar on the left edge marks the selected scene.
        g.fillRect (0, 0, 3, height);
    }

    int32_t preset = 0;
    // A scene with no known preset name is labelled as following its emotion.
    const auto recipe = corvel::findMoodPresetByName (scene.receta, preset) ? tr (corvel::moodPresetAt (preset).label)
                                                                             : tr ("por la emoci\xc3\xb3n");
    g.setColour (labelTextColour (*this));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // Shows the 1-based scene number, its first and last paragraph in 1-based form, and the recipe
    // label.
    g.drawText (juce::String (row + 1) + "  \xc2\xb7  " + tr ("\xc2\xb6 ") + juce::String (scene.desde + 1) + tr ("\xe2\x80\x93")
                    + juce::String (scene.hasta + 1) + "  \xc2\xb7  " + recipe,
                juce::Rectangle<int> (8, 2, width - 12, 18), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff9a917e));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 (scene.resumen), juce::Rectangle<int> (8, 20, width - 12, 17), juce::Justification::centredLeft, true);
}

int EditorEscenas::Parrafos::getNumRows()
{
    const StateLock lock (owner.processor->stateLock);
    if (! owner.validScene())
        return 0;
    const auto& scene = owner.session->analisis.escenas[(size_t) owner.selectedScene];
    // Clamped at zero, so a scene whose end precedes its start shows no rows.
    return std::max (0, scene.hasta - scene.desde + 1);
}

void EditorEscenas::Parrafos::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const StateLock lock (owner.processor->stateLock);
    if (! owner.validScene())
        return;
    // The row is relative to the scene; the paragraph index is the scene's start plus the row,
    // checked against the chapter before use.
    const auto p = owner.session->analisis.escenas[(size_t) owner.selectedScene].desde + row;
    const auto& paragraphs = owner.session->capitulo.parrafos;
    if (p < 0 || (size_t) p >= paragraphs.size())
        return;

    paintRowBackground (g, row, selected);
    g.setColour (gold);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (tr ("\xc2\xb6 ") + juce::String (p + 1), juce::Rectangle<int> (6, 0, 44, height), juce::Justification::centredLeft, true);

    g.setColour (labelTextColour (owner));
    g.setFont (juce::Font (12.5f));
    // The paragraph is fitted into at most two lines.
    g.drawFittedText (utf8 (paragraphs[(size_t) p].texto), juce::Rectangle<int> (52, 2, width - 58, height - 4),
                      juce::Justification::centredLeft, 2, 1.0f);
}

void EditorEscenas::Parrafos::selectedRowsChanged (int)
{
    // The split button depends on the selected paragraph, so it is updated on every change.
    owner.updateOperationButtons();
}

juce::String EditorEscenas::Parrafos::getTooltipForRow (int row)
{
    const StateLock lock (owner.processor->stateLock);
    if (! owner.validScene())
        return {};
    const auto p = owner.session->analisis.escenas[(size_t) owner.selectedScene].desde + row;
    const auto& paragraphs = owner.session->capitulo.parrafos;
    if (p < 0 || (size_t) p >= paragraphs.size())
        return {};
    // The tooltip shows at most the first 600 characters of the paragraph.
    return utf8 (paragraphs[(size_t) p].texto).substring (0, 600);
}
