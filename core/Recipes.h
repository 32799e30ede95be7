#pragma once

#include "engine/Form.h"
#include "engine/PartTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** A named set of the decisions that shape an orchestration, kept apart
    from any piece: style, form, texture, ensemble, instrument choice and each
    part's sounds, plus the engine's reverb, master gain and articulation.
    Notes are never part of it. A plain value. */
struct Recipe
{
    juce::String name;
    int32_t style = 0;
    int32_t formIndex = 0;               ///< predefined form, file key "structure"
    int32_t texture = -1;                ///< -1 automatic, 0..2
    bool fullOrchestra = true;
    bool autoInstruments = true;
    Form form;                           ///< sections only
    std::array<int32_t, numParts> presets {};
    std::array<int32_t, numParts> layerPresets;  ///< -1 none
    std::array<int32_t, numParts> articulations {};
    std::array<juce::String, numParts> presetNames;
    std::array<juce::String, numParts> layerPresetNames;
    std::array<float, numParts> gains;           ///< linear
    std::array<float, numParts> layerMixes {};   ///< 0..1
    float masterGain = 1.0f;
    float reverbMix = 0.16f;
    float articulationAmount = 1.0f;
    int32_t fixedInstrumentCount = 0;    ///< parts with a preset above 0 when saved; not stored

    Recipe();

    /** The line of the recipes list: style · form · sections · texture ·
        ensemble · instruments · fixed instruments, in the interface language. */
    juce::String summaryLine() const;
};

/** The recipes file: "recipes.melvanerec" in the product's settings folder. */
juce::File recipesFile();

/** The recipes of a recipes file, in file order. Elements without a name or
    whose form has no section are skipped; every value is brought into its
    range; files written before the 36-part layout reach the parts through
    the old layout, and parts they do not reach keep gain 1 and no layer.
    No file, or one that is not a recipes document, gives none. Message thread. */
std::vector<Recipe> readRecipesFile (const juce::File& file);

/** What a read of the recipes file found: its recipes, and whether a file
    was there that is no readable recipes document (cut short, damaged, too
    large), which a save must not overwrite. */
struct RecipesFileRead
{
    std::vector<Recipe> recipes;
    bool unreadable = false;
    /** Why a file that may be there could not be read at all, in the
        system's words (a folder the user may not enter, another user's
        file); empty when it could be read or nothing is there. Such a file
        is unreadable too. */
    juce::String readProblem;
    /** The elements of the list this reader could not take in (no name, a
        form it cannot parse: a newer version's, or damaged), as they were,
        in file order: a save writes them back untouched. */
    std::vector<std::shared_ptr<const juce::XmlElement>> unreadRecipes;
};
RecipesFileRead readRecipesFileChecked (const juce::File& file);

/** Moves an unreadable recipes file aside, beside it, under its name
    followed by ".ilegible-" and the date and time of the current-time
    source (YYYYMMDD-HHMMSS, a number added when that name is taken). The
    new file, or an empty File when it could not be moved. Message thread. */
juce::File setRecipesFileAside (const juce::File& file);

/** The lock file that serialises the read-merge-write of the recipes file
    between processes: the file's name followed by ".lock". */
juce::File recipesLockFile (const juce::File& file);

/** The recipes as a recipes document, replacing the file only once it is
    completely written, the unread elements written back after them as they
    were read. A failure says why (the system's reason). Message thread. */
juce::Result writeRecipesFile (const juce::File& file, const std::vector<Recipe>& recipes,
                               const std::vector<std::shared_ptr<const juce::XmlElement>>& unreadRecipes = {});

/** The recipes document as XML text, the unread elements after the recipes. */
juce::String recipesDocumentText (const std::vector<Recipe>& recipes,
                                  const std::vector<std::shared_ptr<const juce::XmlElement>>& unreadRecipes = {});
