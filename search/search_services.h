// Services a running search calls that other parts of the engine own: the time and input check
// (engine/go.cpp) and the two tablebase score hooks.
#pragma once
#include <cstdint>

// May not return: a stop or a time-out jumps to the driver's abort point.
void poll_during_search();

// Tablebase scores of the current position from the side to move's view; `ok` is 0 when there
// is no answer, and the score is then to be ignored.
int tb_search_wdl_score(int& ok);
int tb_search_dtz_score(int& ok);
