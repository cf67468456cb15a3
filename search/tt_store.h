// The three store operations of the transposition and PV tables, and the bucket scans the
// searches use. No locks: every process reads and writes the tables as they stand.
#pragma once
#include "board/position.h"
#include "search/tt.h"

inline PvEntry* pv_bucket(uint64_t key) { return pv_table + ((key >> 32) & 0xFFFFC); }

// The entry of the bucket whose key_low matches, or null.
inline TtEntry* tt_probe(uint64_t key) {
    TtEntry* e = tt_bucket(key);
    const uint32_t low = uint32_t(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i)
        if (e[i].key_low == low) return e + i;
    return nullptr;
}
inline PvEntry* pv_probe(uint64_t key) {
    PvEntry* e = pv_bucket(key);
    const uint32_t low = uint32_t(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i)
        if (e[i].key_low == low) return e + i;
    return nullptr;
}

// Mate scores count plies from the root, but a position can be met at different heights (and
// in later searches): the tables hold them counted from the position itself, and a probe turns
// them back into the prober's own count. Other values are stored as they are.
constexpr int TABLE_MATE_BOUND = MATE_SCORE - 2 * MAX_PLY;
inline int value_to_table(int value) {
    const int height = current_height();
    if (value >= TABLE_MATE_BOUND) return value + height;
    if (value <= -TABLE_MATE_BOUND) return value - height;
    return value;
}
inline int value_from_table(int stored) {
    const int height = current_height();
    if (stored >= TABLE_MATE_BOUND) return stored - height;
    if (stored <= -TABLE_MATE_BOUND) return stored + height;
    return stored;
}

void tt_store_upper(int value, int depth);
void tt_store_lower(Move move, int value, int depth);
void pv_table_store(Move move, int value, int depth, int exclusion_value, int exclusion_depth, int knodes);

// The move the tables keep for the position, 0 if none: the transposition table's, unless the
// PV table's was searched deeper or the other has none. Both entries found count as used (aged).
Move stored_move(uint64_t key);

// Fifty-move counters are compatible when both are at most 50 or both at least 50.
inline bool halfmove_clocks_compatible(int a, int b) { return (a <= 50 && b <= 50) || (a >= 50 && b >= 50); }
