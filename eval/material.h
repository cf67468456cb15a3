// The material table: for every material balance the material index can express, the part of
// the evaluation that depends on material alone. Filled once by the main process at start-up;
// every process only reads it afterwards.
#pragma once
#include <cstdint>
#include "board/setup.h" // MATERIAL_TABLE_ENTRIES, MATERIAL_OVERFLOW_BIT: the material index

constexpr int SCALE_NORMAL = 32;

enum : uint8_t {
    MATERIAL_FLAG_WHITE_PAWN_DRAW = 1,
    MATERIAL_FLAG_BLACK_PAWN_DRAW = 2,
    MATERIAL_FLAG_WHITE_SPECIAL = 4,
    MATERIAL_FLAG_BLACK_SPECIAL = 8,
};

struct MaterialTableEntry {
    int16_t score;          // White's view, already multiplied by the favoured side's factor
    uint8_t phase;          // 0..128, weight of the middlegame half
    uint8_t flags;          // MATERIAL_FLAG_ bits
    uint8_t scale[2];       // per side, in units of SCALE_NORMAL
    uint8_t piece_count[2]; // knights, bishops, rooks and queens per side
};
static_assert(sizeof(MaterialTableEntry) == 8, "material entries are packed into 8 bytes");

// Points into the shared mapping (set by map_shared_area).
extern MaterialTableEntry* material_table;

void fill_material_table();
void compute_material_entry(int32_t index);
