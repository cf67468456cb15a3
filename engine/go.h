// The position and go commands: they write the search's limits (search/limits.h) and call in.
// Also the test for waiting input the search makes through search/engine_calls.h.
#pragma once
#include <cstdint>
#include "board/types.h"
#include "search/engine_calls.h"
#include "search/limits.h"

// Set when the last "position" could not be set up as sent (a refused board or a move text
// that is no legal move); "go" then answers "bestmove 0000" until a position is accepted.
extern int32_t position_refused;

void cmd_position();
void cmd_go();
