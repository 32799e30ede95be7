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
    /** A change from the window waits this long for the lock on the
        message thread (another instance's save takes milliseconds); past
        it, the window goes on and the save is tried again every
        recipesRetryMs, without waiting, until it has the lock. */
    constexpr int recipesLockTryMs = 100;
    constexpr int recipesRetryMs = 100;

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
    unreadRecipeCount = (int) read.unreadRecipes.size();
    removedRecipeNames.clear();
    if (read.readProblem.isNotEmpty())
        recipesNotice = tr ("El archivo de recetas no se puede leer: ") + recipesFile().getFullPathName() + " (" + read.readProblem + ").";
    else if (read.unreadable)
        recipesNotice = tr ("El archivo de recetas no se puede leer; al guardar una receta se guardará aparte, sin borrarlo.");
}

bool MelvaneProcessor::saveRecipes()
{
    return trySaveRecipes (recipesLockWaitMs, true) == RecipesSave::saved;
}

MelvaneProcessor::RecipesSave MelvaneProcessor::trySaveRecipes (int lockWaitMs, bool writeWithoutLock)
{
    recipesSaveFailure.clear();
    const auto file = recipesFile();
    const auto fail = [this] (const juce::File& what, const juce::String& reason)
    {
        recipesSaveFailure = tr ("no se puede escribir ") + what.getFullPathName() + " (" + reason + ")";
        return RecipesSave::failed;
    };
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return fail (file.getParentDirectory(), made.getErrorMessage());

    // Another process may be saving at the same moment: the read, the merge
    // and the write happen under one lock between processes, so neither
    // writes over recipes the other has just added. A lock still held after
    // the whole wait (a stuck holder) does not stop the save; a lock file
    // that cannot even be made means the folder takes no file, so the save
    // stops there and says why.
    const auto lockFile = recipesLockFile (file);
    const platform::ScopedFileLock lock (lockFile.getFullPathName().toStdString(), lockWaitMs);
    if (! lock.openError().empty())
        return fail (lockFile, juce::String (lock.openError()));
    if (! lock.isLocked() && ! writeWithoutLock)
        return RecipesSave::waiting;

    auto onDisk = readRecipesFileChecked (file);
    if (onDisk.unreadable)
    {
        // Somebody's recipes, damaged: kept beside the new file, never overwritten.
        const auto aside = setRecipesFileAside (file);
        if (aside == juce::File())
        {
            recipesSaveFailure = tr ("El archivo de recetas no se puede leer ni apartar; no se ha guardado para no borrarlo: ")
                                 + file.getFullPathName();
            return RecipesSave::failed;
        }
        recipesNotice = tr ("El archivo de recetas no se podía leer: se ha guardado aparte como ") + aside.getFileName()
                        + tr (" y se ha empezado uno nuevo.");
    }

    // Recipes another instance saved since this one read the file stay,
    // unless this instance deleted or renamed them away; those no version of
    // this reader can take in stay as they are.
    for (auto& recipe : onDisk.recipes)
        if (findByName (recipes, recipe.name) < 0 && ! removedRecipeNames.contains (recipe.name))
            recipes.push_back (std::move (recipe));
    unreadRecipeCount = (int) onDisk.unreadRecipes.size();
    if (const auto written = writeRecipesFile (file, recipes, onDisk.unreadRecipes); written.failed())
        return fail (file, written.getErrorMessage());
    return RecipesSave::saved;
}

/** The save of a change that waits for another instance's lock, tried on
    the message thread's timer without waiting, so the window goes on. */
struct MelvaneProcessor::RecipesSaveRetry : private juce::Timer
{
    explicit RecipesSaveRetry (MelvaneProcessor& owner) : processor (owner) {}
    ~RecipesSaveRetry() override { stopTimer(); }

    void begin()
    {
        since = juce::Time::getMillisecondCounterHiRes();
        startTimer (recipesRetryMs);
    }
    bool waiting() const { return isTimerRunning(); }
    void end() { stopTimer(); }
    double waitedMs() const { return juce::Time::getMillisecondCounterHiRes() - since; }

private:
    void timerCallback() override { processor.retryRecipesSave(); }

    MelvaneProcessor& processor;
    double since = 0.0;
};

void MelvaneProcessor::RecipesSaveRetryDeleter::operator() (RecipesSaveRetry* retry) const
{
    delete retry;
}

void MelvaneProcessor::finishRecipesChange (const char* failurePrefix)
{
    pendingRecipesFailurePrefix = failurePrefix;
    // A save already waiting for the lock takes this change with it.
    if (! isRecipesSaveWaiting())
    {
        const auto result = trySaveRecipes (recipesLockTryMs, false);
        if (result == RecipesSave::waiting)
        {
            if (recipesSaveRetry == nullptr)
                recipesSaveRetry.reset (new RecipesSaveRetry (*this));
            recipesSaveRetry->begin();
            recipesNotice = tr ("Otra ventana de Quillmere está guardando sus recetas; las tuyas se guardarán en cuanto termine...");
        }
        else
        {
            endRecipesChange (result == RecipesSave::saved);
        }
    }
    if (recipesChangedHook)
        recipesChangedHook();
}

void MelvaneProcessor::retryRecipesSave()
{
    // After the whole wait the holder is taken as stuck: written without it.
    const bool stuck = recipesSaveRetry->waitedMs() >= recipesLockWaitMs;
    const auto result = trySaveRecipes (0, stuck);
    if (result == RecipesSave::waiting)
        return;
    recipesSaveRetry->end();
    endRecipesChange (result == RecipesSave::saved);
    if (result == RecipesSave::saved)
        recipesNotice = tr ("Las recetas ya están guardadas.");
    if (recipesChangedHook)
        recipesChangedHook();
}

void MelvaneProcessor::endRecipesChange (bool saved)
{
    if (saved)
        return;
    // The list shows what the file holds: a change that did not reach it
    // is undone here rather than shown as if it had been saved.
    const auto notice = tr (pendingRecipesFailurePrefix) + recipesSaveFailure + tr (". La lista muestra lo que guarda el archivo.");
    const auto read = readRecipesFileChecked (recipesFile());
    recipes = read.recipes;
    unreadRecipeCount = (int) read.unreadRecipes.size();
    removedRecipeNames.clear();
    recipesNotice = notice;
}

void MelvaneProcessor::flushWaitingRecipesSave()
{
    // A change still waiting when the processor goes is saved now, with the
    // whole wait: closing must not lose it.
    if (isRecipesSaveWaiting())
    {
        recipesSaveRetry->end();
        saveRecipes();
    }
    recipesSaveRetry.reset();
}

juce::String MelvaneProcessor::takeRecipesNotice()
{
    return std::exchange (recipesNotice, {});
}

int MelvaneProcessor::getUnreadRecipeCount() const
{
    return unreadRecipeCount;
}

bool MelvaneProcessor::isRecipesSaveWaiting() const
{
    return recipesSaveRetry != nullptr && recipesSaveRetry->waiting();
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

    finishRecipesChange ("No se ha guardado la receta: ");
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

    finishRecipesChange ("No se ha borrado la receta: ");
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

    finishRecipesChange ("No se ha cambiado el nombre de la receta: ");
    return true;
}

const Recipe* MelvaneProcessor::getRecipe (int index) const
{
    return index >= 0 && index < (int) recipes.size() ? &recipes[(size_t) index] : nullptr;
}
