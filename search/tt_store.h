// The three store operations of the transposition and PV tables, and the bucket scans the
// searches use. No locks: every process reads and writes the tables as they stand.
#pragma once
#include "board/position.h"
#include "search/tt.h"

inline TtEntry* tt_bucket(uint64_t key) { return tt_table + ((key >> 32) & tt_mask); }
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

void tt_store_upper(int value, int depth);
void tt_store_lower(Move move, int value, int depth);
void pv_table_store(Move move, int value, int depth, int exclusion_value, int exclusion_depth, int knodes);

// Fifty-move counters are compatible when both are at most 50 or both at least 50.
inline bool halfmove_clocks_compatible(int a, int b) { return (a <= 50 && b <= 50) || (a >= 50 && b >= 50); }
