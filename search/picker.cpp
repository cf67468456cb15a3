/*
 * Fills the move list of the current ply record one stage at a time. pick_next_move raises
 * pick_stage and then calls fill_pick_stage, which leaves a batch ending in 0 with move_cursor at
 * its start. In the normal stages the losing captures stay at the front of the list and
 * batch_start marks their end, so killers and quiets can overwrite the good captures already
 * handed out without touching them.
 */
#include "search/picker.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/validity.h"
#include "search/exchange.h"
#include "search/ordering.h"

void sort_moves_descending(ScoredMove* first, ScoredMove* last) {
    for (ScoredMove* p = first; p + 1 < last; ++p) {
        // The maximum is kept with conditional moves, as in `greatest_entry`.
        ScoredMove* best = p;
        ScoredMove best_value = *p;
        for (ScoredMove* q = p + 1; q < last; ++q) {
            const ScoredMove value = *q;
            const bool greater = value > best_value;
            best_value = greater ? value : best_value;
            best = greater ? q : best;
        }
        *best = *p;
        *p = best_value;
    }
}

// Captures and special moves keep the score they came with. A quiet move must arrive with its
// score bits clear, since the score is ORed in. A fresh history entry gives 1 * 256 / 1 = 256,
// just above the second killer's 255 and below the first killer's 511.
void score_quiet_moves(ScoredMove* list) {
    const PlyState* ply = current_ply;
    const uint8_t* board = current_position.board_squares;
    for (ScoredMove* p = list; *p; ++p) {
        const Move move = scored_move_code(*p);
        if (board[move_to(move)] || (move & MOVE_SPECIAL_MASK)) continue;
        int score;
        if (move == ply->refutation_moves[0]) score = 0x3FF;
        else if (move == ply->refutation_moves[1]) score = 0x2FF;
        else if (move == ply->killer_moves[0]) score = 0x1FF;
        else if (move == ply->killer_moves[1]) score = 0xFF;
        else score = history_score(board[move_from(move)], move_to(move));
        *p = ScoredMove(uint32_t(*p) | (uint32_t(score) << MOVE_SCORE_SHIFT));
    }
}

template <Colour Us>
void fill_pick_stage() {
    PlyState* ply = current_ply;
    ScoredMove* list = ply->move_list;
    ply->pick_flags &= uint8_t(~PICK_FLAG_BEST_FIRST);
    switch (ply->pick_stage) {
    case PICK_TT_MOVE:
    case PICK_EVASION_TT_MOVE:
    case PICK_FUTILE_TT_MOVE:
        // A zero hash move makes the batch empty, and the picker goes on to the next stage.
        list[0] = ply->hash_move;
        list[1] = 0;
        ply->move_cursor = list;
        break;
    case PICK_GOOD_CAPTURES: {
        ply->capture_targets = current_position.piece_bitboards[opposite(Us)];
        ScoredMove* end = generate_captures<Us>(list);
        // Losing captures go to the front, kept for the bad-capture stage.
        ScoredMove* front = list;
        // After a swap back stays put, because the entry that arrived there is still untested.
        // With losing a, good b, losing c: c swaps with a, then a with b, giving c, a, b with
        // batch_start at b.
        ScoredMove* back = end - 1;
        while (back >= front) {
            if (!exchange_meets_margin<Us>(scored_move_code(*back), 0)) {
                const ScoredMove t = *back;
                *back = *front;
                *front = t;
                ++front;
            } else {
                --back;
            }
        }
        ply->batch_start = front;
        ply->move_cursor = front;
        sort_moves_descending(front, end);
        break;
    }
    case PICK_KILLERS: {
        ScoredMove* p = ply->batch_start;
        ply->move_cursor = p;
        const Move k0 = ply->killer_moves[0], k1 = ply->killer_moves[1];
        if (k0) *p++ = k0;
        if (k1) *p++ = k1;
        for (int i = 0; i < 2; ++i) {
            // A refutation equal to a killer is left out, or the move would be handed out twice.
            const Move r = ply->refutation_moves[i];
            if (r && r != k0 && r != k1) *p++ = r;
        }
        *p = 0;
        break;
    }
    case PICK_QUIETS:
        generate_quiets<Us>(ply->batch_start);
        // The quiets stay unsorted: pick_next_move takes out the greatest at each call, which
        // saves the sorting work after an early cut-off.
        ply->pick_flags |= PICK_FLAG_BEST_FIRST;
        ply->move_cursor = ply->batch_start;
        break;
    case PICK_BAD_CAPTURES:
        *ply->batch_start = 0;
        ply->move_cursor = list;
        if (!(ply->pick_flags & PICK_FLAG_NO_BAD_CAPTURE_SORT)) sort_moves_descending(list, ply->batch_start);
        break;
    case PICK_EVASIONS: {
        ply->capture_targets = ~Bitboard(0);
        ScoredMove* end = generate_evasions<Us>(list);
        score_quiet_moves(list);
        sort_moves_descending(list, end);
        ply->move_cursor = list;
        break;
    }
    case PICK_FUTILE_CAPTURES: {
        ScoredMove* end = generate_captures<Us>(list);
        sort_moves_descending(list, end);
        ply->move_cursor = list;
        break;
    }
    case PICK_FUTILE_CHECKS: {
        ScoredMove* end = generate_quiet_checks<Us>(list);
        sort_moves_descending(list, end);
        ply->move_cursor = list;
        break;
    }
    default:
        break;
    }
}

template void fill_pick_stage<WHITE>();
template void fill_pick_stage<BLACK>();
