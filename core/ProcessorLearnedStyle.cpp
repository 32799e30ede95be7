// The processor's side of the learned melodic statistics: the statistics
// themselves are one global object (engine/LearnedStyle.h) with a mutex of
// its own; the processor makes forgetting them an undoable user action.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "language/Translation.h"

void MelvaneProcessor::forgetLearnedStyle()
{
    {
        const StateLock lock (stateLock);
        pushUndoStep (tr ("olvidar tu estilo"), false);
        // The step keeps what it forgets: undoing it adds those counts back
        // to whatever has been learned since.
        if (auto* step = undoHistory.newest())
            step->learnedStyle.forgotten = LearnedStyle::instance().saveText();
    }
    LearnedStyle::resetInstance();
    if (learnedStyleChangedHook)
        learnedStyleChangedHook();
}
