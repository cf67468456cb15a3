// The EPD test command.
#pragma once
#include <cstdint>

// Searches every position of the file to `depth` and prints a line per position. Returns the
// nodes of all the searches together, the figure the search signature test pins.
uint64_t cmd_epd(int depth, const char* file_name = "op.epd");
