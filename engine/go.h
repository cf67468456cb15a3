// The position and go commands and the flags a running search reads.
#pragma once
#include <cstdint>

extern volatile int32_t searching;
extern volatile int32_t stop_requested;
extern volatile int32_t infinite_search;

void cmd_position();
void cmd_go();
