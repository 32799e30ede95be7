#pragma once

#include "book/SessionHost.h"

#include <functional>

/** Offered every generation seed first; -1 means "nothing to recompose, go
    on", 1 a recomposition that succeeded, 0 one that failed. */
using GenerationHook = corvel::SessionHost::GenerationHook;

/** A notification with no arguments; an empty one is skipped. */
using ProcessorCallback = std::function<void()>;
