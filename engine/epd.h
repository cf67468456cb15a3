// The EPD test command.
#pragma once

void cmd_epd(int depth);
