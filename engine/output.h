// The info and bestmove lines.
#pragma once

void print_best_move();
