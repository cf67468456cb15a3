/*
 * Checks the evaluation through the global search state: a test loads a board into the record at
 * current_ply, evaluates it, then reads the score and maps back from that record. Some tests pin
 * single rules such as caching, halving, material overflow and gain learning. The others sweep a
 * shared corpus and compare whole results between a board and its mirror, between the two popcount
 * copies, and against slow reference code. Because the ply stack, pawn hash and gain table are
 * shared by all of them, each test sets current_ply and any entries it depends on before
 * evaluating.
 */
#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "board/bitops.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/output.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/test_support.h"

namespace {

// Entries serve both as fixed positions and as starts for the random games. The cache test picks
// entry 1 by its index, so keep that one a position with pieces whose attack map is not empty.
const char* HAND_PICKED[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/2n5/3p4/3P4/2N5/PP3PPP/2R3K1 w - - 0 1",
    "4k3/4r3/8/8/4N3/8/8/4R1K1 w - - 0 1",
    "6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1",
    "8/8/4k3/8/8/3NKN2/8/8 w - - 0 1",
    "1k6/8/8/8/8/8/N1N1N3/4K3 w - - 0 1",
    "q3k3/8/8/3Pp3/8/8/8/3QK2B w - - 0 1",
    "3r2k1/1p3ppp/p1p5/4P3/2P1b3/1P2B3/P4PPP/3R2K1 b - - 0 1",
    "8/P7/8/8/8/8/6k1/R6K w - - 0 1",
    "3qk3/8/8/1b6/8/3N4/4Q3/4K3 w - - 0 1",
    "r1b1kb1r/ppq2ppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQK2R w KQkq - 0 7",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/5PPq/8/PPPPP2P/RNBQKBNR w KQkq - 0 3",
};

std::vector<std::string> corpus_fens() {
    std::vector<std::string> fens(std::begin(HAND_PICKED), std::end(HAND_PICKED));
    // If the file cannot be opened, the stream fails quietly and the loop below ends at once,
    // leaving the hand-picked positions alone.
    std::ifstream file(std::string(shared_data_dir()) + "/openings/small_2moves_1000.epd");
    std::string line;
    while (std::getline(file, line))
        if (!line.empty()) fens.push_back(line);
    return fens;
}

// The corpus: the openings file and hand-picked positions, each followed by a pseudo-random game.
std::vector<TestBoard> corpus_boards(bool& have_openings) {
    // Built on the first call and kept for the whole run, so the corpus tests see the same boards
    // in the same order, and a board number in a failure message means the same board in each of
    // them.
    static std::vector<TestBoard> boards;
    static bool openings = false;
    if (boards.empty()) {
        init_engine_tables_once();
        const std::vector<std::string> fens = corpus_fens();
        // More FENs than the hand-picked array holds means that the file gave at least one line:
        // with 16 entries, 17 strings set the flag.
        openings = fens.size() > sizeof HAND_PICKED / sizeof HAND_PICKED[0];
        // A constant seed keeps the games repeatable, so that a failure can be reproduced.
        uint64_t seed = 12345;
        for (const std::string& fen : fens) {
            TestBoard board;
            // A line that does not parse is passed over rather than failing the corpus.
            if (!parse_test_fen(fen, board)) continue;
            boards.push_back(board);
            // The callback captures nothing and so receives the destination vector through the
            // untyped data pointer. The start board was pushed beforehand.
            random_walk(board, 6, seed,
                        [](const TestBoard& b, void* data) { static_cast<std::vector<TestBoard>*>(data)->push_back(b); },
                        &boards);
        }
        // Longer games reach endgames, promotions and material outside the table.
        for (const char* fen : HAND_PICKED) {
            TestBoard board;
            parse_test_fen(fen, board);
            for (int game = 0; game < 20; ++game)
                random_walk(board, 120, seed,
                            [](const TestBoard& b, void* data) { static_cast<std::vector<TestBoard>*>(data)->push_back(b); },
                            &boards);
        }
    }
    have_openings = openings;
    // Returned by value, so a caller holds its own copy and cannot disturb the cached corpus.
    return boards;
}

// A copy of what one evaluation leaves in its record, taken because the next run overwrites that
// same record. Two-element arrays are indexed by colour.
struct EvalResult {
    int static_eval;
    Bitboard attack[2], pawn_attack[2], blockers[2], passed, threatened;
};

EvalResult run(const TestBoard& board, bool hardware) {
    // Going back to the first record comes before loading, since the board is loaded into whatever
    // record current_ply points at. It also keeps the corpus runs from learning gains, because the
    // root record is skipped.
    current_ply = ply_stack;
    load_test_board(board);
    EvalResult r;
    // The maps copied below are products of the evaluation, so this call has to come before they
    // are read.
    r.static_eval = evaluate_fresh(hardware);
    for (int c = 0; c < 2; ++c) {
        r.attack[c] = current_ply->attack_map[c];
        r.pawn_attack[c] = current_ply->pawn_attack_map[c];
        r.blockers[c] = current_ply->king_line_blockers[c];
    }
    r.passed = current_ply->passed_pawns;
    r.threatened = current_ply->threatened_pieces;
    return r;
}

// The position is symmetric, so a nonzero result here would mean a bias towards one colour or
// towards the side to move.
TEST(Evaluation, StartPositionIsZeroForEitherSide) {
    init_engine_tables_once();
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        current_ply = ply_stack;
        ASSERT_TRUE(load_test_fen(fen));
        EXPECT_EQ(evaluate_fresh(false), 0);
        EXPECT_EQ(evaluate_fresh(true), 0);
    }
}

// The kings stand on d6 and e3, which are not mirror images, so the zero does not come from
// symmetry alone.
TEST(Evaluation, BareKingsAreDrawn) {
    init_engine_tables_once();
    current_ply = ply_stack;
    ASSERT_TRUE(load_test_fen("8/8/3k4/8/8/4K3/8/8 w - - 0 1"));
    EXPECT_EQ(evaluate_fresh(false), 0);
}

TEST(Evaluation, CacheTestReturnsAtOnce) {
    init_engine_tables_once();
    current_ply = ply_stack;
    ASSERT_TRUE(load_test_fen(HAND_PICKED[1]));
    evaluate();
    EXPECT_EQ(current_ply->eval_cache_key, current_ply->position_key);
    // Planted values that a real evaluation would replace: if they survive the second call, it
    // returned on the matching key before computing anything.
    current_ply->static_eval = 1234;
    current_ply->attack_map[0] = 0;
    evaluate();
    EXPECT_EQ(current_ply->static_eval, 1234);
    EXPECT_EQ(current_ply->attack_map[0], 0u);
}

// Fifty-move halving comes before drawishness and scale; with pawns on five files and full
// scale the halved value is exactly half.
TEST(Evaluation, FiftyMoveHalving) {
    init_engine_tables_once();
    TestBoard board;
    // Black lacks a knight, which puts White, the side to move, clearly ahead. The value must be
    // positive, or half of zero would pass without proving anything.
    ASSERT_TRUE(parse_test_fen("rnbqkb1r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", board));
    current_ply = ply_stack;
    board.halfmove_clock = 49;
    load_test_board(board);
    const int at49 = evaluate_fresh(false);
    board.halfmove_clock = 50;
    load_test_board(board);
    const int at50 = evaluate_fresh(false);
    EXPECT_GT(at49, 0);
    // Integer halving drops the remainder: 301 at clock 49 would have to give 150 at clock 50.
    EXPECT_EQ(at50, at49 / 2);
}

// A quiet move learns -(after + before); a second evaluation of the same record learns nothing;
// captures and the root record are skipped.
TEST(Evaluation, GainUpdate) {
    init_engine_tables_once();
    TestBoard before;
    ASSERT_TRUE(parse_test_fen("r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", before));
    current_ply = ply_stack;
    load_test_board(before);
    evaluate_fresh(false);
    const int p = current_ply->static_eval;

    TestBoard after = before;
    // The knight move f3 to e5 is made by hand on the board copy, with the turn passed to Black,
    // so the second record can be filled without the move-making code.
    after.squares[SQ_F3] = 0;
    after.squares[SQ_E5] = WHITE_KNIGHT;
    after.side_to_move = BLACK;
    // The parent record stays untouched one step below, and its static_eval is the "before" value
    // that the update reads.
    current_ply = ply_stack + 1;
    load_test_board(after);
    const Move move = make_move_code(SQ_F3, SQ_E5);
    current_ply->last_move = move;
    current_ply->moved_piece = WHITE_KNIGHT;
    current_ply->captured_piece = 0;
    int16_t& gain = gain_table[WHITE_KNIGHT][move & 0xfff];
    // Far below any value the update can yield here, so the first learned gain replaces it
    // outright.
    gain = -30000;
    evaluate();
    const int s = current_ply->static_eval;
    // Each score is from its own side to move, so the negated sum is the mover's improvement. With
    // 20 before for White and -35 after for Black, White went from 20 to 35 and the gain is -(-35
    // + 20) = 15.
    EXPECT_EQ(gain, -(s + p));
    const int learned = gain;
    evaluate(); // cached: no second update
    EXPECT_EQ(gain, learned);
    // The change equals the stored gain here, so the entry stays as it is; the decay shows only
    // once the stored gain is raised above it, as in the next step.
    evaluate_fresh(false); // a fresh evaluation of a smaller change decays by one
    EXPECT_EQ(gain, learned);
    gain = int16_t(learned + 10);
    evaluate_fresh(false);
    EXPECT_EQ(gain, learned + 9);

    // The record is otherwise the one that has just learned, so the captured piece alone must stop
    // the update, and the planted 77 must stay.
    current_ply->captured_piece = BLACK_PAWN;
    gain = 77;
    evaluate_fresh(false);
    EXPECT_EQ(gain, 77);
    current_ply = ply_stack;
}

// A FEN with the board turned top to bottom, the colours exchanged and the side to move swapped.
std::string mirrored_fen(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling, en_passant, rest, turned;
    fields >> placement >> side >> castling >> en_passant;
    std::getline(fields, rest);
    std::string rank;
    // The loop runs one step past the end so that the last rank, which has no slash after it, is
    // flushed too. Each finished rank goes in front of the earlier ones, which turns the board
    // over.
    for (size_t i = 0; i <= placement.size(); ++i) {
        if (i == placement.size() || placement[i] == '/') {
            turned = turned.empty() ? rank : rank + "/" + turned;
            rank.clear();
        } else {
            const char c = placement[i];
            // Flipping bit 0x20 swaps the case of a letter and thus the colour of the piece;
            // digits for empty squares pass through unchanged.
            rank += char(isalpha(c) ? c ^ 0x20 : c);
        }
    }
    std::string rights;
    // Walking the letters in fixed order keeps the field in its usual order: "Kq" becomes "Qk",
    // not "kQ".
    for (char c : std::string("KQkq"))
        if (castling.find(char(c ^ 0x20)) != std::string::npos) rights += c;
    if (rights.empty()) rights = "-";
    // Only the rank digit turns, so f6 becomes f3. The remaining fields are appended with the
    // leading space that getline left on them.
    if (en_passant != "-") en_passant[1] = char('9' - (en_passant[1] - '0'));
    return turned + " " + (side == "w" ? "b" : "w") + " " + rights + " " + en_passant + rest;
}

// The two halves of the evaluation's packed positional sum on a board, White's view. They are
// read through the table path on two neutral entries (score 0, both scales 32, no flags): the
// full-material one blends on phase 128, so it returns the middlegame half, and rook and knight
// each with two pawns each blend on phase 0, returning the endgame half. The pawn entry's
// drawishness is held at 0 meanwhile, so nothing else touches the value.
struct PositionalHalves {
    int mg, eg;
};
constexpr int32_t NEUTRAL_MIDDLEGAME_INDEX = 944783;
constexpr int32_t NEUTRAL_ENDGAME_INDEX = 9 + 27 + 1296 + 3888 + 2 * 11664 + 2 * 104976;

// Expects rather than asserts on the two entries, because GoogleTest's fatal assertions can be
// used only in functions returning void.
PositionalHalves positional_halves(const TestBoard& board) {
    for (int32_t index : {NEUTRAL_MIDDLEGAME_INDEX, NEUTRAL_ENDGAME_INDEX}) {
        const MaterialTableEntry& e = material_table[index];
        EXPECT_EQ(e.score, 0);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.scale[0], 32);
        EXPECT_EQ(e.scale[1], 32);
    }
    EXPECT_EQ(material_table[NEUTRAL_MIDDLEGAME_INDEX].phase, 128);
    EXPECT_EQ(material_table[NEUTRAL_ENDGAME_INDEX].phase, 0);
    TestBoard unhalved = board;
    // The neutral entries take the table path, where a clock of 50 would halve the result and
    // spoil the halves.
    unhalved.halfmove_clock = 0;
    current_ply = ply_stack;
    load_test_board(unhalved);
    // This first evaluation fills the pawn entry for the board. The later ones must find it under
    // the same key, or they would compute it again and bring the drawishness back.
    evaluate_fresh(false);
    PawnHashEntry& pawns = pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK];
    const uint8_t drawishness[2] = {pawns.drawishness[0], pawns.drawishness[1]};
    pawns.drawishness[0] = pawns.drawishness[1] = 0;
    // static_eval is from the side to move, so the sign turns both halves to White's view.
    const int sign = board.side_to_move == WHITE ? 1 : -1;
    const int32_t index = current_ply->material_index;
    PositionalHalves halves;
    current_ply->material_index = NEUTRAL_MIDDLEGAME_INDEX;
    halves.mg = sign * evaluate_fresh(false);
    current_ply->material_index = NEUTRAL_ENDGAME_INDEX;
    halves.eg = sign * evaluate_fresh(false);
    current_ply->material_index = index;
    // The entry stays in the shared pawn hash after this returns, and the caller's own evaluations
    // of the same board may find it, so the real drawishness goes back.
    pawns.drawishness[0] = drawishness[0];
    pawns.drawishness[1] = drawishness[1];
    return halves;
}

// Material the index cannot hold: the positional halves plus the counted material in both,
// blended over 24 phase steps (minors 1, rooks 2, queens 4, at most 24), with no material-table
// score, halving, drawishness or scale; the phase and material of each row are counted by hand.
TEST(Evaluation, MaterialOverflowFallback) {
    init_engine_tables_once();
    // The second row, counted: Black's queen and three pawns make 975 + 270 = 1245 against White's
    // three knights at 975, hence -270; three minors and a queen give phase 3 + 4 = 7.
    const struct {
        const char* fen;
        int phase, material; // material: White's view, pawns 90, minors 325, queens 975, rooks 510
    } cases[] = {
        {"1k6/8/8/8/8/8/N1N1N3/4K3 w - - 0 1", 3, 975},                              // three knights
        {"3qk3/ppp5/8/8/8/8/8/NNN1K3 b - - 0 1", 7, -270},                           // against Q and pawns
        {"r3k3/pp6/8/8/8/8/PPP5/NNNRK2R w - - 0 1", 9, 1575},                         // and a rook more
        {"rnbqk1nr/p6p/8/8/8/5N2/P6P/RNQQK1NR w - - 0 1", 24, 975},                 // 26 steps, capped
        {"rnbqk1nr/p6p/8/8/8/5N2/P6P/RNQQK1NR w - - 50 1", 24, 975},                // no fifty-move halving
    };
    for (const auto& c : cases) {
        TestBoard board;
        ASSERT_TRUE(parse_test_fen(c.fen, board));
        for (int turn = 0; turn < 2; ++turn) {
            const TestBoard b = turn ? mirrored(board) : board;
            // Turning the board swaps the colours, so White's material balance changes sign while
            // the phase stays the same.
            const int material = turn ? -c.material : c.material;
            const PositionalHalves h = positional_halves(b);
            // With three knights, phase 3 and both halves at 0, this is (975 * 21 + 975 * 3) / 24
            // = 975. The blend is done in White's view and negated afterwards; division truncates
            // towards zero, so the order does not shift the rounding.
            const int blended = ((h.eg + material) * (24 - c.phase) + (h.mg + material) * c.phase) / 24;
            const int expected = b.side_to_move == WHITE ? blended : -blended;
            current_ply = ply_stack;
            load_test_board(b);
            // Without this bit the evaluation would use the material table, and the comparison
            // would not test the fallback.
            ASSERT_TRUE(current_ply->material_index & MATERIAL_OVERFLOW_BIT) << c.fen;
            EXPECT_EQ(evaluate_fresh(false), expected) << c.fen << " mg " << h.mg << " eg " << h.eg;
            EXPECT_EQ(evaluate_fresh(true), expected) << c.fen;
        }
    }
}

// The gain update by the kind of the move that led to the record: quiet moves and castling
// learn -(after + before); captures, en passant and promotions learn nothing. Each row is also
// played on the turned board by the other colour.
TEST(Evaluation, GainUpdateByMoveKind) {
    init_engine_tables_once();
    // The closing check takes the first record as the root, which holds only while the floor is at
    // the start of the stack.
    ASSERT_EQ(ply_floor, ply_stack);
    const struct {
        const char* fen;
        const char* move;
        int kind;
        bool learns;
    } cases[] = {
        {"r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", "f3e5", MOVE_KIND_NORMAL, true},
        {"r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "e1g1", MOVE_KIND_CASTLING, true},
        {"r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "e1c1", MOVE_KIND_CASTLING, true},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "e4d5", MOVE_KIND_NORMAL, false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1", "e5f6", MOVE_KIND_EN_PASSANT, false},
        {"8/4P3/8/8/8/2k5/8/4K3 w - - 0 1", "e7e8q", MOVE_KIND_PROMOTE_QUEEN, false},
        {"8/4P3/8/8/8/2k5/8/4K3 w - - 0 1", "e7e8n", MOVE_KIND_PROMOTE_KNIGHT, false},
    };
    for (const auto& c : cases) {
        TestBoard board;
        ASSERT_TRUE(parse_test_fen(c.fen, board));
        std::string fen = c.fen, move = c.move;
        for (int turn = 0; turn < 2; ++turn) {
            if (turn) {
                // The turned board keeps the en-passant field on the turned square.
                fen = mirrored_fen(c.fen);
                // Only the rank digits turn: f3e5 becomes f6e4. A promotion letter in fifth place
                // is left alone.
                move[1] = char('9' - (move[1] - '0'));
                move[3] = char('9' - (move[3] - '0'));
            }
            ASSERT_TRUE(load_fen(fen.c_str())) << fen;
            evaluate_fresh(false);
            const int before = current_ply->static_eval;
            // text_to_move takes no argument and reads the move from this global buffer. It needs
            // the position loaded first, since the kind, such as castling for e1g1, depends on the
            // board.
            strcpy(pv_text, move.c_str());
            const Move m = text_to_move();
            ASSERT_EQ(move_kind(m), c.kind) << fen << " " << move;
            // The entry is picked before the move is made, while the moving piece still stands on
            // its from-square. For a promotion that is the pawn's row.
            int16_t& gain = gain_table[piece_on(move_from(m))][m & 0xfff];
            gain = -30000;
            make_move_for_side_to_move(m);
            evaluate_fresh(false);
            const int after = current_ply->static_eval;
            EXPECT_EQ(gain, c.learns ? -(after + before) : -30000) << fen << " " << move;
            // Guards the marker itself: if the learned value could equal -30000, learning and not
            // learning would look the same.
            EXPECT_NE(-(after + before), -30000);
        }
    }
    // The root record learns nothing, whatever its move fields say.
    ASSERT_TRUE(load_fen(cases[0].fen));
    const Move quiet = make_move_code(SQ_F3, SQ_E5);
    // The same fields that made the f3 to e5 record learn in the earlier test, so only its place
    // at the root can stop the update here.
    current_ply->last_move = quiet;
    current_ply->moved_piece = WHITE_KNIGHT;
    current_ply->captured_piece = 0;
    gain_table[WHITE_KNIGHT][quiet & 0xfff] = -30000;
    evaluate_fresh(false);
    EXPECT_EQ(gain_table[WHITE_KNIGHT][quiet & 0xfff], -30000);
    current_ply = ply_stack;
}

TEST(Evaluation, ColourSymmetryOnCorpus) {
    bool have_openings;
    const std::vector<TestBoard> boards = corpus_boards(have_openings);
    if (!have_openings) printf("openings file not found under %s; hand-picked positions only\n", shared_data_dir());
    // The hand-picked positions and their games must exceed this without the openings file, so a
    // corpus that failed to build cannot pass as an empty loop.
    ASSERT_GT(boards.size(), 300u);
    int failures = 0;
    for (const TestBoard& board : boards) {
        const EvalResult a = run(board, false);
        const EvalResult b = run(mirrored(board), false);
        // The scores are compared without a sign change, because the mirror also swaps the side to
        // move. Maps are flipped top to bottom, and those kept by colour are matched with the
        // other colour's.
        bool same = a.static_eval == b.static_eval && a.passed == flip_vertical(b.passed)
                 && a.threatened == flip_vertical(b.threatened);
        for (int c = 0; c < 2; ++c)
            same = same && a.attack[c] == flip_vertical(b.attack[c ^ 1]) && a.blockers[c] == flip_vertical(b.blockers[c ^ 1])
                && a.pawn_attack[c] == flip_vertical(b.pawn_attack[c ^ 1]);
        // Each failure is counted, but only the first five are reported in detail, so a broad
        // break does not flood the log.
        if (!same && ++failures <= 5) {
            ADD_FAILURE() << "mirror differs (" << a.static_eval << " vs " << b.static_eval << ") on board #"
                          << (&board - boards.data());
        }
    }
    printf("%zu positions checked for colour symmetry\n", boards.size());
    EXPECT_EQ(failures, 0);
}

TEST(Evaluation, HardwareAndSoftwareCopiesAgree) {
    bool have_openings;
    const std::vector<TestBoard> boards = corpus_boards(have_openings);
    int failures = 0;
    for (const TestBoard& board : boards) {
        // A fresh pawn entry for each copy, so both compute it themselves.
        current_ply = ply_stack;
        // Loaded here only to get the pawn key that locates the hash slot; run loads the board
        // again.
        load_test_board(board);
        pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK].pawn_king_key = 0;
        const EvalResult soft = run(board, false);
        // Copied by value, since the hardware run writes to this same slot. Clearing the key again
        // afterwards keeps that run from reusing the software copy's entry.
        const PawnHashEntry soft_entry = pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK];
        pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK].pawn_king_key = 0;
        const EvalResult hard = run(board, true);
        const PawnHashEntry hard_entry = pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK];
        bool same = soft.static_eval == hard.static_eval && soft.passed == hard.passed && soft.threatened == hard.threatened
                 && soft_entry.score == hard_entry.score && soft_entry.king_danger[0] == hard_entry.king_danger[0]
                 && soft_entry.king_danger[1] == hard_entry.king_danger[1];
        for (int c = 0; c < 2; ++c)
            same = same && soft.attack[c] == hard.attack[c] && soft.blockers[c] == hard.blockers[c];
        if (!same && ++failures <= 5) ADD_FAILURE() << "copies differ on board #" << (&board - boards.data());
    }
    EXPECT_EQ(failures, 0);
}

TEST(Evaluation, MapsEqualSlowComputation) {
    bool have_openings;
    const std::vector<TestBoard> boards = corpus_boards(have_openings);
    int failures = 0;
    for (const TestBoard& board : boards) {
        const EvalResult r = run(board, false);
        bool same = r.threatened == slow_threatened_pieces(board);
        for (int c = 0; c < 2; ++c) {
            Bitboard pawn_map = 0;
            // Or-ing the colour index into WHITE_PAWN gives that colour's pawn. The map is a
            // union, so a square attacked by two pawns is still one bit.
            for (Square s = 0; s < 64; ++s)
                if (board.squares[s] == (WHITE_PAWN | c)) pawn_map |= PAWN_ATTACKS[c][s];
            same = same && r.attack[c] == slow_attack_map(board, Colour(c)) && r.pawn_attack[c] == pawn_map
                && r.blockers[c] == slow_king_line_blockers(board, Colour(c));
        }
        if (!same && ++failures <= 5) ADD_FAILURE() << "maps differ on board #" << (&board - boards.data());
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
