// Position indices of Syzygy tables: the fixed numbering tables (built once per process by
// `tb_build_index_tables`), group sizes and multipliers of one stored sub-table, and the index
// of a set of squares. Pawnless tables fold the board eightfold, tables with pawns left-right.
#pragma once
#include <cstdint>

constexpr int TB_MAX_MEN = 6;

// Index layout of one stored sub-table (one side to move, one file group). Piece codes are the
// format's: 1..6 pawn, knight, bishop, rook, queen, king of the name's first side, 9..14 the
// second side's. Group sizes stand at the position where each group starts, 0 elsewhere.
// Multipliers are 64 bits wide: six-man counts pass 2^32.
struct TbSideEncoding {
    uint64_t group_multipliers[TB_MAX_MEN];
    uint64_t position_count;  // every index of the sub-table lies below it
    uint8_t piece_order[TB_MAX_MEN];
    uint8_t group_sizes[TB_MAX_MEN];
};

extern int32_t tb_binomial[5][64];
extern int32_t tb_pawn_index[5][24];
extern int32_t tb_pawn_factor[5][4];

extern int8_t TB_OFF_DIAGONAL[64];
extern uint8_t TB_FLIP_DIAGONAL[64];
extern uint8_t TB_TRIANGLE[64];
extern uint8_t TB_DIAGONAL[64];
extern uint8_t TB_LOWER[64];
extern int16_t TB_KK_INDEX[10][64];
extern uint8_t TB_FLAP[64];
extern uint8_t TB_INVERSE_FLAP[24];
extern uint8_t TB_PAWN_TWIST[64];
extern const uint8_t TB_FILE_TO_FILE[8];
extern const int32_t TB_GROUP_SIZES[3];

void tb_build_index_tables();
uint64_t tb_binomial_coefficient(int k, int n);

// Both return false when the piece order cannot belong to a real table (a group past the end).
bool tb_piece_group_sizes(TbSideEncoding& side, int men, int leading_kind);
bool tb_pawn_group_sizes(TbSideEncoding& side, int men, const uint8_t pawn_counts[2]);
// Number of positions, or 0 when the order nibbles do not place every group.
uint64_t tb_piece_group_factors(uint64_t* multipliers, int men, int order, const uint8_t* sizes,
                                int leading_kind);
uint64_t tb_pawn_group_factors(uint64_t* multipliers, int men, int order, int second_order,
                               const uint8_t* sizes, int file_group);

int tb_leading_pawn_file(int leading_pawns, int* squares);
uint64_t tb_index_of_pieces(const TbSideEncoding& side, int men, int leading_kind, int* squares);
uint64_t tb_index_of_pawns(const TbSideEncoding& side, int men, const uint8_t pawn_counts[2],
                           int* squares);
