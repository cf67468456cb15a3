// Helpers for tests that write their own table files: a temporary folder, little-endian
// writers, and placing men on the engine's board to read a table entry.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>
#include "board/position.h"
#include "board/tables.h"
#include "tablebase/probe.h"
#include "tests/unit/test_support.h"

namespace tb_files {

using ::syzygy_dir;

inline std::string set_path_quietly(const std::string& path) {
    testing::internal::CaptureStdout();
    tb_set_path(path.c_str());
    return testing::internal::GetCapturedStdout();
}

inline void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t get_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Piece codes of the board, bishops by the colour of their square.
inline int board_code(int code, int square) {
    if (code >= WHITE_LIGHT_BISHOP && code <= BLACK_DARK_BISHOP)
        return ((LIGHT_SQUARES >> square) & 1 ? WHITE_LIGHT_BISHOP : WHITE_DARK_BISHOP) + (code & 1);
    return code;
}

// Men as (board code, square) on an otherwise empty board; only what a table lookup reads.
inline void place(const std::vector<std::pair<int, int>>& men, int side) {
    memset(&current_position, 0, sizeof current_position);
    current_ply = ply_stack;
    memset(current_ply, 0, sizeof *current_ply);
    for (auto [code, square] : men) {
        code = board_code(code, square);
        current_position.piece_bitboards[code] |= square_bit(square);
        current_position.piece_bitboards[code & 1] |= square_bit(square);
        current_position.board_squares[square] = uint8_t(code);
    }
    current_ply->side_to_move = uint8_t(side);
    current_ply->piece_count = uint8_t(men.size());
}

// The stored WDL entry of the placed position; `ok` as the lookup leaves it.
inline int32_t table_wdl(int32_t* ok) {
    *ok = TB_PROBE_OK;
    return tb_wdl_table_value(ok);
}

}  // namespace tb_files
