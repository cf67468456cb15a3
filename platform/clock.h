// Milliseconds from a steady clock, and the idle sleep of child processes.
#pragma once
#include <cstdint>

uint32_t time_now_ms();
void sleep_ms(int milliseconds);
