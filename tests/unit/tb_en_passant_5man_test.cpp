// En-passant rights against five-man tables whose values the test chooses: a loss the capture
// cannot improve, a draw that a second legal move keeps, and the one-ply search of a DTZ file
// that stores only the other side to move, down to its "no move keeps the win" answer. The
// shipped tables stop at four men, and there the capturer of KPvKP can never lose, so KQPvKP is
// written here; the captures lead into the shipped three- and four-man tables.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include "board/position.h"
#include "board/setup.h"
#include "tablebase/probe.h"
#include "tests/unit/tb_synthetic_encoder.h"

namespace {

using namespace tb_synth;

// Stored WDL bytes (value + 2) and the DTZ flags of every file group of the written DTZ file:
// Black to move stored (the name's second side), losses counted in plies, wins in moves.
constexpr uint8_t WDL_BYTE_LOSS = 0, WDL_BYTE_BLESSED_LOSS = 1, WDL_BYTE_DRAW = 2, WDL_BYTE_WIN = 4;
constexpr uint8_t DTZ_GROUP_FLAGS = 1 | 8;

// KQPvKP: White holds the queen, the name's first side. One layout for every file group and
// side: the leading White pawn, the Black pawn, then the pieces.
Material kqp_v_kp() {
    Material mat{"KQPvKP", true, false, 0, {1, 1}, {}};
    for (auto& group : mat.layouts)
        for (Layout& l : group) l = {{P, p, K, Q, k}, 0, 1};
    return mat;
}

// Values at chosen positions; each sub-table holds its side's default elsewhere. In this world
// White to move wins and Black to move draws unless the test says otherwise.
struct Chosen {
    const char* fen;
    uint8_t wdl_byte;
    int dtz_stored;  // -1: the DTZ file's default (0)
};

struct Placed {
    int file_group, side;
    uint64_t index;
};

// Where a position of the material lies in its tables (White is the name's first side).
Placed place_of(const Material& mat, const char* fen) {
    EXPECT_TRUE(load_fen(fen)) << fen;
    std::vector<Man> men;
    for (int square = 0; square < 64; ++square) {
        const int code = piece_on(Square(square));
        if (!code) continue;
        static const int FORMAT_TYPE[8] = {0, 1, 2, 3, 3, 4, 5, 6};  // by board code / 2
        men.push_back({FORMAT_TYPE[code >> 1] | (code & 1) << 3, square});
    }
    Placed at{};
    expected_index(mat, men, false, current_ply->side_to_move, &at.file_group, &at.side, &at.index);
    return at;
}

bool write_tables(const Material& mat, const std::string& dir, const std::vector<Chosen>& chosen) {
    std::map<uint64_t, uint8_t> wdl[4][2], dtz[4];
    for (const Chosen& c : chosen) {
        const Placed at = place_of(mat, c.fen);
        wdl[at.file_group][at.side][at.index] = c.wdl_byte;
        if (c.dtz_stored >= 0) {
            EXPECT_EQ(at.side, 1) << "the DTZ file stores Black to move: " << c.fen;
            dtz[at.file_group][at.index] = uint8_t(c.dtz_stored);
        }
    }
    std::vector<EncodedSubTable> wdl_subs, dtz_subs;
    for (int f = 0; f < 4; ++f) {
        for (int s = 0; s < 2; ++s) {
            const uint64_t positions = encoding_of(mat, mat.layouts[f][s], f).position_count;
            wdl_subs.push_back(encode_chosen_values(positions, 0, s == 0 ? WDL_BYTE_WIN : WDL_BYTE_DRAW, wdl[f][s]));
        }
        const uint64_t positions = encoding_of(mat, mat.layouts[f][1], f).position_count;
        dtz_subs.push_back(encode_chosen_values(positions, DTZ_GROUP_FLAGS, 0, dtz[f]));
    }
    const int dtz_sides[4] = {1, 1, 1, 1};
    return write_file(dir + "/KQPvKP.rtbw", table_file(RTBW_MAGIC, 1 | 2, layout_bytes(mat), wdl_subs, {})) &&
           write_file(dir + "/KQPvKP.rtbz", table_file(RTBZ_MAGIC, 2, layout_bytes(mat, dtz_sides), dtz_subs, {}));
}

// The chosen positions. Black to move, White has just played e2-e4; after d4xe3 en passant the
// queen takes on e3 and KQvK is lost for Black (never stalemate in these boards), so the capture
// is worth a loss (DTZ -1).
const char* const LOSS_30 = "8/8/8/8/3pP3/3Q4/8/k1K5 b - e3 0 1";
const char* const BLESSED_LOSS = "8/8/8/8/3pP3/3Q4/8/k2K4 b - e3 0 1";
// Drawn in the table; the king on a1 has no move and the pawn is blocked by the queen.
const char* const DRAW_ONLY_EN_PASSANT = "8/8/8/8/3pP3/1K1Q4/8/k7 b - e3 0 1";
// The same draw with a2 and b2 free for the king.
const char* const DRAW_OTHER_MOVE = "8/8/8/8/2KpP3/3Q4/8/k7 b - e3 0 1";
// White to move and winning by the WDL table, while the DTZ file stores only Black to move.
// Every reply position is a draw by the table: no quiet piece move keeps the win.
const char* const WIN_NO_MOVE_KEEPS_IT = "8/8/8/8/2p5/8/4P3/k1K1Q3 w - - 0 1";
// The same kind of win where two king moves reach Black losses at DTZ -7 (Kc2) and -11 (Kd1).
const char* const WIN_BY_KING_MOVE = "8/8/8/8/3p4/8/4P3/k1K1Q3 w - - 0 1";
const char* const AFTER_KC2 = "8/8/8/8/3p4/8/2K1P3/k3Q3 b - - 1 1";
const char* const AFTER_KD1 = "8/8/8/8/3p4/8/4P3/k2KQ3 b - - 1 1";

class TbEnPassantFiveMen : public ::testing::Test {
protected:
    TempFolder dir;
    void SetUp() override {
        init_engine_tables_once();
        struct stat facts;
        if (stat((syzygy_dir() + "/KQvK.rtbw").c_str(), &facts) != 0) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
        ASSERT_FALSE(dir.path.empty());
        set_path_quietly(dir.path);  // the numbering tables come with the first path
        const std::vector<Chosen> chosen = {
            {LOSS_30, WDL_BYTE_LOSS, 29},  // in plies: 29 + 1
            {BLESSED_LOSS, WDL_BYTE_BLESSED_LOSS, 10},  // in moves: 2 * 10 + 1, and 100 more
            {AFTER_KC2, WDL_BYTE_LOSS, 6},
            {AFTER_KD1, WDL_BYTE_LOSS, 10},
        };
        ASSERT_TRUE(write_tables(kqp_v_kp(), dir.path, chosen));
        const std::string said = set_path_quietly(dir.path + ";" + syzygy_dir());
        ASSERT_EQ(said.find("Corrupted"), std::string::npos) << said;
        ASSERT_EQ(tb_max_pieces, 5);
    }
    void TearDown() override { set_path_quietly(""); }
};

std::string without_en_passant(const char* fen) {
    std::string s = fen;
    const size_t at = s.find(" b - ") + 5;
    return s.replace(at, s.find(' ', at) - at, "-");
}

TEST_F(TbEnPassantFiveMen, EnPassantCombinesWithLossesAndDraws) {
    struct Case { const char* what; const char* fen; int32_t dtz_without, wdl, dtz; };
    const Case cases[] = {
        // A loss that the losing capture cannot shorten keeps its distance.
        {"a loss at -30, the capture loses too", LOSS_30, -30, WDL_LOSS, -30},
        // The fifty-move rule saves the loss; a capture into a plain loss is no better.
        {"a blessed loss, the capture loses", BLESSED_LOSS, -121, WDL_BLESSED_LOSS, -121},
        // The table's draw needs a move to stand on: with the capture the only move, it is forced.
        {"a draw, the losing capture the only move", DRAW_ONLY_EN_PASSANT, 0, WDL_LOSS, -1},
        {"a draw, the losing capture and king moves", DRAW_OTHER_MOVE, 0, WDL_DRAW, 0},
    };
    for (const Case& c : cases) {
        int32_t ok;
        ASSERT_TRUE(load_fen(without_en_passant(c.fen).c_str())) << c.what;
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz_without) << c.what;
        EXPECT_EQ(ok, TB_PROBE_OK) << c.what;
        ASSERT_TRUE(load_fen(c.fen)) << c.what;
        ASSERT_NE(current_ply->en_passant_square, 0) << c.what << ": the capture is legal";
        EXPECT_EQ(tb_position_wdl(&ok), c.wdl) << c.what;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.what;
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz) << c.what;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.what;
    }
}

// With only Black to move stored, a White win is one more than the shortest Black loss that a
// quiet piece move reaches; when none reaches a loss, the answer is 65535.
TEST_F(TbEnPassantFiveMen, OtherSideStoredWinsByTheBestQuietPieceMove) {
    struct Case { const char* what; const char* fen; int32_t dtz; };
    const Case cases[] = {
        {"Kc2 reaches -7, Kd1 -11", WIN_BY_KING_MOVE, 8},
        {"no move keeps the win", WIN_NO_MOVE_KEEPS_IT, 65535},
    };
    for (const Case& c : cases) {
        int32_t ok = TB_PROBE_OK;
        ASSERT_TRUE(load_fen(c.fen)) << c.what;
        tb_dtz_table_value(WDL_WIN, &ok);
        EXPECT_EQ(ok, TB_PROBE_WRONG_SIDE) << c.what << ": the file stores Black to move";
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(tb_position_wdl(&ok), WDL_WIN) << c.what;
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz) << c.what;
        EXPECT_EQ(ok, TB_PROBE_OK) << c.what;
    }
    // The replies read their own values.
    for (const auto& [fen, dtz] : {std::pair<const char*, int32_t>{AFTER_KC2, -7}, {AFTER_KD1, -11}}) {
        int32_t ok;
        ASSERT_TRUE(load_fen(fen));
        EXPECT_EQ(tb_position_dtz(&ok), dtz) << fen;
    }
}

}  // namespace
