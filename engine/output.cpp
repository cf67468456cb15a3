#include "engine/output.h"

void print_best_move() {}
