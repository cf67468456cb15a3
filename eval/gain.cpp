/*
 * Defines the storage for the gains, which start at zero as static data.
 */
#include "eval/gain.h"

int16_t gain_table[16][4096];
