// A processor source that reaches the engine beneath it: accepted.
#include "engine/PartTable.h"
