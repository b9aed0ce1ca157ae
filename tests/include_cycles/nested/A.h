// With B, a cycle between two units of one folder that lies below the folder the check is given.
#pragma once
#include "tests/include_cycles/Top.h"
#include "tests/include_cycles/nested/B.h"
