// An engine source that reaches only the layers beneath it.
#include "engine/PartTable.h"
#include "language/Translation.h"
#include "platform/ShellFolders.h"
#include <juce_core/juce_core.h>
