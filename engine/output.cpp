/*
 * Defines the single text buffer shared by move reading and output.
 */
#include "engine/output.h"

char pv_text[PV_TEXT_SIZE];

void print_best_move() {}
