#include "search/tt_store.h"

static TtEntry* tt_replacement(TtEntry* bucket) {
    TtEntry* victim = bucket;
    int best = 8 * bucket[0].age + (bucket[0].lower_depth > bucket[0].upper_depth ? bucket[0].lower_depth : bucket[0].upper_depth);
    for (int i = 1; i < TT_BUCKET_ENTRIES; ++i) {
        const TtEntry& e = bucket[i];
        const int score = 8 * e.age + (e.lower_depth > e.upper_depth ? e.lower_depth : e.upper_depth);
        if (score < best) {
            best = score;
            victim = bucket + i;
        }
    }
    return victim;
}

void tt_store_upper(int value, int depth) {
    const uint64_t key = current_ply->position_key;
    TtEntry* bucket = tt_bucket(key);
    const uint32_t low = uint32_t(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        TtEntry& e = bucket[i];
        if (e.key_low != low) continue;
        e.age = tt_age;
        if (depth > e.upper_depth || (depth == e.upper_depth && value < e.upper)) {
            if (e.lower > value) {
                if (e.lower_depth >= depth) return;
                e.lower = int16_t(value);
            }
            e.upper = int16_t(value);
            e.upper_depth = uint8_t(depth);
        }
        return;
    }
    TtEntry& e = *tt_replacement(bucket);
    e.key_low = low;
    e.age = tt_age;
    e.upper = int16_t(value);
    e.upper_depth = uint8_t(depth);
    e.move = 0;
    e.lower = 0;
    e.lower_depth = 0;
    e.spare = 0;
}

void tt_store_lower(Move move, int value, int depth) {
    const uint64_t key = current_ply->position_key;
    TtEntry* bucket = tt_bucket(key);
    const uint32_t low = uint32_t(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        TtEntry& e = bucket[i];
        if (e.key_low != low) continue;
        e.age = tt_age;
        if (depth > e.lower_depth || (depth == e.lower_depth && value > e.lower)) {
            if (move) e.move = move;
            if (e.upper < value) {
                if (e.upper_depth >= depth) return;
                e.upper = int16_t(value);
            }
            e.lower = int16_t(value);
            e.lower_depth = uint8_t(depth);
        } else if (!e.move) {
            e.move = move;
        }
        return;
    }
    TtEntry& e = *tt_replacement(bucket);
    e.key_low = low;
    e.age = tt_age;
    e.move = move;
    e.lower = int16_t(value);
    e.lower_depth = uint8_t(depth);
    e.upper = 0;
    e.upper_depth = 0;
    e.spare = 0;
}

void pv_table_store(Move move, int value, int depth, int exclusion_value, int exclusion_depth, int knodes) {
    const uint64_t key = current_ply->position_key;
    PvEntry* bucket = pv_bucket(key);
    const uint32_t low = uint32_t(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        PvEntry& e = bucket[i];
        if (e.key_low != low) continue;
        e.age = tt_age;
        e.knodes = int32_t(uint32_t(e.knodes) + uint32_t(knodes)); // wraps instead of overflowing
        if (e.depth > depth) return;
        e.value = int16_t(value);
        e.depth = uint8_t(depth);
        e.move = move;
        e.halfmove_clock = current_ply->halfmove_clock;
        if (exclusion_depth) {
            e.exclusion_value = int16_t(exclusion_value);
            e.exclusion_depth = uint8_t(exclusion_depth);
        }
        return;
    }
    PvEntry* victim = bucket;
    int best = 8 * bucket[0].age + bucket[0].depth;
    for (int i = 1; i < TT_BUCKET_ENTRIES; ++i) {
        const int score = 8 * bucket[i].age + bucket[i].depth;
        if (score < best) {
            best = score;
            victim = bucket + i;
        }
    }
    PvEntry& e = *victim;
    e.key_low = low;
    e.age = tt_age;
    e.move = move;
    e.value = int16_t(value);
    e.depth = uint8_t(depth);
    e.exclusion_value = int16_t(exclusion_value);
    e.exclusion_depth = uint8_t(exclusion_depth);
    e.knodes = knodes;
    e.halfmove_clock = current_ply->halfmove_clock;
}
