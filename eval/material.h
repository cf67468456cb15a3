// The material table: for every material balance the material index can express, the part of
// the evaluation that depends on material alone. Filled once by the main process at start-up;
// every process only reads it afterwards.
#pragma once
#include <cstdint>
#include "board/eval_tables.h" // MaterialTableEntry and material_table
#include "board/setup.h" // MATERIAL_TABLE_ENTRIES, MATERIAL_OVERFLOW_BIT: the material index

constexpr int SCALE_NORMAL = 32;

enum : uint8_t {
    MATERIAL_FLAG_WHITE_PAWN_DRAW = 1,
    MATERIAL_FLAG_BLACK_PAWN_DRAW = 2,
    MATERIAL_FLAG_WHITE_SPECIAL = 4,
    MATERIAL_FLAG_BLACK_SPECIAL = 8,
};

void fill_material_table();
void compute_material_entry(int32_t index);
