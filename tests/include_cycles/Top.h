// A unit of the outer folder that a unit of the folder below includes back: no cycle, as the two
// are units of two folders.
#pragma once
#include "tests/include_cycles/nested/A.h"
