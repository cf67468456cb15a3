// Services a running search calls that other parts of the engine own: the time and input check
// (engine/go.cpp) and the two tablebase score hooks (tablebase/hooks.cpp).
#pragma once
#include <cstdint>
#include "tablebase/hooks.h"

// May not return: a stop or a time-out jumps to the driver's abort point.
void poll_during_search();
