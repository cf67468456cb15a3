#include "engine/go.h"

volatile int32_t searching;
volatile int32_t stop_requested;
volatile int32_t infinite_search;

void cmd_position() {}
void cmd_go() {}
