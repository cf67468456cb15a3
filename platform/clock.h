// Milliseconds from a steady clock, and the idle sleep of child processes.
#pragma once
#include <cstdint>

uint32_t tick_count_ms();
void sleep_ms(int milliseconds);
