#include "engine/epd.h"

void cmd_epd(int depth) { (void)depth; }
