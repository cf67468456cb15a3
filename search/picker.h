// The staged move picker: hands a node its moves one at a time, generating each batch only when
// the previous one is used up. Works entirely inside the current ply record.
#pragma once
#include "board/position.h"
#include "board/types.h"
#include "board/validity.h"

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
// `first` is an entry, not the terminator. Written without a branch on the comparison: the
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

template <Colour Us> void fill_pick_stage();

// Inline in the searches: it runs once for every move handed out, and most calls only take the
// next entry.
template <Colour Us>
inline Move pick_next_move() {
    PlyState* ply = current_ply;
    for (;;) {
        if (*ply->move_cursor == 0) {
            ++ply->pick_stage;
            if (PICK_END_STAGE_MASK & (1u << ply->pick_stage)) return 0;
            fill_pick_stage<Us>();
            continue;
        }
        if (ply->pick_flags & PICK_FLAG_BEST_FIRST) {
            ScoredMove* const best = greatest_entry(ply->move_cursor);
            const ScoredMove t = *ply->move_cursor;
            *ply->move_cursor = *best;
            *best = t;
        }
        const Move move = scored_move_code(*ply->move_cursor++);
        if (ply->pick_stage == PICK_QUIETS) {
            if (move == ply->killer_moves[0] || move == ply->killer_moves[1] || move == ply->refutation_moves[0] ||
                move == ply->refutation_moves[1])
                continue;
        } else if (ply->pick_stage == PICK_KILLERS) {
            if (current_position.board_squares[move_to(move)] || !is_move_pseudo_legal<Us>(move)) continue;
        }
        return move;
    }
}

void score_quiet_moves(ScoredMove* list);
void sort_moves_descending(ScoredMove* first, ScoredMove* last);
