// Evaluation weight tables, built once per process at start-up from small stored parameter
// tables; read-only afterwards.
#pragma once
#include "board/types.h"

extern PackedScore PIECE_SQUARE_SCORE[16][64];
extern PackedScore MOBILITY_SCORE[4][32]; // knight, bishop, rook, queen by reachable squares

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

extern int16_t SHELTER_SCORE[3][8];

extern const int32_t KING_ATTACK_MULTIPLIER[16];

void init_piece_square_table();
void init_eval_weight_tables();
