// The staged move picker: hands a node its moves one at a time, generating each batch only when
// the previous one is used up. Works entirely inside the current ply record.
#pragma once
#include "board/types.h"

enum : uint8_t {
    PICK_START = 0,
    PICK_TT_MOVE = 1,
    PICK_GOOD_CAPTURES = 2,
    PICK_KILLERS = 3,
    PICK_QUIETS = 4,
    PICK_BAD_CAPTURES = 5,
    PICK_DONE = 6,
    PICK_EVASION_START = 7,
    PICK_EVASION_TT_MOVE = 8,
    PICK_EVASIONS = 9,
    PICK_EVASION_DONE = 10,
    PICK_FUTILE_START = 11,
    PICK_FUTILE_TT_MOVE = 12,
    PICK_FUTILE_CAPTURES = 13,
    PICK_FUTILE_CHECKS = 14,
    PICK_FUTILE_DONE = 15,
};
constexpr uint32_t PICK_END_STAGE_MASK = 0x8440;

enum : uint8_t {
    PICK_FLAG_BEST_FIRST = 1,
    PICK_FLAG_NO_BAD_CAPTURE_SORT = 2,
};

// The greatest entry from `first` up to the terminating 0 (signed, the first of equal maxima);
// `first` itself when it is the terminator. Written without a branch on the comparison: the
// lists come in no order, so a branch would be mispredicted at every new maximum.
inline ScoredMove* greatest_entry(ScoredMove* first) {
    ScoredMove* best = first;
    ScoredMove best_value = *first;
    for (ScoredMove* p = first + 1;; ++p) {
        const ScoredMove value = *p;
        if (!value) break;
        const bool greater = value > best_value;
        best_value = greater ? value : best_value;
        best = greater ? p : best;
    }
    return best;
}

template <Colour Us> Move pick_next_move();
template <Colour Us> void fill_pick_stage();
void score_quiet_moves(ScoredMove* list);
void sort_moves_descending(ScoredMove* first, ScoredMove* last);
