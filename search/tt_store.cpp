/*
 * Writes search results into the bucketed transposition and PV tables and reads back a move for a
 * position. The stores take their key from `current_ply`, convert mate values with
 * `value_to_table` and scan the key's bucket: a hit is merged in place, a miss overwrites the slot
 * picked by `replacement`. `stored_move` gets its key from the caller instead. Hits are stamped
 * with the current age, which makes them less likely to be replaced.
 */
#include "search/tt_store.h"

// On a miss the entry with the smallest 8 * age + depth goes, the first of equals.
static int replacement_score(const TtEntry& e) {
    // The deeper of the two bounds counts as the entry's depth. Age 5 at depth 20 scores 60 and
    // outlives age 6 at depth 10, which scores 58.
    return 8 * e.age + (e.lower_depth > e.upper_depth ? e.lower_depth : e.upper_depth);
}
static int replacement_score(const PvEntry& e) { return 8 * e.age + e.depth; }

template <typename Entry>
static Entry* replacement(Entry* bucket) {
    Entry* victim = bucket;
    int best = replacement_score(bucket[0]);
    for (int i = 1; i < TT_BUCKET_ENTRIES; ++i) {
        const int score = replacement_score(bucket[i]);
        if (score < best) {
            best = score;
            victim = bucket + i;
        }
    }
    return victim;
}

void tt_store_upper(int value, int depth) {
    value = value_to_table(value);
    const uint64_t key = current_ply->position_key;
    if (TtEntry* hit = tt_probe(key)) {
        TtEntry& e = *hit;
        e.age = tt_age;
        if (depth > e.upper_depth || (depth == e.upper_depth && value < e.upper)) {
            // A lower bound above the new upper bound contradicts it, and the deeper search wins.
            // Lower 50 at depth 6 is cut to 30 by an upper 30 at depth 8, but from depth 8 on it
            // makes this store give up.
            if (e.lower > value) {
                if (e.lower_depth >= depth) return;
                e.lower = int16_t(value);
            }
            e.upper = int16_t(value);
            e.upper_depth = uint8_t(depth);
        }
        return;
    }
    TtEntry& e = *replacement(tt_bucket(key));
    e.key_low = uint32_t(key);
    e.age = tt_age;
    e.upper = int16_t(value);
    e.upper_depth = uint8_t(depth);
    // The slot may have held another position, so its move and lower bound must not survive under
    // the new key.
    e.move = 0;
    e.lower = 0;
    e.lower_depth = 0;
    e.spare = 0;
}

void tt_store_lower(Move move, int value, int depth) {
    value = value_to_table(value);
    const uint64_t key = current_ply->position_key;
    if (TtEntry* hit = tt_probe(key)) {
        TtEntry& e = *hit;
        e.age = tt_age;
        if (depth > e.lower_depth || (depth == e.lower_depth && value > e.lower)) {
            // Written before the conflict check below, so the move is kept even when the bound is
            // refused.
            if (move) e.move = move;
            if (e.upper < value) {
                if (e.upper_depth >= depth) return;
                e.upper = int16_t(value);
            }
            e.lower = int16_t(value);
            e.lower_depth = uint8_t(depth);
        } else if (!e.move) {
            // A bound too weak to store can still give a move to an entry that has none.
            e.move = move;
        }
        return;
    }
    TtEntry& e = *replacement(tt_bucket(key));
    e.key_low = uint32_t(key);
    e.age = tt_age;
    e.move = move;
    e.lower = int16_t(value);
    e.lower_depth = uint8_t(depth);
    e.upper = 0;
    e.upper_depth = 0;
    e.spare = 0;
}

void pv_table_store(Move move, int value, int depth, int exclusion_value, int exclusion_depth, int knodes) {
    value = value_to_table(value);
    exclusion_value = value_to_table(exclusion_value);
    const uint64_t key = current_ply->position_key;
    if (PvEntry* hit = pv_probe(key)) {
        PvEntry& e = *hit;
        e.age = tt_age;
        e.knodes = int32_t(uint32_t(e.knodes) + uint32_t(knodes)); // wraps instead of overflowing
        // A shallower result has by now added its nodes and refreshed the age; one of equal depth
        // replaces the old result.
        if (e.depth > depth) return;
        e.value = int16_t(value);
        e.depth = uint8_t(depth);
        e.move = move;
        e.halfmove_clock = current_ply->halfmove_clock;
        // With exclusion depth 0 the earlier exclusion pair stays.
        if (exclusion_depth) {
            e.exclusion_value = int16_t(exclusion_value);
            e.exclusion_depth = uint8_t(exclusion_depth);
        }
        return;
    }
    PvEntry& e = *replacement(pv_bucket(key));
    e.key_low = uint32_t(key);
    e.age = tt_age;
    e.move = move;
    e.value = int16_t(value);
    e.depth = uint8_t(depth);
    e.exclusion_value = int16_t(exclusion_value);
    e.exclusion_depth = uint8_t(exclusion_depth);
    e.knodes = knodes;
    e.halfmove_clock = current_ply->halfmove_clock;
}

Move stored_move(uint64_t key) {
    Move candidate = 0;
    int reference_depth = -1;
    if (TtEntry* e = tt_probe(key)) {
        e->age = tt_age;
        if (e->move) {
            candidate = e->move;
            // The move comes from lower-bound stores, so that bound's depth is the one to compare;
            // on a tie this move stays.
            reference_depth = e->lower_depth;
        }
    }
    if (PvEntry* e = pv_probe(key)) {
        e->age = tt_age;
        if (e->move && (candidate == 0 || e->depth > reference_depth)) candidate = e->move;
    }
    return candidate;
}
