// A small writer of table files for tests: a material's layout bytes and index numbering as
// the test chooses them, sub-tables framed into WDL and DTZ files, and sub-tables that store
// values chosen position by position (a default everywhere else). Only tests include it.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "tablebase/decode.h"
#include "tablebase/encoding.h"
#include "tests/unit/tb_file_support.h"

namespace tb_synth {

using namespace tb_files;

inline void pad_to(std::vector<uint8_t>& file, size_t multiple) {
    while (file.size() % multiple) file.push_back(0);
}

// One stored sub-table as it goes into the file: its decoder header and its three areas.
struct EncodedSubTable {
    std::vector<uint8_t> header, index, lengths, data;
};

// A table file: the magic, flags, the layout bytes given, the decoder headers, the value maps
// (DTZ; empty for WDL), then the areas of the sub-tables in file order.
inline std::vector<uint8_t> table_file(uint32_t magic, uint8_t flags, const std::vector<uint8_t>& layout,
                                       const std::vector<EncodedSubTable>& subs, const std::vector<uint8_t>& maps) {
    std::vector<uint8_t> file;
    put_u32(file, magic);
    file.push_back(flags);
    file.insert(file.end(), layout.begin(), layout.end());
    pad_to(file, 2);
    for (const EncodedSubTable& t : subs) file.insert(file.end(), t.header.begin(), t.header.end());
    if (magic == RTBZ_MAGIC) {
        file.insert(file.end(), maps.begin(), maps.end());
        pad_to(file, 2);
    }
    for (const EncodedSubTable& t : subs) file.insert(file.end(), t.index.begin(), t.index.end());
    for (const EncodedSubTable& t : subs) file.insert(file.end(), t.lengths.begin(), t.lengths.end());
    for (const EncodedSubTable& t : subs) {
        pad_to(file, 64);
        file.insert(file.end(), t.data.begin(), t.data.end());
    }
    return file;
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// ---- Materials and their index layout ----------------------------------------------------

// One sub-table's layout as a test writes it: piece codes of the format in index order and
// the place of the leading group (and of the second pawn group) in the multiplication order.
struct Layout {
    std::vector<int> order;
    int lead_place;
    int second_place;  // 15: no second pawn group
};

struct Material {
    const char* name;
    bool pawns;
    bool symmetric;
    int leading_kind;            // pawnless
    uint8_t pawn_counts[2];      // with pawns: leading colour's, other colour's
    Layout layouts[4][2];        // by file group (0 only without pawns) and side to move
};

// Group sizes as the format forms them: the leading group, the second pawn group, then runs of
// equal codes.
inline std::vector<int> group_sizes_of(const Material& mat, const Layout& l) {
    const int men = int(l.order.size());
    std::vector<int> sizes(men, 0);
    int i;
    if (mat.pawns) {
        sizes[0] = mat.pawn_counts[0];
        i = mat.pawn_counts[0];
        if (mat.pawn_counts[1]) {
            sizes[i] = mat.pawn_counts[1];
            i += mat.pawn_counts[1];
        }
    } else {
        sizes[0] = mat.leading_kind == 0 ? 3 : 2;
        i = sizes[0];
    }
    while (i < men) {
        int j = i;
        while (j < men && l.order[j] == l.order[i]) ++j;
        sizes[i] = j - i;
        i = j;
    }
    return sizes;
}

// Multipliers and the position count of one sub-table, worked out from the layout.
inline TbSideEncoding encoding_of(const Material& mat, const Layout& l, int file_group) {
    TbSideEncoding e{};
    const int men = int(l.order.size());
    const std::vector<int> sizes = group_sizes_of(mat, l);
    for (int i = 0; i < men; ++i) {
        e.piece_order[i] = uint8_t(l.order[i]);
        e.group_sizes[i] = uint8_t(sizes[i]);
    }
    const int lead = sizes[0];
    const int second = mat.pawns ? mat.pawn_counts[1] : 0;
    int i = lead + second;
    int free_squares = 64 - i;
    uint64_t f = 1;
    for (int k = 0; i < men || k == l.lead_place || k == l.second_place; ++k) {
        if (k == l.lead_place) {
            e.group_multipliers[0] = f;
            f *= mat.pawns ? uint64_t(tb_pawn_factor[lead - 1][file_group]) : uint64_t(TB_GROUP_SIZES[mat.leading_kind]);
        } else if (mat.pawns && k == l.second_place) {
            e.group_multipliers[lead] = f;
            f *= tb_binomial_coefficient(second, 48 - lead);
        } else {
            e.group_multipliers[i] = f;
            f *= tb_binomial_coefficient(sizes[i], free_squares);
            free_squares -= sizes[i];
            i += sizes[i];
        }
    }
    e.position_count = f;
    return e;
}

// Layout bytes with both sides in the nibbles (WDL), or with the given side of each file group
// in the low nibbles (DTZ, `dtz_sides` not null).
inline std::vector<uint8_t> layout_bytes(const Material& mat, const int* dtz_sides = nullptr) {
    std::vector<uint8_t> out;
    const int groups = mat.pawns ? 4 : 1;
    const Layout none = {std::vector<int>(mat.layouts[0][0].order.size(), 0), 0, 0};
    for (int f = 0; f < groups; ++f) {
        const Layout& a = dtz_sides ? mat.layouts[f][dtz_sides[f]] : mat.layouts[f][0];
        const Layout& b = dtz_sides ? none : mat.symmetric ? mat.layouts[f][0] : mat.layouts[f][1];
        out.push_back(uint8_t(a.lead_place | b.lead_place << 4));
        if (mat.pawns && mat.pawn_counts[1]) out.push_back(uint8_t(a.second_place | b.second_place << 4));
        for (size_t i = 0; i < a.order.size(); ++i) out.push_back(uint8_t(a.order[i] | b.order[i] << 4));
    }
    return out;
}

inline int sub_table_id(int file_group, int side) { return 2 * file_group + side; }

// Piece codes of the format: 1..6 pawn..king of the name's first side, 9..14 the second's.
enum { P = 1, N = 2, B = 3, R = 4, Q = 5, K = 6, p = 9, n = 10, b = 11, r = 12, q = 13, k = 14 };
// ---- Positions -----------------------------------------------------------------------------

struct Man {
    int code;    // format code, first side of the name 1..6
    int square;
};

inline int board_code_of(int format_code, int colour) {
    const int type = format_code & 7;
    const int base = type == 1 ? WHITE_PAWN : type == 2 ? WHITE_KNIGHT : type == 3 ? WHITE_LIGHT_BISHOP
                   : type == 4 ? WHITE_ROOK : type == 5 ? WHITE_QUEEN : WHITE_KING;
    return base + colour;
}
// The index and sub-table a position reads, worked out from the layouts: orientation
// by side to move and colours, squares gathered in piece order.
inline void expected_index(const Material& mat, const std::vector<Man>& men, bool reversed, int stm,
                    int* file_group_out, int* side_out, uint64_t* index_out) {
    // Board colour of a man: the name's first side is White unless reversed.
    auto colour_of_man = [&](const Man& m) { return ((m.code >> 3) ^ (reversed ? 1 : 0)); };
    int s, c, q;
    if (mat.symmetric) {
        s = 0;
        c = stm == BLACK ? 8 : 0;
        q = stm == BLACK ? 56 : 0;
    } else if (reversed) {
        s = stm == WHITE ? 1 : 0;
        c = 8;
        q = 56;
    } else {
        s = stm == BLACK ? 1 : 0;
        c = 0;
        q = 0;
    }
    // Squares of the men of format code `code` (colour = code >> 3 on the board), ascending.
    auto squares_of = [&](int code) {
        std::vector<int> out;
        for (int sq = 0; sq < 64; ++sq)
            for (const Man& m : men)
                if (m.square == sq && (m.code & 7) == (code & 7) && colour_of_man(m) == (code >> 3)) out.push_back(sq);
        return out;
    };
    const int count = int(men.size());
    int squares[TB_MAX_MEN];
    int f = 0;
    if (!mat.pawns) {
        const Layout& l = mat.layouts[0][s];
        for (int i = 0; i < count;) {
            const std::vector<int> sq = squares_of(l.order[i] ^ c);
            for (int x : sq) squares[i++] = x;
        }
        TbSideEncoding e = encoding_of(mat, l, 0);
        *index_out = tb_index_of_pieces(e, count, mat.leading_kind, squares);
    } else {
        const int leading = mat.pawn_counts[0];
        const std::vector<int> lead = squares_of(mat.layouts[0][s].order[0] ^ c);
        for (int i = 0; i < leading; ++i) squares[i] = lead[i] ^ q;
        f = tb_leading_pawn_file(leading, squares);
        const Layout& l = mat.layouts[f][s];
        for (int i = leading; i < count;) {
            const std::vector<int> sq = squares_of(l.order[i] ^ c);
            for (int x : sq) squares[i++] = x ^ q;
        }
        TbSideEncoding e = encoding_of(mat, l, f);
        *index_out = tb_index_of_pawns(e, count, mat.pawn_counts, squares);
        EXPECT_LT(*index_out, e.position_count);
    }
    *file_group_out = f;
    *side_out = s;
}
// Men on the engine's board: the name's first side White unless reversed.
inline std::vector<std::pair<int, int>> board_of(const std::vector<Man>& men, bool reversed) {
    std::vector<std::pair<int, int>> board;
    for (const Man& m : men) board.push_back({board_code_of(m.code, (m.code >> 3) ^ (reversed ? 1 : 0)), m.square});
    return board;
}

// ---- Sub-tables of chosen values -----------------------------------------------------------
//
// Blocks of 65,536 positions, one index entry per block pointing at its middle. The symbols
// are runs of the default value of 1, 2, 4 ... 256 positions (a symbol stands for at most 256)
// and one literal per other value; every code has the same length, so a symbol's code is its
// number. A block is written as runs of the default broken by the chosen values.

constexpr int CHOSEN_INDEX_BITS = 16;
constexpr uint64_t CHOSEN_BLOCK_VALUES = uint64_t(1) << CHOSEN_INDEX_BITS;
constexpr int DEFAULT_RUNS = 9;  // runs of 2^0 .. 2^8 positions

struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;  // bits used in the last byte
    void put(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            if (used == 0) bytes.push_back(0);
            if ((code >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
};

// `values` maps a position index to its stored byte; every other index holds `default_value`.
// `flag_byte` is the decoder's flag byte (for DTZ the file group's flags; bit 7 stays clear).
inline EncodedSubTable encode_chosen_values(uint64_t positions, uint8_t flag_byte, uint8_t default_value,
                                            const std::map<uint64_t, uint8_t>& values) {
    // Symbols: the default runs first, then one literal per distinct chosen value.
    std::vector<std::pair<int, int>> pairs;  // right -1: a literal of value `left`
    pairs.push_back({default_value, -1});
    for (int r = 1; r < DEFAULT_RUNS; ++r) pairs.push_back({r - 1, r - 1});
    std::map<uint8_t, int> literal;
    for (const auto& [index, value] : values) {
        EXPECT_LT(index, positions);
        if (value != default_value && !literal.count(value)) {
            literal[value] = int(pairs.size());
            pairs.push_back({value, -1});
        }
    }
    const int symbols = int(pairs.size());
    int length = 1;
    while ((1 << length) < symbols) ++length;

    const uint64_t blocks = (positions + CHOSEN_BLOCK_VALUES - 1) / CHOSEN_BLOCK_VALUES;
    std::vector<std::vector<uint8_t>> coded(blocks);
    size_t largest = 4;
    auto chosen = values.begin();
    for (uint64_t block = 0; block < blocks; ++block) {
        BitWriter bits;
        const uint64_t end = std::min(positions, (block + 1) * CHOSEN_BLOCK_VALUES);
        uint64_t at = block * CHOSEN_BLOCK_VALUES;
        while (at < end) {
            while (chosen != values.end() && chosen->second == default_value) ++chosen;
            const uint64_t next = chosen == values.end() ? end : std::min(end, chosen->first);
            for (uint64_t run = next - at; run;) {
                int r = DEFAULT_RUNS - 1;
                while ((uint64_t(1) << r) > run) --r;
                bits.put(uint32_t(r), length);
                run -= uint64_t(1) << r;
            }
            at = next;
            if (at < end) {
                bits.put(uint32_t(literal[chosen->second]), length);
                ++chosen;
                ++at;
            }
        }
        coded[block] = bits.bytes;
        largest = std::max(largest, bits.bytes.size());
    }
    int block_bits = 2;
    while ((size_t(1) << block_bits) < largest) ++block_bits;

    EncodedSubTable t;
    std::vector<uint8_t>& h = t.header;
    h.push_back(flag_byte & 0x7F);
    h.push_back(uint8_t(block_bits));
    h.push_back(CHOSEN_INDEX_BITS);
    h.push_back(0);  // no extra blocks
    put_u32(h, uint32_t(blocks));
    h.push_back(uint8_t(length));  // longest code
    h.push_back(uint8_t(length));  // shortest code
    put_u16(h, 0);                 // the first symbol of that length
    put_u16(h, uint32_t(symbols));
    for (const auto& [left, right] : pairs) {
        const uint32_t l = uint32_t(left), r = right < 0 ? 0xFFF : uint32_t(right);
        h.push_back(uint8_t(l));
        h.push_back(uint8_t((l >> 8) | (r & 15) << 4));
        h.push_back(uint8_t(r >> 4));
    }
    if (symbols & 1) h.push_back(0);
    for (uint64_t block = 0; block < blocks; ++block) {
        put_u32(t.index, uint32_t(block));
        put_u16(t.index, uint32_t(CHOSEN_BLOCK_VALUES / 2));
        const uint64_t end = std::min(positions, (block + 1) * CHOSEN_BLOCK_VALUES);
        put_u16(t.lengths, uint32_t(end - block * CHOSEN_BLOCK_VALUES - 1));
        coded[block].resize(size_t(1) << block_bits, 0);
        t.data.insert(t.data.end(), coded[block].begin(), coded[block].end());
    }
    return t;
}

}  // namespace tb_synth
