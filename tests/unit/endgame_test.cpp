#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "board/bitops.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/kpk.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/test_support.h"

namespace {

void build_once() { init_engine_tables_once(); }

int code_of_letter(char c, Square s) {
    const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
    switch (c | 0x20) {
    case 'p': return WHITE_PAWN + colour;
    case 'n': return WHITE_KNIGHT + colour;
    case 'b': return ((LIGHT_SQUARES >> s) & 1 ? WHITE_LIGHT_BISHOP : WHITE_DARK_BISHOP) + colour;
    case 'r': return WHITE_ROOK + colour;
    case 'q': return WHITE_QUEEN + colour;
    default: return WHITE_KING + colour;
    }
}

// The maps the scaling reads, filled the way the evaluation defines them (kings included).
void fill_eval_maps() {
    PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    for (int c = 0; c < 2; ++c) {
        ply.attack_map[c] = ply.pawn_attack_map[c] = 0;
        for (Bitboard men = men_of(Colour(c)); men;) {
            const Square s = pop_lowest_square(men);
            const int code = piece_on(s);
            Bitboard a;
            if (is_pawn(code)) {
                a = PAWN_ATTACKS[c][s];
                ply.pawn_attack_map[c] |= a;
            } else if (code < 6) {
                a = KNIGHT_ATTACKS[s];
            } else if (code < 10) {
                a = bishop_attacks(s, occupancy);
            } else if (code < 12) {
                a = rook_attacks(s, occupancy);
            } else if (code < 14) {
                a = queen_attacks(s, occupancy);
            } else {
                a = KING_ATTACKS[s];
            }
            ply.attack_map[c] |= a;
        }
    }
    ply.passed_pawns = 0;
    for (int file = 0; file < 8; ++file) {
        const Bitboard white = pieces_of(WHITE_PAWN) & FILE_MASK[file], black = pieces_of(BLACK_PAWN) & FILE_MASK[file];
        for (Bitboard b = white; b;) {
            const Square s = pop_lowest_square(b);
            if (!(pieces_of(BLACK_PAWN) & (FILE_NORTH[s] | ADJACENT_FILES_AT_OR_ABOVE[s])) && !(FILE_NORTH[s] & white))
                ply.passed_pawns |= square_bit(s);
        }
        for (Bitboard b = black; b;) {
            const Square s = pop_lowest_square(b);
            if (!(pieces_of(WHITE_PAWN) & (FILE_SOUTH[s] | ADJACENT_FILES_AT_OR_BELOW[s])) && !(FILE_SOUTH[s] & black))
                ply.passed_pawns |= square_bit(s);
        }
    }
}

// Piece placement of a FEN and the side to move ("w" or "b").
void set_up(const std::string& placement, char side) {
    build_once();
    memset(&current_position, 0, sizeof current_position);
    memset(&ply_stack[0], 0, sizeof ply_stack[0]);
    current_ply = ply_stack;
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') {
            --rank, file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const Square s = make_square(file++, rank);
            const int code = code_of_letter(c, s);
            current_position.board_squares[s] = uint8_t(code);
            current_position.piece_bitboards[code] |= square_bit(s);
            current_position.piece_bitboards[code & 1] |= square_bit(s);
        }
    }
    current_ply->side_to_move = side == 'w' ? WHITE : BLACK;
    fill_eval_maps();
}

// The same position with the board turned top to bottom and the colours exchanged.
std::string turned(const std::string& placement) {
    std::string result, rank;
    for (size_t i = 0; i <= placement.size(); ++i) {
        if (i == placement.size() || placement[i] == '/') {
            result = result.empty() ? rank : rank + "/" + result;
            rank.clear();
        } else {
            char c = placement[i];
            if (c >= 'a' && c <= 'z') c = char(c - 32);
            else if (c >= 'A' && c <= 'Z') c = char(c + 32);
            rank += c;
        }
    }
    return result;
}

// The material flags the scaling reads: a side with no rook, queen or knight and at most one
// bishop may fall into the bishop-or-pawn draws.
int pawn_draw_flags() {
    int flags = 0;
    for (int c = 0; c < 2; ++c) {
        const Bitboard heavy = pieces_of(WHITE_KNIGHT + c) | pieces_of(WHITE_ROOK + c) | pieces_of(WHITE_QUEEN + c);
        const Bitboard bishops = pieces_of(WHITE_LIGHT_BISHOP + c) | pieces_of(WHITE_DARK_BISHOP + c);
        if (!heavy && !more_than_one(bishops)) flags |= 1 << c;
    }
    return flags;
}

bool cpu_has_popcount() { return __builtin_cpu_supports("popcnt"); }

template <Colour Us>
int special_scale(int scale) {
    const int flags = pawn_draw_flags();
    const int software = special_endgame_scale<Us, false>(scale, flags);
    if (cpu_has_popcount()) EXPECT_EQ((special_endgame_scale<Us, true>(scale, flags)), software);
    return software;
}

// Scale for White ahead in the given position, checked against Black ahead in the turned one.
int scale_both_ways(const std::string& placement, char side, int entry_scale) {
    set_up(placement, side);
    const int white = special_scale<WHITE>(entry_scale);
    set_up(turned(placement), side == 'w' ? 'b' : 'w');
    const int black = special_scale<BLACK>(entry_scale);
    EXPECT_EQ(white, black) << placement << " " << side;
    return white;
}

template <int (*White)(), int (*Black)()>
int routine_both_ways(const std::string& placement, char side) {
    set_up(placement, side);
    const int white = White();
    set_up(turned(placement), side == 'w' ? 'b' : 'w');
    const int black = Black();
    EXPECT_EQ(white, black) << placement << " " << side;
    return white;
}
#define BOTH(routine) (routine_both_ways<routine<WHITE>, routine<BLACK>>)

const char* const ENDGAME_MATERIALS[] = {
    "KPk", "KPkn", "KBPk", "KBPkb", "KBPkn", "KBPPkb", "KBPPkbp", "KNPk", "KNPkp", "KQkp", "KQkrp", "KQkrpp",
    "KRkp", "KRkpp", "KRPkr", "KRPkrp", "KRPPkr", "KRPPkrp", "KRPPPkrpp", "KRPkb", "KRPkbp", "KRBkr", "KPPkp",
    "KBPPkp", "KPPPkppp",
};

// A random placement of the given men (pawns off the first and last ranks), as FEN placement.
std::string random_placement(const char* material, uint64_t& seed) {
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int(seed >> 33);
    };
    char board[64];
    memset(board, 0, sizeof board);
    for (const char* m = material; *m; ++m) {
        Square s;
        do {
            s = next() & 63;
        } while (board[s] || ((*m | 0x20) == 'p' && (s < 8 || s >= 56)));
        board[s] = *m;
    }
    std::string placement;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[make_square(file, rank)];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) placement += char('0' + empty), empty = 0;
            placement += c;
        }
        if (empty) placement += char('0' + empty);
        if (rank) placement += '/';
    }
    return placement;
}

int evaluate_fen(const std::string& fen, bool hardware) {
    init_engine_tables_once();
    current_ply = ply_stack;
    EXPECT_TRUE(load_test_fen(fen)) << fen;
    return evaluate_fresh(hardware);
}

} // namespace

TEST(SpecialEndgame, EdgeCases) {
    const struct {
        const char* placement;
        char side;
        int entry_scale, expected;
    } cases[] = {
        {"7k/8/8/8/8/3B4/7P/4K3", 'w', 28, 0},    // light bishop, h-pawn, king in the corner
        {"7k/8/8/8/8/3B4/6P1/4K3", 'w', 32, 32},  // g-pawn: no corner draw
        {"1k6/8/8/8/8/8/P7/2B1K3", 'w', 32, 0},   // dark bishop, a-pawn, king next to a8
        {"7k/8/8/b7/2P5/5P2/4B3/4K3", 'w', 11, 20}, // opposite bishops, pawns three files apart
        {"4k3/8/4K3/4P3/8/8/8/8", 'w', 28, 28},   // won king and pawn keeps the entry scale
        {"4k3/8/4K3/4P3/8/8/8/8", 'b', 28, 28},
        {"8/4k3/8/4K3/4P3/8/8/8", 'w', 28, 0},    // drawn king and pawn
        {"7r/8/5K2/4P3/8/8/R7/4k3", 'w', 25, 128}, // defending king cut off by the rook
        {"7k/5K1p/7P/8/8/8/8/R7", 'b', 32, 0},    // stalemate pattern
        {"7k/5K1p/7P/8/8/8/8/R7", 'w', 32, 32},   // the same with White to move
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_both_ways(c.placement, c.side, c.entry_scale), c.expected) << c.placement << " " << c.side;
}

TEST(SpecialEndgame, BishopBlockadeAndFortress) {
    // The Black king on its bishop's colour stands diagonally next to the pawn's path.
    EXPECT_EQ(scale_both_ways("8/8/8/3k4/8/2P5/1B2b3/4K3", 'w', 32), 0);
    // The Black bishop guards a pawn blocking the White pawn, from above the pawn along a
    // line it controls, or from below it.
    EXPECT_EQ(scale_both_ways("8/8/5b2/8/7k/2p5/2P5/3BK3", 'w', 32), 0);
    EXPECT_EQ(scale_both_ways("6k1/8/2p5/8/b1P5/8/8/B3K3", 'w', 32), 0);
}

TEST(ScaleRoutines, EdgeCases) {
    EXPECT_EQ(BOTH(scale_kq_kp)("8/8/8/8/4Q3/8/2p5/1k4K1", 'w'), 4);
    EXPECT_EQ(BOTH(scale_kq_kp)("8/8/8/8/4Q3/8/2p5/1kK5", 'w'), 32);
    EXPECT_EQ(BOTH(scale_kq_kp)("8/8/8/8/4Q3/8/3p4/1k4K1", 'w'), 32);
    EXPECT_EQ(BOTH(scale_kq_kp)("8/8/8/8/4Q3/8/p7/1k4K1", 'w'), 1);
    EXPECT_EQ(BOTH(scale_krb_kr)("8/8/8/8/k7/8/8/3BKR1r", 'w'), 16);
    EXPECT_EQ(BOTH(scale_krb_kr)("8/8/8/8/3k4/8/8/3BKR1r", 'w'), 1);
    EXPECT_EQ(BOTH(scale_kpk)("8/4k3/8/4K3/4P3/8/8/n7", 'w'), 1);
    EXPECT_EQ(BOTH(scale_kpk)("8/4k3/8/4K3/4P3/8/8/8", 'w'), 0);
    EXPECT_EQ(BOTH(scale_kpk)("8/4k3/8/4K3/4P3/8/8/8", 'b'), 32);
    EXPECT_EQ(BOTH(scale_krp_kr)("4k3/8/8/8/4P3/7r/8/R1K5", 'w'), 0);
    EXPECT_EQ(BOTH(scale_krp_kr)("4k3/7p/8/8/4P3/7r/8/R1K5", 'w'), 8);
    EXPECT_EQ(BOTH(scale_krp_kr)("7r/8/5K2/4P3/8/8/R7/4k3", 'w'), 128);
    EXPECT_EQ(BOTH(scale_krpp_kr)("8/1k6/rP6/P7/8/8/8/4K2R", 'w'), 10);
    EXPECT_EQ(BOTH(scale_krpp_kr)("8/1k6/1P6/P7/8/8/8/4r1KR", 'w'), 32);
    EXPECT_EQ(BOTH(scale_krp_kb)("3k4/8/3P4/8/8/8/8/b3K2R", 'w'), 32);
    EXPECT_EQ(BOTH(scale_krp_kb)("4k3/8/4P3/8/8/8/8/b3K2R", 'w'), 32);
    EXPECT_EQ(BOTH(scale_krp_kb)("1k6/8/1P6/8/8/8/6b1/R3K3", 'w'), 0);
    EXPECT_EQ(BOTH(scale_krp_kb)("1k6/8/1PK5/8/8/8/6b1/R7", 'w'), 32);
    EXPECT_EQ(BOTH(scale_krp_kb)("1k6/8/1PK5/8/8/8/6b1/R7", 'b'), 0);
}

TEST(ScaleRoutines, MinorPieceEndings) {
    // Opposite bishops with the pawn still on rank 5: a draw; on rank 7 with no defence: not.
    EXPECT_EQ(BOTH(scale_kbp_kb)("8/8/8/3kP3/8/8/8/2B1K2b", 'w'), 0);
    EXPECT_EQ(BOTH(scale_kbp_kb)("8/4P3/8/8/2k5/8/7b/3BK3", 'w'), 32);
    // The Black bishop covers the pawn's path from rank 5 or lower.
    EXPECT_EQ(BOTH(scale_kbp_kb)("8/8/4P3/8/1b6/8/k7/3BK3", 'w'), 0);
    // Same-coloured bishops, the Black king in front on a square the White bishop cannot reach.
    EXPECT_EQ(BOTH(scale_kbp_kb)("4k3/8/8/4P3/8/8/8/3BK2b", 'w'), 32);
    EXPECT_EQ(BOTH(scale_kbp_kb)("8/4k3/8/4P3/8/8/8/3BK2b", 'w'), 0);
    // The knight takes the pawn when Black is to move.
    EXPECT_EQ(BOTH(scale_kbp_kn)("8/8/5n2/8/4P3/8/k7/2B1K3", 'b'), 0);
    EXPECT_EQ(BOTH(scale_kbp_kn)("8/8/5n2/8/4P3/8/k7/2B1K3", 'w'), 32);
    EXPECT_EQ(BOTH(scale_knp)("k7/P7/8/8/8/8/8/N3K3", 'w'), 0);
    EXPECT_EQ(BOTH(scale_knp)("2k5/P7/8/8/8/8/8/N3K3", 'w'), 32);
    EXPECT_EQ(BOTH(scale_kbpp_kb)("8/8/3k4/8/3P4/3P4/8/2B1K2b", 'w'), 0);
}

// Random placements of every material the dispatcher knows: the Black-ahead instance on the
// turned board must agree with the White-ahead one, and both bit counts with each other.
TEST(SpecialEndgame, TurnedBoardGivesTheSameScale) {
    uint64_t seed = 12345;
    for (const char* material : ENDGAME_MATERIALS) {
        for (int trial = 0; trial < 400; ++trial) {
            const std::string placement = random_placement(material, seed);
            scale_both_ways(placement, trial & 1 ? 'b' : 'w', (trial & 3) * 10);
            if (HasFailure()) return;
        }
    }
}

// The whole evaluation applies the scaling: drawn endings come out 0, for either side ahead.
TEST(SpecialEndgame, EvaluationUsesTheScale) {
    init_engine_tables_once();
    const struct {
        const char* fen;
        bool drawn;
    } cases[] = {
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", true},   // drawn king and pawn
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", false},  // won king and pawn
        {"7k/8/8/8/8/3B4/7P/4K3 w - - 0 1", true},   // wrong bishop
        {"7k/5K1p/7P/8/8/8/8/R7 b - - 0 1", true},   // stalemate pattern
        {"7k/5K1p/7P/8/8/8/8/R7 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        TestBoard board;
        ASSERT_TRUE(parse_test_fen(c.fen, board));
        for (const TestBoard& b : {board, mirrored(board)}) {
            current_ply = ply_stack;
            load_test_board(b);
            const int value = evaluate_fresh(false);
            if (c.drawn)
                EXPECT_EQ(value, 0) << c.fen;
            else
                EXPECT_GT(value, 0) << c.fen;
        }
    }
    // The rook cutting off the defending king multiplies the value by four.
    const int cut_off = evaluate_fen("7r/8/5K2/4P3/8/8/R7/4k3 w - - 0 1", false);
    EXPECT_GT(cut_off, 300) << cut_off;
}

// Colour symmetry and copy agreement of the whole evaluation over endgames of every kind the
// dispatcher knows, with either side to move.
TEST(SpecialEndgame, EvaluationSymmetricOnEndgames) {
    init_engine_tables_once();
    uint64_t seed = 777;
    int failures = 0;
    for (const char* material : ENDGAME_MATERIALS) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::string fen = random_placement(material, seed) + (trial & 1 ? " b - - 0 1" : " w - - 0 1");
            TestBoard board;
            ASSERT_TRUE(parse_test_fen(fen, board));
            current_ply = ply_stack;
            load_test_board(board);
            const int soft = evaluate_fresh(false);
            const int hard = __builtin_cpu_supports("popcnt") ? evaluate_fresh(true) : soft;
            current_ply = ply_stack;
            load_test_board(mirrored(board));
            const int turned_value = evaluate_fresh(false);
            if ((soft != hard || soft != turned_value) && ++failures <= 5)
                ADD_FAILURE() << fen << ": " << soft << " / " << hard << " / turned " << turned_value;
        }
    }
    EXPECT_EQ(failures, 0);
}
