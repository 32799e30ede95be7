#pragma once

// The small disk lives with the lowest layer's tests so that every layer's
// tests can mount one; this name stays for the tests that already use it.
#include "tests/platform/SmallDisk.h"
