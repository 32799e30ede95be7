// The processor's side of the learned melodic statistics: the statistics
// themselves are one global object (engine/LearnedStyle.h) with a mutex of
// its own; the processor makes forgetting them an undoable user action.

#include "core/MelvaneProcessor.h"

#include "engine/LearnedStyle.h"
#include "language/Translation.h"

void MelvaneProcessor::forgetLearnedStyle()
{
    pushUndoStep (tr ("olvidar tu estilo"), false);
    LearnedStyle::resetInstance();
    if (learnedStyleChangedHook)
        learnedStyleChangedHook();
}
