#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "board/legality.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "tablebase/hooks.h"
#include "tablebase/probe.h"
#include "tests/unit/test_support.h"

namespace {

std::string syzygy_dir() { return std::string(shared_data_dir()) + "/syzygy"; }

class TbDtzCases : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_tables_once();
        struct stat facts;
        if (stat((syzygy_dir() + "/KRvKN.rtbz").c_str(), &facts) != 0) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
        testing::internal::CaptureStdout();
        tb_set_path(syzygy_dir().c_str());
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        tb_set_path("");
        testing::internal::GetCapturedStdout();
    }
};

struct Probes {
    int32_t wdl, wdl_ok, dtz, dtz_ok, wdl_score, dtz_score;
};

Probes probe_all(const std::string& fen) {
    Probes p{};
    EXPECT_TRUE(load_fen(fen.c_str())) << fen;
    p.wdl = tb_position_wdl(&p.wdl_ok);
    EXPECT_TRUE(load_fen(fen.c_str()));
    p.dtz = tb_position_dtz(&p.dtz_ok);
    EXPECT_TRUE(load_fen(fen.c_str()));
    PrivateTables tables;
    tables.install(1024);
    int32_t ok;
    p.wdl_score = tb_search_wdl_score(&ok);
    EXPECT_EQ(ok, TB_PROBE_OK) << fen;
    EXPECT_TRUE(load_fen(fen.c_str()));
    p.dtz_score = tb_search_dtz_score(&ok);
    EXPECT_EQ(ok, TB_PROBE_OK) << fen;
    return p;
}

// A position that still has castling rights is probed like the same position without them:
// castling is no move of the tables' world, so it neither zeroes the count nor shortens a win.
TEST_F(TbDtzCases, CastlingRightsDoNotChangeProbes) {
    struct Case { const char* with_rights; const char* without; int32_t dtz; };
    const Case cases[] = {
        // Castling would check from f1 and reset the counter at once; the twin with colours
        // exchanged must agree.
        {"8/8/8/8/5k2/8/8/2n1K2R w K - 0 1", "8/8/8/8/5k2/8/8/2n1K2R w - - 0 1", 8},
        {"2N1k2r/8/8/5K2/8/8/8/8 b k - 0 1", "2N1k2r/8/8/5K2/8/8/8/8 b - - 0 1", 8},
        // Queenside, and a loser with its right.
        {"8/8/8/8/8/2k5/8/R3K1n1 w Q - 0 1", "8/8/8/8/8/2k5/8/R3K1n1 w - - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/3QK3 b q - 0 1", "r3k3/8/8/8/8/8/8/3QK3 b - - 0 1", -48},
    };
    for (const Case& c : cases) {
        const Probes a = probe_all(c.with_rights), b = probe_all(c.without);
        EXPECT_EQ(a.wdl, b.wdl) << c.with_rights;
        EXPECT_EQ(a.wdl_ok, b.wdl_ok) << c.with_rights;
        EXPECT_EQ(a.dtz, b.dtz) << c.with_rights;
        EXPECT_EQ(a.dtz_ok, b.dtz_ok) << c.with_rights;
        EXPECT_EQ(a.wdl_score, b.wdl_score) << c.with_rights;
        EXPECT_EQ(a.dtz_score, b.dtz_score) << c.with_rights;
        if (c.dtz) EXPECT_EQ(b.dtz, c.dtz) << c.without;
    }
}

}  // namespace
