// Switching between a predefined form and the user's own structure.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "language/Translation.h"

void MelvaneProcessor::applyPredefinedForm()
{
    const StateLock lock (stateLock);
    structure = predefinedForm (formIndex);
    structureApplied = false;
}

void MelvaneProcessor::revertToPredefinedForm()
{
    const StateLock lock (stateLock);
    pushUndoStep (tr ("vuelta a la forma predefinida"));
    structureApplied = false;
    chapterHold = false;
}

void MelvaneProcessor::markStructureApplied()
{
    const StateLock lock (stateLock);
    // An untouched structure is the predefined form the view shows: that is
    // the one applied, bars as shown, not the style's form fitted to a length.
    const Form shown = getEditableStructure();
    if (shown.sections.empty())
        return;
    pushUndoStep (tr ("estructura aplicada"));
    structure = shown;
    structureApplied = true;
    chapterHold = false;
}
