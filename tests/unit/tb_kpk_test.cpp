/*
 * Walks through the placements of a white king, a white pawn and a black king with either side to
 * move, and compares the KPK bitbase with the KPvK tablebase. Each placement goes through a FEN
 * string into the engine's position, the probe reads that position, and the bitbase is asked by
 * squares. The attack and bitbase tables must be set up and the tablebase path given before the
 * first probe; the path is cleared at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/unit/test_support.h"

namespace {

std::string square_fen_board(Square white_king, Square white_pawn, Square black_king) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Square s = make_square(file, rank);
            const char piece = s == white_king ? 'K' : s == white_pawn ? 'P' : s == black_king ? 'k' : 0;
            if (!piece) {
                ++empty;
                continue;
            }
            // The run of empty squares is written before the piece that ends it: a king on e8
            // alone on its rank gives "4k3".
            if (empty) fen += char('0' + empty), empty = 0;
            fen += piece;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen;
}

// The KPK bitbase and the KPvK table agree on every legal placement with either side to move.
TEST(TablebaseKpk, BitbaseAgreesWithTheTable) {
    init_engine_tables_once();
    const std::string dir = syzygy_dir();
    struct stat facts;
    if (stat((dir + "/KPvK.rtbw").c_str(), &facts) != 0) GTEST_SKIP() << "KPvK.rtbw not in " << dir;
    testing::internal::CaptureStdout();
    tb_set_path(dir.c_str());
    testing::internal::GetCapturedStdout();
    int compared = 0, disagreements = 0;
    for (Square pawn = SQ_A2; pawn <= SQ_H7; ++pawn)
        for (Square strong = 0; strong < 64; ++strong)
            for (Square weak = 0; weak < 64; ++weak) {
                // Two men on one square would lose one of them in the FEN, so such triples are
                // left out.
                if (strong == pawn || weak == pawn || weak == strong) continue;
                for (int side = 0; side < 2; ++side) {
                    const std::string fen = square_fen_board(strong, pawn, weak) + (side ? " b - - 0 1" : " w - - 0 1");
                    if (!load_fen(fen.c_str())) continue; // kings in touch, or the side not to move in check
                    evaluate();
                    int32_t ok = 0;
                    const int wdl = tb_position_wdl(&ok);
                    ASSERT_EQ(ok, 1) << fen;
                    // The WDL value is seen from the side to move, so a White win reads 2 with
                    // White to move and -2 with Black.
                    const bool table_win = side == 0 ? wdl == 2 : wdl == -2;
                    if (table_win != kpk_is_win(side, pawn, strong, weak) && ++disagreements <= 5)
                        ADD_FAILURE() << fen << " table " << wdl;
                    ++compared;
                }
            }
    EXPECT_EQ(disagreements, 0);
    // The loops offer 48 * 64 * 64 * 2 = 393,216 combinations, so this bound catches a run in
    // which too many were skipped.
    EXPECT_GT(compared, 300000);
    tb_set_path("");
}

} // namespace
