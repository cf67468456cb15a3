/*
 * Resets the history and zeroes the refutations, which the picker skips as empty.
 */
#include "search/ordering.h"
#include <cstring>

Move refutation_table[1024][4];

void reset_ordering_tables() {
    reset_history_table();
    memset(refutation_table, 0, sizeof refutation_table);
}
