// The recipes list: saved, applied, renamed and deleted by the recipes view.
// Several instances share one recipes file: each save re-reads it and keeps
// the recipes other instances wrote, so no instance deletes another's work.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "language/Translation.h"
#include "platform/FileLock.h"

#include <utility>

namespace
{
    /** Another process's save takes milliseconds, but several instances
        saving in a row can keep one waiting for a while (the lock is not
        fair), and giving up means writing without it: a holder is taken as
        stuck only after 30 s (the lock dies with its process anyway). */
    constexpr int recipesLockWaitMs = 30000;

    int findByName (const std::vector<Recipe>& list, const juce::String& name)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return (int) i;
        return -1;
    }
}

void MelvaneProcessor::loadRecipes()
{
    const auto read = readRecipesFileChecked (recipesFile());
    recipes = read.recipes;
    removedRecipeNames.clear();
    if (read.unreadable)
        recipesNotice = tr ("El archivo de recetas no se puede leer; al guardar una receta se guardará aparte, sin borrarlo.");
}

bool MelvaneProcessor::saveRecipes()
{
    const auto file = recipesFile();
    if (! file.getParentDirectory().createDirectory())
        return false;

    // Another process may be saving at the same moment: the read, the merge
    // and the write happen under one lock between processes, so neither
    // writes over recipes the other has just added. A lock that cannot be had
    // within the wait (a stuck holder) does not stop the save.
    const platform::ScopedFileLock lock (recipesLockFile (file).getFullPathName().toStdString(), recipesLockWaitMs);

    auto onDisk = readRecipesFileChecked (file);
    if (onDisk.unreadable)
    {
        // Somebody's recipes, damaged: kept beside the new file, never overwritten.
        const auto aside = setRecipesFileAside (file);
        if (aside == juce::File())
        {
            recipesNotice = tr ("El archivo de recetas no se puede leer ni apartar; no se ha guardado para no borrarlo: ")
                            + file.getFullPathName();
            return false;
        }
        recipesNotice = tr ("El archivo de recetas no se podía leer: se ha guardado aparte como ") + aside.getFileName()
                        + tr (" y se ha empezado uno nuevo.");
    }

    // Recipes another instance saved since this one read the file stay,
    // unless this instance deleted or renamed them away.
    for (auto& recipe : onDisk.recipes)
        if (findByName (recipes, recipe.name) < 0 && ! removedRecipeNames.contains (recipe.name))
            recipes.push_back (std::move (recipe));
    return writeRecipesFile (file, recipes);
}

juce::String MelvaneProcessor::takeRecipesNotice()
{
    return std::exchange (recipesNotice, {});
}

void MelvaneProcessor::saveCurrentAsRecipe (const juce::String& untrimmedName)
{
    const auto name = untrimmedName.trim();
    if (name.isEmpty())
        return;

    Recipe r;
    r.name = name;
    {
        const StateLock lock (stateLock);
        r.style = style;
        r.formIndex = formIndex;
        r.texture = textureTarget;
        r.fullOrchestra = fullOrchestra;
        r.autoInstruments = autoInstruments;
        r.form = structureApplied && ! structure.sections.empty() ? structure : predefinedForm (formIndex);
        r.form.name.clear();
    }
    r.masterGain = sampler.getMasterGain();
    r.reverbMix = sampler.getReverbMix();
    r.articulationAmount = sampler.getArticulationAmount();

    for (int i = 0; i < numParts; ++i)
    {
        const auto t = (size_t) i;
        r.presets[t] = sampler.getPartPreset (i);
        r.layerPresets[t] = sampler.getPartLayerPreset (i);
        r.presetNames[t] = sampler.getPresetName (r.presets[t]);
        r.layerPresetNames[t] = r.layerPresets[t] < 0 ? juce::String() : sampler.getPresetName (r.layerPresets[t]);
        r.layerMixes[t] = sampler.getPartLayerMix (i);
        r.articulations[t] = sampler.getPartArticulation (i);
        r.gains[t] = sampler.getPartGain (i);
        r.fixedInstrumentCount += r.presets[t] > 0 ? 1 : 0;
    }

    if (const int existing = findByName (recipes, name); existing >= 0)
        recipes[(size_t) existing] = std::move (r);
    else
        recipes.push_back (std::move (r));
    removedRecipeNames.removeString (name);

    saveRecipes();
    if (recipesChangedHook)
        recipesChangedHook();
}

bool MelvaneProcessor::applyRecipe (int index)
{
    if (index < 0 || index >= (int) recipes.size())
        return false;

    pushUndoStep (tr ("cargar receta"), false);
    const Recipe r = recipes[(size_t) index];
    {
        const StateLock lock (stateLock);
        style = r.style;
        formIndex = r.formIndex;
        endChapterHold();
        textureTarget = r.texture;
        fullOrchestra = r.fullOrchestra;
        autoInstruments = r.autoInstruments;
        if (! r.form.sections.empty())
        {
            structure = r.form;
            structureApplied = true;
        }
    }

    sampler.setMasterGain (r.masterGain);
    sampler.setReverbMix (r.reverbMix);
    sampler.setArticulationAmount (r.articulationAmount);

    // A preset is found by its name in the bank now loaded, else (saved
    // without a name) through the bank map, else by its number.
    const auto resolve = [this] (int part, int32_t number, const juce::String& name)
    {
        if (number < 0)
            return number;
        if (name.isNotEmpty())
        {
            const int found = sampler.findPresetByName (name);
            return found >= 0 ? (int32_t) found : number;
        }
        return (int32_t) sampler.presetForInstrument (part, number);
    };

    for (int p = 0; p < numParts; ++p)
    {
        const auto t = (size_t) p;
        sampler.setPartPreset (p, resolve (p, r.presets[t], r.presetNames[t]));
        sampler.setPartLayer (p, resolve (p, r.layerPresets[t], r.layerPresetNames[t]), r.layerMixes[t]);
        sampler.setPartArticulation (p, r.articulations[t]);
        sampler.setPartGain (p, r.gains[t]);
    }
    return true;
}

bool MelvaneProcessor::deleteRecipe (int index)
{
    if (index < 0 || index >= (int) recipes.size())
        return false;
    const auto name = recipes[(size_t) index].name;
    recipes.erase (recipes.begin() + index);
    if (findByName (recipes, name) < 0)
        removedRecipeNames.addIfNotAlreadyThere (name);

    saveRecipes();
    if (recipesChangedHook)
        recipesChangedHook();
    return true;
}

bool MelvaneProcessor::renameRecipe (int index, const juce::String& newName)
{
    const auto name = newName.trim();
    if (index < 0 || index >= (int) recipes.size() || name.isEmpty())
        return false;

    const auto oldName = recipes[(size_t) index].name;
    recipes[(size_t) index].name = name;
    if (findByName (recipes, oldName) < 0)
        removedRecipeNames.addIfNotAlreadyThere (oldName);
    removedRecipeNames.removeString (name);

    saveRecipes();
    if (recipesChangedHook)
        recipesChangedHook();
    return true;
}

const Recipe* MelvaneProcessor::getRecipe (int index) const
{
    return index >= 0 && index < (int) recipes.size() ? &recipes[(size_t) index] : nullptr;
}
