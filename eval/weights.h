// Evaluation weight tables, built once per process at start-up from the small stored parameter
// tables below; read-only afterwards. Only init_piece_square_table and init_eval_weight_tables
// write them.
#pragma once
#include "board/search_tables.h"
#include "board/types.h"

// A stored (middlegame, endgame) weight.
struct WeightPair {
    int16_t mg;
    int16_t eg;
};

// Stored parameters the tables are built from.
extern const int8_t CENTRE_DISTANCE[8];              // distance of a file or rank from the centre
extern const int8_t RANK_FEATURE[8];                 // k - 3
extern const int8_t PST_ROW_OF_PIECE[16];            // parameter row by piece code, -1 for no piece
extern const WeightPair PST_LINEAR_WEIGHT[6][4];     // [row][feature]
extern const WeightPair PST_QUADRATIC_WEIGHT[6][4];  // [row][feature]
extern const int16_t PST_CROSS_WEIGHT[6][4];         // mg F1F0, eg F1F0, mg F3F0, eg F3F0
extern const WeightPair MOBILITY_LOG_PARAMETERS[4];  // knight, bishop, rook, queen
extern const WeightPair EVAL_LINEAR_PARAMETERS[4];   // linear mobility coefficients, same order
extern const int8_t SHELTER_PARAMETERS[3][5];        // four increments, then the rank-slot-0 extra

// PIECE_SQUARE_SCORE is declared in board/search_tables.h, where make/unmake reads it.
extern PackedScore MOBILITY_SCORE[4][32]; // knight, bishop, rook, queen by reachable squares

// Per-rank tables, indexed by the pawn's rank counted from its own side.
extern PackedScore PASSED_PAWN_SCORE[8];
extern PackedScore PASSER_FREE_SQUARE_SCORE[8];
extern PackedScore PASSER_CLEAR_PATH_SCORE[8];
extern PackedScore SUPPORTED_PASSER_SCORE[8];
extern PackedScore PROTECTED_PASSER_SCORE[8];
extern PackedScore CONNECTED_PASSER_SCORE[8];
extern PackedScore PASSER_NO_ENEMY_WING_SCORE[8];
extern PackedScore CANDIDATE_PAWN_SCORE[8];
extern PackedScore PASSER_UNBLOCKED_SCORE[8];

extern int16_t PASSER_KING_DISTANCE_A[8];
extern int16_t PASSER_KING_DISTANCE_B[8];
extern int16_t PASSER_KING_DISTANCE_C[8];
extern int16_t PASSER_KING_DISTANCE_D[8];

extern int16_t STORM_SCORE_A[4];
extern int16_t STORM_SCORE_B[4];
extern int16_t STORM_SCORE_C[4];
extern int16_t STORM_SCORE_D[4];
extern int16_t STORM_SCORE_E[4];

extern int16_t SHELTER_SCORE[3][8]; // [file slot][rank slot]

extern const int32_t KING_ATTACK_MULTIPLIER[16];

// Fills PIECE_SQUARE_SCORE and recomputes current_ply->psq_score from the board as it stands.
void init_piece_square_table();
// Fills every other table above.
void init_eval_weight_tables();
