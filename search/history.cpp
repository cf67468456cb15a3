#include "search/history.h"

uint16_t history_table[16][64];

void reset_history_table() {
    for (auto& row : history_table)
        for (auto& entry : row) entry = 0x0101;
}

// The tries byte is a divisor, so the table must never be read in its all-zero state, not even
// before the first new-game reset runs.
static const bool history_table_ready = (reset_history_table(), true);
