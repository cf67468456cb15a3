// The static evaluation: fills the current ply record's score and the attack, pawn-attack, pin,
// threat and passed-pawn maps that move generation and the searches read, and learns the gain
// of quiet moves. Two copies exist, with the processor's bit count and with a software one.
#pragma once
#include "board/position.h"
#include "board/search_tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "platform/build_config.h"
#include "platform/cpu.h"

// Scratch state of one evaluation, on its stack; the phases and the endgame scaling share it.
struct EvalContext {
    PackedScore packed_sum;             // running sum of the packed terms, White's view
    int32_t king_square[2];
    int32_t scale;                      // in units of SCALE_NORMAL
    Bitboard occupancy;
    Bitboard king_zone[2];
    Bitboard minor_area[2];
    int32_t king_attack[2];             // White's attack on the Black king, Black's on the White king:
                                        // attacker count in the low half, weight in the high half
    PawnHashEntry* pawn_entry;
    const MaterialTableEntry* material_entry; // set only without MATERIAL_OVERFLOW_BIT
};

// The parts of one evaluation's packed sum, each colour's from its own view, for tests and tools
// that need a single term.
struct EvalBreakdown {
    PackedScore piece_terms[2];   // the piece pass of each colour, mobility and pawn blocks included
    PackedScore mobility[2];      // its mobility share
    int32_t king_attack[2];       // the attack accumulators the piece pass left
    int king_attack_value[2];     // the plain king-attack values
    PackedScore passer_terms[2];  // passed pawns against the pieces
    PackedScore hanging_terms[2]; // hanging and threatened men
    PackedScore packed_sum;       // all terms, White's view, before the blend
};

// gain_table, the learned gain of quiet moves, is declared in board/search_tables.h (the quiet-move
// generator reads it) and defined in evaluate.cpp, which writes it.

// One full evaluation of the current record, without the cache test.
template <bool HardwarePopcount> void evaluate_position();
template <> VELK_TARGET_POPCNT void evaluate_position<true>();
template <> void evaluate_position<false>();
// The same evaluation, also filling `breakdown`.
template <bool HardwarePopcount> void evaluate_with_breakdown(EvalBreakdown* breakdown);
template <> VELK_TARGET_POPCNT void evaluate_with_breakdown<true>(EvalBreakdown* breakdown);
template <> void evaluate_with_breakdown<false>(EvalBreakdown* breakdown);

// The evaluation every caller uses: free when the record already holds this position's result.
inline void evaluate() {
    PlyState* ply = current_ply;
    if (ply->eval_cache_key == ply->position_key) return;
    if (use_hardware_popcount) evaluate_position<true>();
    else evaluate_position<false>();
}
