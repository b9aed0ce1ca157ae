#pragma once
#include "tests/include_cycles/nested/A.h"
