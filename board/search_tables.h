// Tables that make/unmake, set-up and the move generators read but the evaluation and the search
// own and write: the piece-square scores (eval/weights.cpp builds them), the learned quiet-move
// tables (history by the zero-window search, gain by the evaluation) and the transposition
// table's bucket format, which make/unmake needs to prefetch the next position's bucket.
#pragma once
#include "board/types.h"

extern PackedScore PIECE_SQUARE_SCORE[16][64];

// Per moving piece code and target square, high byte the cut-offs and low byte the tries.
extern uint16_t history_table[16][64];
// Learned evaluation gain of quiet moves, [moved piece][from and to squares (move & 0xfff)].
extern int16_t gain_table[16][4096];

struct TtEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t lower;
    int16_t upper;
    uint16_t spare;
    uint8_t lower_depth;
    uint8_t upper_depth;
};
static_assert(sizeof(TtEntry) == 16, "TtEntry is 16 bytes");

constexpr int TT_BUCKET_ENTRIES = 4;

extern TtEntry* tt_table;
extern uint64_t tt_mask;

inline TtEntry* tt_bucket(uint64_t key) { return tt_table + ((key >> 32) & tt_mask); }

// A position set-up advances the age; once it passes 0x8000 the age restarts at 2 and every
// stored entry is made older than anything stored from now on.
void advance_table_age_for_setup();
