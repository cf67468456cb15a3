// Five- and six-man WDL files written here, for the layouts the shipped three- and four-man
// tables never show: four file groups of pawns, a second pawn group, the leading pawns on the
// name's second side, one side to move for a symmetric material, and sub-tables of more than
// 2^32 positions. Every stored value is known to the test.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "tablebase/decode.h"
#include "tablebase/encoding.h"
#include "tests/unit/tb_synthetic_encoder.h"

using namespace tb_files;
using namespace tb_synth;

namespace {

// ---- The stored values ------------------------------------------------------------------
//
// Every sub-table holds eight blocks of 65,536 values; each block is 256 symbols of 256
// values. Index entries cover 2^17 positions each and all point into those eight blocks at
// their own starting place, so a table of any size costs six bytes per entry and a few
// hundred bytes of data, and an entry that starts in the middle of a block walks backwards
// and forwards over block lengths. The values vary at every scale: within a symbol, from
// symbol to symbol, from block to block and from entry to entry.

constexpr int INDEX_BITS = 17;
constexpr int BLOCK_BITS = 7;          // 256 symbols of two bits fill half of it
constexpr int BLOCKS = 8;
constexpr int VALUES_PER_BLOCK = 65536;
constexpr int TOPS = 4;                // symbols of 256 values, the only ones coded
constexpr int LEVEL_WIDTH = 3;         // symbols on each level between them and the literals
constexpr int LITERALS = 5;            // WDL bytes 0..4

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Symbol numbers: the four top symbols first (so that the two-bit codes 0..3 name them), then
// levels 7 down to 1 of three symbols each, then the literals.
int top_symbol(int t) { return t; }
int level_symbol(int level, int j) { return TOPS + (7 - level) * LEVEL_WIDTH + j; }
int literal_symbol(int k) { return TOPS + 7 * LEVEL_WIDTH + k; }
constexpr int SYMBOLS = TOPS + 7 * LEVEL_WIDTH + LITERALS;

struct Pair {
    int left, right;  // right -1: a literal whose value is `left`
};

// The symbol tree of sub-table `id`: the literals' values and the pairing depend on it.
std::vector<Pair> symbol_tree(int id) {
    std::vector<Pair> pairs(SYMBOLS);
    for (int k = 0; k < LITERALS; ++k) pairs[literal_symbol(k)] = {(k + id) % LITERALS, -1};
    const int first_literal[3] = {0, 2, 4}, second_literal[3] = {1, 3, (2 + id) % LITERALS};
    for (int j = 0; j < LEVEL_WIDTH; ++j)
        pairs[level_symbol(1, j)] = {literal_symbol(first_literal[j]), literal_symbol(second_literal[j])};
    for (int level = 2; level <= 7; ++level)
        for (int j = 0; j < LEVEL_WIDTH; ++j) {
            const int twist = int(mix(uint64_t(id) * 64 + level * 4 + j) % 2);
            pairs[level_symbol(level, j)] = {level_symbol(level - 1, (j + twist) % 3), level_symbol(level - 1, (j + 1 + twist) % 3)};
        }
    const int top_halves[TOPS][2] = {{0, 1}, {1, 2}, {2, 0}, {1, 0}};
    for (int t = 0; t < TOPS; ++t)
        pairs[top_symbol(t)] = {level_symbol(7, top_halves[t][0]), level_symbol(7, top_halves[t][1])};
    return pairs;
}

void expand(const std::vector<Pair>& pairs, int symbol, std::vector<uint8_t>& out) {
    if (pairs[symbol].right < 0) {
        out.push_back(uint8_t(pairs[symbol].left));
        return;
    }
    expand(pairs, pairs[symbol].left, out);
    expand(pairs, pairs[symbol].right, out);
}

// Which top symbol stands at place t of block b.
int top_at(int id, int block, int t) { return int(mix(uint64_t(id) << 20 | uint64_t(block) << 8 | uint64_t(t)) % TOPS); }

// Where index entry m starts: its block (1..6) and the offset it names inside it.
void entry_start(int id, uint64_t m, uint32_t* block, uint32_t* offset) {
    const uint64_t h = mix(uint64_t(id) << 40 ^ m ^ 0x5A5A);
    *block = 1 + uint32_t(h % 6);
    *offset = uint32_t(h >> 16) & 0xFFFF;
}

// The values one sub-table stores, computed from its parts as a reader of the format must.
struct SubTableValues {
    int id = 0;
    std::vector<uint8_t> stream;  // the eight blocks' values in a row

    explicit SubTableValues(int id_) : id(id_) {
        const std::vector<Pair> pairs = symbol_tree(id);
        std::vector<uint8_t> motifs[TOPS];
        for (int t = 0; t < TOPS; ++t) {
            expand(pairs, top_symbol(t), motifs[t]);
            EXPECT_EQ(motifs[t].size(), 256u);
        }
        for (int b = 0; b < BLOCKS; ++b)
            for (int t = 0; t < 256; ++t) {
                const std::vector<uint8_t>& m = motifs[top_at(id, b, t)];
                stream.insert(stream.end(), m.begin(), m.end());
            }
    }
    uint8_t at(uint64_t index) const {
        uint32_t block, offset;
        entry_start(id, index >> INDEX_BITS, &block, &offset);
        const uint64_t start = uint64_t(VALUES_PER_BLOCK) * block + offset - (uint64_t(1) << (INDEX_BITS - 1));
        return stream[start + (index & ((uint64_t(1) << INDEX_BITS) - 1))];
    }
};

// ---- The encoder -------------------------------------------------------------------------

struct SubTable {
    int id;
    uint64_t positions;
    uint8_t flag_byte = 0;  // DTZ: the file group's flags
};


std::vector<uint8_t> decoder_header(int id, uint8_t flag_byte) {
    std::vector<uint8_t> h;
    h.push_back(flag_byte);         // bit 7 clear: not constant
    h.push_back(BLOCK_BITS);
    h.push_back(INDEX_BITS);
    h.push_back(0);                 // no extra blocks
    put_u32(h, BLOCKS);
    h.push_back(2);                 // longest code
    h.push_back(2);                 // shortest code
    put_u16(h, top_symbol(0));      // first symbol of length 2
    put_u16(h, SYMBOLS);
    const std::vector<Pair> pairs = symbol_tree(id);
    for (const Pair& p : pairs) {
        const uint32_t left = uint32_t(p.left), right = p.right < 0 ? 0xFFF : uint32_t(p.right);
        h.push_back(uint8_t(left));
        h.push_back(uint8_t((left >> 8) | (right & 15) << 4));
        h.push_back(uint8_t(right >> 4));
    }
    if (SYMBOLS & 1) h.push_back(0);
    return h;
}

std::vector<uint8_t> index_area(const SubTable& t) {
    std::vector<uint8_t> out;
    const uint64_t entries = (t.positions + (uint64_t(1) << INDEX_BITS) - 1) >> INDEX_BITS;
    out.reserve(size_t(entries) * 6);
    for (uint64_t m = 0; m < entries; ++m) {
        uint32_t block, offset;
        entry_start(t.id, m, &block, &offset);
        put_u32(out, block);
        put_u16(out, offset);
    }
    return out;
}

std::vector<uint8_t> data_area(int id) {
    std::vector<uint8_t> out(size_t(BLOCKS) << BLOCK_BITS, 0);
    for (int b = 0; b < BLOCKS; ++b)
        for (int t = 0; t < 256; ++t)
            out[(size_t(b) << BLOCK_BITS) + t / 4] |= uint8_t(top_at(id, b, t) << (6 - 2 * (t % 4)));
    return out;
}

// The sub-tables framed for `table_file`.
std::vector<EncodedSubTable> encoded(const std::vector<SubTable>& subs) {
    std::vector<EncodedSubTable> out;
    for (const SubTable& t : subs) {
        EncodedSubTable e{decoder_header(t.id, t.flag_byte), index_area(t), {}, data_area(t.id)};
        for (int b = 0; b < BLOCKS; ++b) put_u16(e.lengths, VALUES_PER_BLOCK - 1);
        out.push_back(e);
    }
    return out;
}

const Material MATERIALS[] = {
    // Six men, pawnless, colour-symmetric: one side stored, 6.8e9 positions.
    {"KQRvKQR", false, true, 0, {0, 0},
     {{{{K, k, Q, q, R, r}, 2, 15}, {}}}},
    // Six men, four file groups, both sides, 4.7e9 positions in each sub-table.
    {"KQRPvKR", true, false, 0, {1, 0},
     {{{{P, K, Q, R, k, r}, 0, 15}, {{P, k, r, K, Q, R}, 3, 15}},
      {{{P, Q, K, k, R, r}, 5, 15}, {{P, R, r, Q, k, K}, 1, 15}},
      {{{P, r, R, Q, K, k}, 2, 15}, {{P, K, k, r, R, Q}, 4, 15}},
      {{{P, Q, R, r, k, K}, 1, 15}, {{P, r, Q, K, R, k}, 5, 15}}}},
    // Five men, the second side leads with its single pawn, a second pawn group of two.
    {"KPPvKP", true, false, 0, {1, 2},
     {{{{p, P, P, K, k}, 0, 1}, {{p, P, P, k, K}, 2, 0}},
      {{{p, P, P, k, K}, 1, 0}, {{p, P, P, K, k}, 0, 3}},
      {{{p, P, P, K, k}, 3, 2}, {{p, P, P, K, k}, 1, 2}},
      {{{p, P, P, k, K}, 2, 3}, {{p, P, P, k, K}, 3, 0}}}},
    // Six men, colour-symmetric with pawns: one side stored per file group, two pawn groups.
    {"KRPvKRP", true, true, 0, {1, 1},
     {{{{P, p, K, R, k, r}, 0, 1}, {}},
      {{{P, p, r, k, R, K}, 2, 0}, {}},
      {{{P, p, R, r, K, k}, 1, 5}, {}},
      {{{P, p, k, K, r, R}, 4, 2}, {}}}},
};

// Writes the material's file into `dir`; false when it cannot be written.
bool write_material(const Material& mat, const std::string& dir, uint64_t* largest) {
    const int groups = mat.pawns ? 4 : 1, sides = mat.symmetric ? 1 : 2;
    std::vector<SubTable> subs;
    for (int f = 0; f < groups; ++f)
        for (int s = 0; s < sides; ++s) {
            const TbSideEncoding e = encoding_of(mat, mat.layouts[f][s], f);
            subs.push_back({sub_table_id(f, s), e.position_count});
            *largest = std::max(*largest, e.position_count);
        }
    const uint8_t flags = uint8_t((sides == 2 ? 1 : 0) | (mat.pawns ? 2 : 0));
    const std::vector<uint8_t> file = table_file(RTBW_MAGIC, flags, layout_bytes(mat), encoded(subs), {});
    return write_file(dir + "/" + mat.name + ".rtbw", file);
}

// The DTZ file of KQRPvKR: one side to move per file group, value maps in three of them, and
// each kind of value counted in plies or in moves.
const uint8_t DTZ_FLAGS[4] = {0 | 2 | 4, 1, 1 | 2 | 8, 0 | 2 | 4 | 8};
const int DTZ_SIDES[4] = {DTZ_FLAGS[0] & 1, DTZ_FLAGS[1] & 1, DTZ_FLAGS[2] & 1, DTZ_FLAGS[3] & 1};
constexpr int MAP_LENGTH = LITERALS;
int map_value(int file_group, int map, int stored) { return 1 + 10 * map + stored + 50 * file_group; }
int dtz_sub_table_id(int file_group) { return 8 + file_group; }

bool write_dtz(const Material& mat, const std::string& dir) {
    std::vector<SubTable> subs;
    std::vector<uint8_t> maps;
    for (int f = 0; f < 4; ++f) {
        const TbSideEncoding e = encoding_of(mat, mat.layouts[f][DTZ_SIDES[f]], f);
        subs.push_back({dtz_sub_table_id(f), e.position_count, DTZ_FLAGS[f]});
        if (DTZ_FLAGS[f] & 2)
            for (int m = 0; m < 4; ++m) {
                maps.push_back(MAP_LENGTH);
                for (int v = 0; v < MAP_LENGTH; ++v) maps.push_back(uint8_t(map_value(f, m, v)));
            }
    }
    const std::vector<uint8_t> file = table_file(RTBZ_MAGIC, 2, layout_bytes(mat, DTZ_SIDES), encoded(subs), maps);
    return write_file(dir + "/" + mat.name + ".rtbz", file);
}

// ---- Positions and what the table must answer --------------------------------------------

// Men of the name with squares at random: the name's first side is White unless `reversed`.
std::vector<Man> random_men(const char* name, std::mt19937& random) {
    std::vector<Man> men;
    uint64_t used = 0;
    int side = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == 'v') {
            side = 8;
            continue;
        }
        const int type = *c == 'K' ? 6 : *c == 'Q' ? 5 : *c == 'R' ? 4 : *c == 'B' ? 3 : *c == 'N' ? 2 : 1;
        int square;
        do square = int(random() % 64);
        while ((used >> square & 1) || (type == 1 && (square < 8 || square >= 56)));
        used |= uint64_t(1) << square;
        men.push_back({type | side, square});
    }
    return men;
}

uint8_t stored_value(int id, uint64_t index) {
    static std::vector<SubTableValues> values;
    if (values.empty())
        for (int i = 0; i < 12; ++i) values.emplace_back(i);
    return values[id].at(index);
}

class TbSynthetic : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables_once(); }
    void TearDown() override { set_path_quietly(""); }
};

TEST_F(TbSynthetic, WrittenTablesReadBackEveryValue) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    // The numbering tables come with the first path; the layouts above need them.
    set_path_quietly(dir.path);
    ASSERT_EQ(tb_pawn_factor[0][0], 6);
    uint64_t largest = 0;
    for (const Material& mat : MATERIALS) ASSERT_TRUE(write_material(mat, dir.path, &largest)) << mat.name;
    ASSERT_GT(largest, uint64_t(1) << 32) << "a sub-table past 2^32 positions";
    ASSERT_EQ(set_path_quietly(dir.path), "info string Found 4 tablebases.\n");

    std::mt19937 random(1717);
    for (const Material& mat : MATERIALS) {
        SCOPED_TRACE(mat.name);
        std::set<std::pair<int, int>> sub_tables_read;
        std::set<int> values_seen;
        int past_2_32 = 0, wrong = 0, failed = 0;
        const int trials = 3000;
        for (int trial = 0; trial < trials; ++trial) {
            const std::vector<Man> men = random_men(mat.name, random);
            const bool reversed = trial & 1;
            const int stm = int(random() & 1);
            int f, s;
            uint64_t index;
            expected_index(mat, men, reversed, stm, &f, &s, &index);
            const int want = stored_value(sub_table_id(f, s), index);
            place(board_of(men, reversed), stm);
            int32_t ok;
            testing::internal::CaptureStdout();
            const int32_t got = table_wdl(&ok);
            const std::string said = testing::internal::GetCapturedStdout();
            ASSERT_EQ(said, "") << "the written file is sound";
            if (ok != TB_PROBE_OK) ++failed;
            else if (got + 2 != want) ++wrong;
            sub_tables_read.insert({f, s});
            values_seen.insert(want);
            if (index >> 32) ++past_2_32;
        }
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(wrong, 0) << "of " << trials;
        const size_t sub_tables = size_t(mat.pawns ? 4 : 1) * (mat.symmetric ? 1 : 2);
        EXPECT_EQ(sub_tables_read.size(), sub_tables);
        EXPECT_EQ(values_seen.size(), size_t(LITERALS));
        if (std::string(mat.name) == "KQRvKQR" || std::string(mat.name) == "KQRPvKR") EXPECT_GT(past_2_32, 100);
    }
}

// The DTZ layout with pawns: one decoder per file group, each group's own side to move, value
// maps where its flags say so, and moves doubled to plies unless the flags say plies.
TEST_F(TbSynthetic, WrittenDtzTableReadsBackEveryValue) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    set_path_quietly(dir.path);
    const Material& mat = MATERIALS[1];
    ASSERT_STREQ(mat.name, "KQRPvKR");
    uint64_t largest = 0;
    ASSERT_TRUE(write_material(mat, dir.path, &largest));
    ASSERT_TRUE(write_dtz(mat, dir.path));
    ASSERT_EQ(set_path_quietly(dir.path), "info string Found 1 tablebases.\n");

    std::mt19937 random(1718);
    int wrong = 0, wrong_side = 0, read = 0, past_2_32 = 0;
    std::set<int> groups_read;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<Man> men = random_men(mat.name, random);
        const bool reversed = trial & 1;
        const int stm = int(random() & 1);
        const int wdl = int(random() % 5) - 2;
        int f, s;
        uint64_t index;
        expected_index(mat, men, reversed, stm, &f, &s, &index);
        place(board_of(men, reversed), stm);
        int32_t ok = TB_PROBE_OK;
        testing::internal::CaptureStdout();
        const int32_t got = tb_dtz_table_value(wdl, &ok);
        ASSERT_EQ(testing::internal::GetCapturedStdout(), "") << "the written file is sound";
        if (s != DTZ_SIDES[f]) {
            if (ok != TB_PROBE_WRONG_SIDE) ++wrong_side;
            continue;
        }
        int want = stored_value(dtz_sub_table_id(f), index);
        if (DTZ_FLAGS[f] & 2) want = map_value(f, TB_MAP_OF_WDL[wdl + 2], want);
        if (!(DTZ_FLAGS[f] & TB_DTZ_FLAG_OF_WDL[wdl + 2]) || (wdl & 1)) want *= 2;
        if (ok != TB_PROBE_OK || got != want) ++wrong;
        ++read;
        groups_read.insert(f);
        if (index >> 32) ++past_2_32;
    }
    EXPECT_EQ(wrong, 0) << "of " << read;
    EXPECT_EQ(wrong_side, 0);
    EXPECT_EQ(groups_read.size(), 4u);
    EXPECT_GT(read, 1000);
    EXPECT_GT(past_2_32, 100);
}

}  // namespace
