// An engine test that uses the shared test environment.
#include "engine/PartTable.h"
#include "tests/TestEnvironment.h"
