// What the scene editor does: showing a scene in its fields, writing the
// fields back, and the start, merge and split operations. Every read and
// write of the session's scenes is under the processor's state lock (an
// analysis finished on the analysis thread is stored under it); the session
// hears of an edit only after the lock is released.

#include "editor/EditorEscenas.h"

#include "book/MoodPresets.h"
#include "book/SceneEditing.h"
#include "book/SesionLibro.h"
#include "book/TextHelpers.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterScenesTable.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    // Converts using the explicit byte count of the std::string.
    juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()); }
}

int EditorEscenas::getNumRows()
{
    const StateLock lock (processor->stateLock);
    // A failed analysis counts as no scenes, so the list shows no rows.
    return session->analisis.ok ? (int) session->analisis.escenas.size() : 0;
}

bool EditorEscenas::validScene() const
{
    const StateLock lock (processor->stateLock);
    return session->analisis.ok && selectedScene >= 0 && (size_t) selectedScene < session->analisis.escenas.size();
}

void EditorEscenas::selectScene (int index)
{
    const int n = getNumRows();
    // Clamps into range: with no scenes or a negative index it picks 0, and index 7 with 5 scenes
    // picks 4.
    selectedScene = n < 1 || index < 0 ? 0 : std::min (index, n - 1);
    // loading makes selectedRowsChanged ignore the list's callback for this programmatic
    // selection.
    loading = true;
    scenesList.selectRow (selectedScene);
    loading = false;
    showSelectedScene();
}

void EditorEscenas::selectedRowsChanged (int lastRowSelected)
{
    // Ignores programmatic selections and re-selection of the row already shown.
    if (! loading && lastRowSelected >= 0 && lastRowSelected != selectedScene)
        selectScene (lastRowSelected);
}

void EditorEscenas::showSelectedScene()
{
    // While loading is set, editSelectedScene and moveStart ignore the value changes that filling
    // the fields causes.
    loading = true;

    bool valid = false;
    corvel::Escena scene;
    int32_t previousStart = 0;
    double seconds = 0.0;
    {
        const StateLock lock (processor->stateLock);
        // The snapshot lets followSession tell later outside changes from what is shown now.
        noteShownScenes();
        valid = validScene();
        if (valid)
        {
            const auto& scenes = session->analisis.escenas;
            // The scene is copied under the lock so the widgets can be filled after it is
            // released.
            scene = scenes[(size_t) selectedScene];
            if (selectedScene > 0)
                previousStart = scenes[(size_t) selectedScene - 1].desde;
            seconds = sceneReadingSeconds (session->capitulo, scene);
        }
    }

    sceneGroup.setText (valid ? tr ("Escena ") + juce::String (selectedScene + 1) : tr ("La escena"));

    startBox.clear (juce::dontSendNotification);
    if (valid)
    {
        // The previous scene keeps at least its first paragraph, this one at least its last.
        const int32_t first = selectedScene == 0 ? scene.desde : previousStart + 1;
        const int32_t last = selectedScene == 0 ? scene.desde : scene.hasta;
        for (int32_t p = first; p <= last; ++p)
            startBox.addItem (tr ("\xc2\xb6 ") + juce::String (p + 1), p + 1);
        startBox.setSelectedId (scene.desde + 1, juce::dontSendNotification);
    }
    startBox.setEnabled (valid && selectedScene >= 1);

    sceneInfoLabel.setText (valid ? tr ("hasta el \xc2\xb6 ") + juce::String (scene.hasta + 1) + tr (" \xc2\xb7 ")
                                        + juce::String (scene.hasta - scene.desde + 1) + tr (" p\xc3\xa1rrafos \xc2\xb7 ")
                                        + formatMinutesSeconds (seconds) + tr (" de lectura")
                                  : juce::String(),
                            juce::dontSendNotification);

    int32_t preset = 0;
    // Id 1 means no preset, and preset k has id k + 2. An invalid scene is default-constructed
    // here, so the fields show defaults but are disabled below.
    recipeBox.setSelectedId (corvel::findMoodPresetByName (scene.receta, preset) ? preset + 2 : 1, juce::dontSendNotification);
    // Any rhythm other than the two named ones maps to the middle choice, and any mode other than
    // major or minor maps to the first.
    rhythmBox.setSelectedId (scene.ritmo == "lento" ? 1 : (scene.ritmo == "rapido" ? 3 : 2), juce::dontSendNotification);
    modeBox.setSelectedId (scene.modo == "mayor" ? 2 : (scene.modo == "menor" ? 3 : 1), juce::dontSendNotification);
    tensionSlider.setValue (scene.tension, juce::dontSendNotification);
    moodSlider.setValue (scene.valencia, juce::dontSendNotification);
    agitationSlider.setValue (scene.activacion, juce::dontSendNotification);

    juce::StringArray names;
    for (const auto& name : scene.personajes)
        names.add (utf8 (name));
    summaryEditor.showText (utf8 (scene.resumen));
    charactersEditor.showText (names.joinIntoString (", "));
    placeEditor.showText (utf8 (scene.lugar));
    ambienceEditor.showText (utf8 (scene.ambiente));
    for (auto* field : { &summaryEditor, &charactersEditor, &placeEditor, &ambienceEditor })
        field->setCaretPosition (0); // show a long text from its beginning

    juce::Component* const fields[] = { &recipeBox, &rhythmBox, &modeBox, &tensionSlider, &moodSlider, &agitationSlider,
                                        &summaryEditor, &charactersEditor, &placeEditor, &ambienceEditor };
    for (auto* field : fields)
        field->setEnabled (valid);

    paragraphsList.updateContent();
    paragraphsList.deselectAllRows();
    paragraphsList.scrollToEnsureRowIsOnscreen (0);
    paragraphsList.repaint();

    loading = false;
    // Run after loading is cleared, since the buttons depend on the new scene and the cleared
    // paragraph selection.
    updateOperationButtons();
}

void EditorEscenas::updateOperationButtons()
{
    mergeButton.setEnabled (validScene() && selectedScene + 1 < getNumRows());
    // Row 0 is the scene's own first paragraph, so splitting needs a later row.
    splitButton.setEnabled (paragraphsList.getSelectedRow() > 0);
}

void EditorEscenas::editSelectedScene (const std::function<void (corvel::Escena&)>& edit)
{
    if (loading)
        return;
    bool changed = false;
    {
        const StateLock lock (processor->stateLock);
        if (! validScene())
            return;
        auto& scene = session->analisis.escenas[(size_t) selectedScene];
        // A copy taken before the edit lets an edit that changes nothing skip the session notice
        // and the repaint.
        const auto before = scene;
        edit (scene);
        changed = scene != before;
        // The snapshot is updated with the edit, so followSession does not treat this view's own
        // change as a change from outside.
        noteShownScenes();
    }
    if (! changed)
        return;
    // The session is told only after the lock is released.
    session->scenesEdited();
    scenesList.repaintRow (selectedScene);
}

void EditorEscenas::applyCharactersText()
{
    std::vector<std::string> names;
    // Comma-separated names are trimmed; blank pieces are dropped, and names beyond
    // maxSceneCharacters are discarded.
    for (const auto& piece : juce::StringArray::fromTokens (charactersEditor.getText(), ",", {}))
    {
        const auto name = corvel::trimText (piece.toStdString());
        if (corvel::hasVisibleText (name) && names.size() < corvel::maxSceneCharacters)
            names.push_back (name);
    }
    editSelectedScene ([&names] (corvel::Escena& s) { s.personajes = names; });
}

void EditorEscenas::commitTextFields()
{
    for (auto* field : { &summaryEditor, &charactersEditor, &placeEditor, &ambienceEditor })
        if (field->onCommit)
            field->onCommit();
}

void EditorEscenas::noteShownScenes()
{
    shownAnalysisOk = session->analisis.ok;
    shownScenes = session->analisis.escenas;
}

void EditorEscenas::followSession()
{
    {
        const StateLock lock (processor->stateLock);
        // Nothing is redrawn while the session still matches the snapshot taken when the scene was
        // last shown or edited.
        if (session->analisis.ok == shownAnalysisOk && session->analisis.escenas == shownScenes)
            return;
    }
    // Shown afresh without committing: what the fields hold was typed for
    // scenes that are gone.
    scenesList.updateContent();
    scenesList.repaint();
    selectScene (selectedScene);
}

void EditorEscenas::scenesChanged (int indexToSelect)
{
    // After a structural change the session is told, both lists rebuilt, and the given scene
    // selected and shown.
    session->scenesEdited();
    scenesList.updateContent();
    scenesList.repaint();
    selectScene (indexToSelect);
}

void EditorEscenas::mergeWithNext()
{
    bool merged = false;
    {
        const StateLock lock (processor->stateLock);
        merged = validScene() && corvel::mergeSceneWithNext (session->analisis.escenas, selectedScene);
    }
    if (merged)
        scenesChanged (selectedScene);
}

void EditorEscenas::splitAtSelectedParagraph()
{
    const int row = paragraphsList.getSelectedRow();
    bool split = false;
    {
        const StateLock lock (processor->stateLock);
        if (validScene() && row >= 0)
        {
            auto& scenes = session->analisis.escenas;
            // The row is relative to the scene, so the split paragraph is the scene's start plus
            // the row. The new scene at the next index is then selected.
            split = corvel::splitSceneAt (scenes, selectedScene, scenes[(size_t) selectedScene].desde + row);
        }
    }
    if (split)
        scenesChanged (selectedScene + 1);
}

void EditorEscenas::moveStart()
{
    if (loading)
        return;
    const int id = startBox.getSelectedId();
    // Id 0 means nothing chosen in the start box; any other id is a paragraph index plus one.
    if (id - 1 < 0)
        return;
    bool moved = false;
    {
        const StateLock lock (processor->stateLock);
        moved = validScene() && corvel::Analisis::moveSceneBoundary (session->analisis.escenas, selectedScene, id - 1);
    }
    if (moved)
        scenesChanged (selectedScene);
}
