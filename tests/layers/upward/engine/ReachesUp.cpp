// An engine source that reaches the processor: the include check refuses it.
#include "core/MelvaneProcessor.h"
#include "engine/PartTable.h"
