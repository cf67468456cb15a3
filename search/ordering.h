// Move-ordering tables learned by the search: history (cut-offs and tries per moved man and
// target square) and refutations (counter moves by the previous move's man and target).
// Private to each process; reset by every new-game reset.
#pragma once
#include "board/types.h"
#include "search/history.h"

// Entries 0 and 1: counter moves of ordinary nodes; 2 and 3: of nodes in check; newer first.
extern Move refutation_table[1024][4];

inline int history_score(int piece, Square to) {
    const uint16_t entry = history_table[piece][to];
    return (entry >> 8) * 256 / (entry & 0xff);
}

// Adds w to the tries (and, for the cut move, to the successes), halving both bytes first when
// the tries would pass 255, so the bytes stay in range and successes never exceed tries.
inline void history_add(int piece, Square to, int w, bool success) {
    uint16_t& entry = history_table[piece][to];
    int successes = entry >> 8, tries = entry & 0xff;
    if (tries >= 256 - w) {
        successes /= 2;
        tries /= 2;
    }
    tries += w;
    if (success) successes += w;
    entry = uint16_t(successes << 8 | tries);
}

// Slot of the refutation table for the node reached by `last_move` (a1 after a null move).
inline int refutation_slot(const uint8_t* board_squares, Move last_move) {
    const Square to = move_to(last_move);
    return board_squares[to] * 64 + to;
}

inline void update_killers(uint16_t* killers, Move move) {
    if (killers[0] != move) {
        killers[1] = killers[0];
        killers[0] = move;
    }
}

inline void update_refutations(Move* pair, Move move) {
    if (pair[0] != move) {
        pair[1] = pair[0];
        pair[0] = move;
    }
}

void reset_ordering_tables();
