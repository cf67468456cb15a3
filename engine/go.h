// The position and go commands: they write the search's limits (search/limits.h) and call in.
// Also the test for waiting input the search makes through search/engine_calls.h.
#pragma once
#include <cstdint>
#include "board/types.h"
#include "search/engine_calls.h"
#include "search/limits.h"

void cmd_position();
void cmd_go();
