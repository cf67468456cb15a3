/*
 * Checks the tablebase probes against an oracle that generates legal moves on small boards of its
 * own and resolves captures by recursion. Raw table lookups read a board written straight into the
 * engine's globals by install, while the probes that resolve captures and the search hooks work on
 * a position set up by the FEN reader. Both ways overwrite the one current position, and the
 * oracle does so too when it reads a table, so a board has to be put in place again after any
 * oracle call and before the next probe. The fixture sets the tablebase path before each test and
 * clears it afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "board/position.h"
#include "board/setup.h"
#include "tablebase/hooks.h"
#include "engine/shared_mappings.h"
#include "search/tt_store.h"
#include "board/tables.h"
#include "tablebase/probe.h"
#include "tests/unit/test_support.h"

namespace {

// A small board of men for the oracle: legal moves of simple endgames (no castling), played on
// copies and installed into `current_position` to probe.
struct Man {
    // The engine's piece code: the low bit is the colour and the remaining bits the kind, so code
    // & 1 and code & ~1 take it apart. Bishops have separate codes for light and dark squares.
    int code;
    int square;
};
// A position as a plain list of men, cheap to copy for each move. The move generator and the check
// test expect one king of each colour and no pawn on the first or last rank.
struct Board {
    std::vector<Man> men;
    int side = WHITE;
    // The square the pawn passed over, not the one it stands on. It lies on the third or sixth
    // rank, which leaves a1, square 0, free to mean none.
    int en_passant = 0;   // 0: none
};

// The bishop code follows from the square: on c1, a dark square, a white bishop gets
// WHITE_DARK_BISHOP, on f1 WHITE_LIGHT_BISHOP. Adding the colour gives Black's code.
int bishop_code(int colour, int square) {
    return ((LIGHT_SQUARES >> square) & 1 ? WHITE_LIGHT_BISHOP : WHITE_DARK_BISHOP) + colour;
}
// Codes 6 to 9 are the four bishop codes; any other code passes through. It must run whenever a
// bishop may change square colour, as in mirroring and promotion, or the man would land in the
// wrong piece bitboard.
int fix_code(int code, int square) {
    return code >= 6 && code <= 9 ? bishop_code(code & 1, square) : code;
}

// Writes the board into the engine's globals for a raw table lookup. Everything is zeroed first
// and the ply pointer goes back to the bottom of the stack, so nothing of the previous position
// remains. Only bitboards, squares, side, en-passant square and man count are filled in; the
// position key, for one, stays zero.
void install(const Board& b) {
    memset(&current_position, 0, sizeof current_position);
    current_ply = ply_stack;
    memset(current_ply, 0, sizeof *current_ply);
    for (const Man& m : b.men) {
        current_position.piece_bitboards[m.code] |= square_bit(m.square);
        // Indices 0 and 1 of the piece bitboards hold all men of White and of Black, which is why
        // the piece codes proper begin at 2.
        current_position.piece_bitboards[m.code & 1] |= square_bit(m.square);
        current_position.board_squares[m.square] = uint8_t(m.code);
    }
    current_ply->side_to_move = uint8_t(b.side);
    current_ply->en_passant_square = uint8_t(b.en_passant);
    current_ply->piece_count = uint8_t(b.men.size());
}

Bitboard occupancy(const Board& b) {
    Bitboard o = 0;
    for (const Man& m : b.men) o |= square_bit(m.square);
    return o;
}

// The squares a man attacks, including those held by its own side, which the move generator masks
// out. For pawns these are the capture squares only; pushes are generated separately. A king takes
// the default case.
Bitboard attacks_of(const Man& m, Bitboard occ) {
    switch (m.code & ~1) {
    case WHITE_PAWN: return PAWN_ATTACKS[m.code & 1][m.square];
    case WHITE_KNIGHT: return KNIGHT_ATTACKS[m.square];
    case WHITE_LIGHT_BISHOP:
    case WHITE_DARK_BISHOP: return bishop_attacks(m.square, occ);
    case WHITE_ROOK: return rook_attacks(m.square, occ);
    case WHITE_QUEEN: return queen_attacks(m.square, occ);
    default: return KING_ATTACKS[m.square];
    }
}

// Tests each man of the colour against the full occupancy, so sliding pieces stop at the first man
// in their way. Pins do not matter: a pinned man still gives check.
bool attacked_by(const Board& b, int square, int colour) {
    const Bitboard occ = occupancy(b);
    for (const Man& m : b.men)
        if ((m.code & 1) == colour && (attacks_of(m, occ) & square_bit(square))) return true;
    return false;
}

// Returns -1 when the colour has no king. The callers use the result as a square without a test,
// so their boards need both kings.
int king_square(const Board& b, int colour) {
    for (const Man& m : b.men)
        if (m.code == WHITE_KING + colour) return m.square;
    return -1;
}

// Looks at the king of b.side. Callers who ask about the other king flip the side on a copy first.
bool in_check(const Board& b) { return attacked_by(b, king_square(b, b.side), b.side ^ 1); }

// A position after one legal move. Either flag set means the move resets the fifty-move counter;
// capture covers en passant and pawn_move covers promotions.
struct Child {
    Board board;
    bool capture;
    bool pawn_move;
};

// Tries every move the pieces can make and keeps those that do not leave the mover's own king
// attacked. An empty result therefore means mate or stalemate, which in_check on the same board
// tells apart.
std::vector<Child> legal_children(const Board& b) {
    std::vector<Child> out;
    const Bitboard occ = occupancy(b);
    Bitboard own = 0, enemy = 0;
    for (const Man& m : b.men) ((m.code & 1) == b.side ? own : enemy) |= square_bit(m.square);
    // Plays one move on a copy. A promoted value of 0 keeps the man's kind and a victim_square of
    // -1 means no capture. The victim's square is separate from the target because an en-passant
    // victim stands elsewhere.
    auto play = [&](size_t mover, int to, int promoted, int victim_square, bool pawn_move) {
        Child c{b, victim_square >= 0, pawn_move};
        Board& n = c.board;
        // The mover is placed before the victim is removed, so in an ordinary capture two men
        // share the square for a moment; the test i != mover keeps the search from deleting the
        // capturer.
        n.men[mover].square = to;
        if (promoted) n.men[mover].code = fix_code(promoted, to);
        else n.men[mover].code = fix_code(n.men[mover].code, to);
        if (victim_square >= 0)
            for (size_t i = 0; i < n.men.size(); ++i)
                if (i != mover && n.men[i].square == victim_square) {
                    n.men.erase(n.men.begin() + long(i));
                    break;
                }
        n.side = b.side ^ 1;
        n.en_passant = 0;
        // Read from b, not from the copy: erasing a victim earlier in the list shifts the men, and
        // n.men[mover] may then be another man.
        const int from = b.men[mover].square;
        if (pawn_move && std::abs(to - from) == 16) {
            // The mean of both squares is the one passed over: e2 to e4 is 12 and 28, giving 20,
            // e3.
            const int passed = (to + from) / 2;
            // The right is recorded only if an enemy pawn stands where it attacks the passed
            // square. Attacks of the mover's colour from that square find it: a white pawn on e3
            // would attack d4 and f4, just where a black pawn can take on e3.
            for (const Man& m : n.men)
                if (m.code == WHITE_PAWN + n.side && (PAWN_ATTACKS[b.side][passed] & square_bit(m.square)))
                    n.en_passant = passed;
        }
        // The side is set back to the mover so that in_check looks at the mover's king. The victim
        // is already gone, so a line opened by an en-passant capture is seen as well.
        Board test = n;
        test.side = b.side;
        if (!in_check(test)) out.push_back(c);
    };
    for (size_t i = 0; i < b.men.size(); ++i) {
        const Man& m = b.men[i];
        if ((m.code & 1) != b.side) continue;
        if ((m.code & ~1) == WHITE_PAWN) {
            const int up = b.side == WHITE ? 8 : -8;
            const int last = b.side == WHITE ? 7 : 0, start = b.side == WHITE ? 1 : 6;
            // Sends a pawn move to play, split into four promotions when it reaches the last rank.
            // The light bishop stands for either bishop, since play corrects the code for the
            // target square.
            auto add = [&](int to, int victim) {
                if ((to >> 3) == last) {
                    for (int piece : {WHITE_QUEEN, WHITE_ROOK, WHITE_LIGHT_BISHOP, WHITE_KNIGHT})
                        play(i, to, piece + b.side, victim, true);
                } else {
                    play(i, to, 0, victim, true);
                }
            };
            const int one = m.square + up;
            if (!(occ & square_bit(one))) {
                add(one, -1);
                // This test sits inside the one for the single step, so a double step needs both
                // squares empty as well as the starting rank.
                if ((m.square >> 3) == start && !(occ & square_bit(one + up))) add(one + up, -1);
            }
            Bitboard caps = PAWN_ATTACKS[b.side][m.square] & enemy;
            while (caps) {
                const int to = pop_lowest_square(caps);
                add(to, to);
            }
            // The target square is empty, so the capture mask above cannot contain it. The victim
            // is one step behind the target: White taking on d6, square 43, removes the pawn on 43
            // - 8 = 35, d5.
            if (b.en_passant && (PAWN_ATTACKS[b.side][m.square] & square_bit(b.en_passant)))
                play(i, b.en_passant, 0, b.en_passant - up, true);
            continue;
        }
        Bitboard targets = attacks_of(m, occ) & ~own;
        while (targets) {
            const int to = pop_lowest_square(targets);
            play(i, to, 0, (enemy & square_bit(to)) ? to : -1, false);
        }
    }
    return out;
}

// The raw table entry with no capture resolved. Where a capture already reaches the best result
// the entry need not be the true value, so use exact_wdl for that. This call replaces the engine's
// current position.
int32_t table_wdl(const Board& b) {
    install(b);
    // Set beforehand because the lookup can return without writing it, as the bare-kings test
    // shows.
    int32_t ok = TB_PROBE_OK;
    const int32_t v = tb_wdl_table_value(&ok);
    EXPECT_EQ(ok, TB_PROBE_OK);
    return v;
}

// The WDL value with every capture resolved, as the format defines the stored values: the
// table holds the true value wherever the best capture does not already reach it.
int exact_wdl(const Board& b) {
    // Bare kings are a draw and end the recursion, which gets here because each level has one man
    // fewer.
    if (b.men.size() == 2) return 0;
    const std::vector<Child> children = legal_children(b);
    if (children.empty()) return in_check(b) ? -2 : 0;
    // -3 lies below every WDL value and marks that no capture has been found yet.
    int best = -3;
    bool only_en_passant = true;
    for (const Child& c : children) {
        // Child does not say which capture was made, so en passant is recognised by its result: a
        // pawn now stands on the passed square, which was empty before and which a capture can
        // reach in no other way.
        const bool en_passant = c.capture && b.en_passant && c.board.men.size() < b.men.size() &&
                                c.pawn_move && c.board.side != b.side && b.en_passant &&
                                [&] { for (const Man& m : c.board.men) if (m.square == b.en_passant && (m.code & ~1) == WHITE_PAWN) return true; return false; }();
        if (!en_passant) only_en_passant = false;
        // The child's value is seen from the opponent, hence the minus sign: a reply lost for him,
        // -2, counts as 2 here.
        if (c.capture) best = std::max(best, -exact_wdl(c.board));
    }
    // The table ignores the en-passant right and would treat this position as one without a move.
    // As the capture is forced, its value stands alone even if it is worse than the table's draw.
    if (only_en_passant) return best;
    // The right is removed before the lookup, because the stored value describes the same men
    // without it; the captures, en passant included, are already in best.
    Board plain = b;
    plain.en_passant = 0;
    return std::max(best, int(table_wdl(plain)));
}

// Places the men of a name (first side `first`) at random; false when the placement is not
// a legal position with `side` to move.
bool random_board(const std::string& name, int first, int side, std::mt19937& random, Board& b) {
    static const int CODE_OF_LETTER[128] = {};
    (void)CODE_OF_LETTER;
    b = Board();
    b.side = side;
    // The letters before the v go to the side named by first and those after it to the other, so
    // KQvK with first BLACK gives Black the queen.
    int colour = first;
    Bitboard used = 0;
    for (char c : name) {
        if (c == 'v') {
            colour ^= 1;
            continue;
        }
        int code = 0;
        switch (c) {
        case 'K': code = WHITE_KING; break;
        case 'Q': code = WHITE_QUEEN; break;
        case 'R': code = WHITE_ROOK; break;
        case 'B': code = WHITE_LIGHT_BISHOP; break;
        case 'N': code = WHITE_KNIGHT; break;
        case 'P': code = WHITE_PAWN; break;
        }
        int square;
        // Draws again until the square is free and, for a pawn, not on the first or last rank,
        // where pushes would leave the board.
        do square = int(random() % 64);
        while ((used & square_bit(square)) || (code == WHITE_PAWN && (square < 8 || square >= 56)));
        used |= square_bit(square);
        b.men.push_back({fix_code(code + colour, square), square});
    }
    const int k0 = king_square(b, WHITE), k1 = king_square(b, BLACK);
    if (KING_ATTACKS[k0] & square_bit(k1)) return false;
    // The side that has just moved may not be in check. Flipping the side on a copy makes in_check
    // look at that king.
    Board other = b;
    other.side ^= 1;
    return !in_check(other);
}

// Swaps the colours and turns the board upside down, so the value for the side to move must stay
// the same. A white bishop on c1 becomes a black one on c8, a light square, hence the new code.
// The en-passant square is not turned, so pass boards without one.
Board colour_reversed(const Board& b) {
    Board r = b;
    r.side ^= 1;
    for (Man& m : r.men) {
        m.square ^= 56;
        m.code = fix_code(m.code ^ 1, m.square);
    }
    return r;
}

// Swaps the a-file with the h-file, which changes the colour of each man's square, so bishops need
// a new code. As in colour_reversed, the en-passant square is left as it is.
Board file_mirrored(const Board& b) {
    Board r = b;
    for (Man& m : r.men) {
        m.square ^= 7;
        m.code = fix_code(m.code, m.square);
    }
    return r;
}

// Corrects the bishop codes, so a test may write WHITE_LIGHT_BISHOP on any square, as the KBNvK
// case does with c1.
Board board_of(std::initializer_list<Man> men, int side) {
    Board b;
    for (const Man& m : men) b.men.push_back({fix_code(m.code, m.square), m.square});
    b.side = side;
    return b;
}

// One file, KQvK.rtbw, stands for the whole set; without it the tests are skipped rather than
// failed.
bool have_tablebases() {
    struct stat facts;
    return stat((syzygy_dir() + "/KQvK.rtbw").c_str(), &facts) == 0;
}

std::vector<std::string> materials_present() {
    std::vector<std::string> names;
    for (int i = 0; i < tb_piece_table_count; ++i) names.push_back("");
    // Names come from the files themselves: every WDL file of the set.
    static const char* ALL[] = {"KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKQ", "KQvKR", "KQvKB",
        "KQvKN", "KQvKP", "KRvKR", "KRvKB", "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN",
        "KNvKP", "KPvKP", "KQQvK", "KQRvK", "KQBvK", "KQNvK", "KQPvK", "KRRvK", "KRBvK", "KRNvK",
        "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"};
    names.clear();
    // Only names whose WDL file exists are returned, so an incomplete set still works. SetUp
    // compares the length of this list with the number of tables announced, so a folder with
    // further materials needs their names in ALL.
    for (const char* n : ALL) {
        struct stat facts;
        if (stat((syzygy_dir() + "/" + n + ".rtbw").c_str(), &facts) == 0) names.push_back(n);
    }
    return names;
}

class TbProbe : public ::testing::Test {
protected:
    // The engine's tables come first because the move generator and the lookups read them. The
    // skip comes before the path is set, so a machine without tables does not fail on the count
    // below.
    void SetUp() override {
        init_engine_tables_once();
        if (!have_tablebases()) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
        testing::internal::CaptureStdout();
        tb_set_path(syzygy_dir().c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(said, "info string Found " + std::to_string(materials_present().size()) + " tablebases.\n");
    }
    // Searches in later tests must not find the tables.
    void TearDown() override {
        testing::internal::CaptureStdout();
        tb_set_path("");
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(TbProbe, BareKingsAreADrawWithoutLookup) {
    install(board_of({{WHITE_KING, SQ_E1}, {BLACK_KING, SQ_E8}}, WHITE));
    // An arbitrary value that must survive the call: two bare kings are answered before anything
    // is looked up, so ok is not written.
    int32_t ok = 77;
    EXPECT_EQ(tb_wdl_table_value(&ok), 0);
    EXPECT_EQ(ok, 77);
}

TEST_F(TbProbe, KnownResults) {
    struct Case {
        const char* what;
        Board board;
        int wdl;
    };
    // Values are for the side to move: 2 a win, 0 a draw, -2 a loss. In the skewer case Ra8+
    // drives the king off the back rank and Rxh8 follows, while in the guarded one the same
    // material is drawn.
    const Case cases[] = {
        {"KQvK white to move", board_of({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}, WHITE), 2},
        {"KQvK black to move", board_of({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}, BLACK), -2},
        {"KQvK black queen", board_of({{WHITE_KING, SQ_E1}, {BLACK_QUEEN, SQ_D8}, {BLACK_KING, SQ_E8}}, BLACK), 2},
        {"KQvK stalemate", board_of({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_C7}, {BLACK_KING, SQ_A8}}, BLACK), 0},
        {"KQvK mated", board_of({{WHITE_KING, SQ_B6}, {WHITE_QUEEN, SQ_H8}, {BLACK_KING, SQ_A8}}, BLACK), -2},
        {"KRvK", board_of({{WHITE_KING, SQ_B1}, {WHITE_ROOK, SQ_C2}, {BLACK_KING, SQ_E5}}, BLACK), -2},
        {"KBvK", board_of({{WHITE_KING, SQ_B1}, {WHITE_LIGHT_BISHOP, SQ_C2}, {BLACK_KING, SQ_E5}}, WHITE), 0},
        {"KNvK", board_of({{WHITE_KING, SQ_B1}, {WHITE_KNIGHT, SQ_C2}, {BLACK_KING, SQ_E5}}, WHITE), 0},
        {"KBNvK", board_of({{WHITE_KING, SQ_E1}, {WHITE_LIGHT_BISHOP, SQ_C1}, {WHITE_KNIGHT, SQ_B1},
                            {BLACK_KING, SQ_E8}}, WHITE), 2},
        {"KNNvK", board_of({{WHITE_KING, SQ_E1}, {WHITE_KNIGHT, SQ_G1}, {WHITE_KNIGHT, SQ_B1},
                            {BLACK_KING, SQ_E8}}, WHITE), 0},
        // Rook-pawn with the defending king in the corner: a draw whoever moves.
        {"KPvK rook pawn", board_of({{WHITE_KING, SQ_B5}, {WHITE_PAWN, SQ_A5}, {BLACK_KING, SQ_A8}}, WHITE), 0},
        // King in front of its pawn on the sixth rank: a win whoever moves.
        {"KPvK sixth rank", board_of({{WHITE_KING, SQ_E6}, {WHITE_PAWN, SQ_E5}, {BLACK_KING, SQ_E8}}, BLACK), -2},
        {"KPvK opposition", board_of({{WHITE_KING, SQ_E4}, {WHITE_PAWN, SQ_E3}, {BLACK_KING, SQ_E6}}, WHITE), 0},
        {"KPvK black pawn", board_of({{WHITE_KING, SQ_E1}, {BLACK_PAWN, SQ_E4}, {BLACK_KING, SQ_E3}}, WHITE), -2},
        {"KRvKR skewer", board_of({{WHITE_KING, SQ_E1}, {WHITE_ROOK, SQ_A1}, {BLACK_KING, SQ_E8},
                                   {BLACK_ROOK, SQ_H8}}, WHITE), 2},
        {"KRvKR guarded", board_of({{WHITE_KING, SQ_A1}, {WHITE_ROOK, SQ_B2}, {BLACK_KING, SQ_H8},
                                    {BLACK_ROOK, SQ_G7}}, WHITE), 0},
        {"KQvKR", board_of({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8},
                            {BLACK_ROOK, SQ_H8}}, WHITE), 2},
        {"KRvKQ", board_of({{WHITE_KING, SQ_E1}, {WHITE_ROOK, SQ_A1}, {BLACK_KING, SQ_E8},
                            {BLACK_QUEEN, SQ_D8}}, WHITE), -2},
    };
    for (const Case& c : cases) {
        install(c.board);
        int32_t ok = TB_PROBE_OK;
        EXPECT_EQ(tb_wdl_table_value(&ok), c.wdl) << c.what;
        EXPECT_EQ(ok, TB_PROBE_OK) << c.what;
    }
}

// Every present material: a position, its colour-reversed twin and its file mirror read equal
// table values, and the value agrees with the best value the legal moves reach.
TEST_F(TbProbe, WdlAgreesWithSuccessorsAndSymmetries) {
    // A fixed seed gives the same positions on every run, so a failure can be repeated.
    std::mt19937 random(2024);
    for (const std::string& name : materials_present()) {
        int checked = 0;
        // The attempts are bounded because many random placements are illegal; the count after the
        // loop makes sure enough of them were usable.
        for (int attempt = 0; checked < 150 && attempt < 5000; ++attempt) {
            Board b;
            if (!random_board(name, int(random() % 2), int(random() % 2), random, b)) continue;
            ++checked;
            // The symmetries are checked on the raw entry, which must be equal for all three
            // boards even where a capture makes it differ from the true value.
            const int raw = table_wdl(b);
            EXPECT_EQ(table_wdl(colour_reversed(b)), raw) << name;
            EXPECT_EQ(table_wdl(file_mirrored(b)), raw) << name;
            const int e = exact_wdl(b);
            const std::vector<Child> children = legal_children(b);
            // The same position valued one ply deeper, from the best of all legal replies instead
            // of the table entry. With no reply it is mate or stalemate.
            int s = children.empty() ? (in_check(b) ? -2 : 0) : -3;
            for (const Child& c : children) s = std::max(s, -exact_wdl(c.board));
            auto sign = [](int v) { return (v > 0) - (v < 0); };
            // Only signs are compared because the fifty-move bands can shift by a ply. A win 101
            // plies from zeroing is 1 here, yet after the first quiet move 100 remain and the
            // reply counts as -2, so s is 2.
            EXPECT_EQ(sign(e), sign(s)) << name << " e " << e << " s " << s;
            // A full win or loss has no such slack: a win within the limit needs a reply lost
            // within it, and in a full loss every reply must be a full win for the opponent.
            if (e == 2 || e == -2) EXPECT_EQ(s, e) << name;
        }
        EXPECT_GT(checked, 100) << name;
    }
}

// The distance to zeroing of the stored side: its sign follows the WDL value, a win of the
// fifty-move band lies beyond 100, and a step of a quiet king move of the loser keeps the count.
TEST_F(TbProbe, DtzFollowsWdl) {
    std::mt19937 random(99);
    int total = 0;
    for (const std::string& name : materials_present()) {
        int checked = 0;
        for (int attempt = 0; checked < 60 && attempt < 5000; ++attempt) {
            Board b;
            if (!random_board(name, int(random() % 2), int(random() % 2), random, b)) continue;
            const std::vector<Child> children = legal_children(b);
            // Positions with a capture or pawn move are left out, since such a move can decide the
            // distance by itself and the raw entry then need not be the whole answer.
            bool zeroing = false;
            for (const Child& c : children) zeroing |= c.capture || c.pawn_move;
            if (children.empty() || zeroing) continue;
            const int wdl = exact_wdl(b);
            if (wdl == 0) continue;
            // Must come after exact_wdl, which leaves one of its own boards in the engine's
            // position.
            install(b);
            int32_t ok = TB_PROBE_OK;
            const int32_t stored = tb_dtz_table_value(wdl, &ok);
            // A file may store one side to move only; those positions are passed over and do not
            // count towards the sixty.
            if (ok == TB_PROBE_WRONG_SIDE) continue;
            ASSERT_EQ(ok, TB_PROBE_OK) << name;
            ++checked;
            ++total;
            // Turns the stored number into a signed distance: one is added, a cursed or blessed
            // result adds 100, and a loss is negative. With wdl -1 and a stored 4 this gives 5,
            // then 105, then -105. The test wdl & 1 holds for -1 as well as for 1.
            int d = stored + 1;
            if (wdl & 1) d += 100;
            if (wdl < 0) d = -d;
            if (wdl == 2) EXPECT_TRUE(d >= 1 && d <= 100) << name << " " << d;
            if (wdl == 1) EXPECT_GT(d, 100) << name;
            if (wdl == -2) EXPECT_TRUE(d <= -1 && d >= -100) << name << " " << d;
            if (wdl == -1) EXPECT_LT(d, -100) << name;
        }
    }
    EXPECT_GT(total, 500);
}

TEST_F(TbProbe, MateInOneIsOnePly) {
    install(board_of({{WHITE_KING, SQ_B6}, {WHITE_QUEEN, SQ_H7}, {BLACK_KING, SQ_A8}}, WHITE));
    int32_t ok = TB_PROBE_OK;
    // Qb7 is mate, so the stored number is 0 and the distance 1.
    EXPECT_EQ(tb_dtz_table_value(WDL_WIN, &ok) + 1, 1);
    EXPECT_EQ(ok, TB_PROBE_OK);
    install(board_of({{WHITE_KING, SQ_B6}, {WHITE_QUEEN, SQ_H7}, {BLACK_KING, SQ_A8}}, BLACK));
    ok = TB_PROBE_OK;
    tb_dtz_table_value(WDL_LOSS, &ok);
    EXPECT_EQ(ok, TB_PROBE_WRONG_SIDE) << "the file stores the winning side to move only";
}

// KRvK's longest win: Black to move in "8/8/8/8/8/8/2Rk4/1K6 b" loses in 32 plies. The file
// stores White to move, so the count is one more than the longest of Black's replies.
TEST_F(TbProbe, LongestRookWinTakes32Plies) {
    const Board start = board_of({{WHITE_KING, SQ_B1}, {WHITE_ROOK, SQ_C2}, {BLACK_KING, SQ_D2}}, BLACK);
    install(start);
    int32_t ok = TB_PROBE_OK;
    tb_dtz_table_value(WDL_LOSS, &ok);
    EXPECT_EQ(ok, TB_PROBE_WRONG_SIDE);
    // Black is losing and picks the reply that lasts longest, so the maximum over the replies is
    // taken. It has to be 31, which with Black's own move makes the 32 plies expected below.
    int longest = 0;
    for (const Child& c : legal_children(start)) {
        ASSERT_FALSE(c.capture);
        ASSERT_EQ(exact_wdl(c.board), WDL_WIN);
        // The exact_wdl call above has replaced the engine's position, so the reply is installed
        // again before its distance is read.
        install(c.board);
        ok = TB_PROBE_OK;
        const int d = tb_dtz_table_value(WDL_WIN, &ok) + 1;
        ASSERT_EQ(ok, TB_PROBE_OK);
        longest = std::max(longest, d);
    }
    EXPECT_EQ(-longest - 1, -32);
}

// A DTZ table loaded once serves both colour arrangements from cache slot 0, and a second
// material moves it down.
TEST_F(TbProbe, DtzCacheKeepsRecentTablesInFront) {
    const Board kqkr = board_of({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8},
                                 {BLACK_ROOK, SQ_H7}}, WHITE);
    install(kqkr);
    int32_t ok = TB_PROBE_OK;
    const int32_t first = tb_dtz_table_value(WDL_WIN, &ok);
    ASSERT_EQ(ok, TB_PROBE_OK);
    ASSERT_NE(tb_dtz_cache[0].table, nullptr);
    // The pointer identifies the loaded table; the checks below follow it through the cache, so a
    // second load of the same file would show up.
    const TbDtzTable* loaded = tb_dtz_cache[0].table;
    install(colour_reversed(kqkr));
    ok = TB_PROBE_OK;
    EXPECT_EQ(tb_dtz_table_value(WDL_WIN, &ok), first);
    EXPECT_EQ(tb_dtz_cache[0].table, loaded);
    // A rook ending needs another DTZ table, which takes slot 0 and pushes the queen-against-rook
    // table to slot 1.
    install(board_of({{WHITE_KING, SQ_E1}, {WHITE_ROOK, SQ_A2}, {BLACK_KING, SQ_E8}}, WHITE));
    ok = TB_PROBE_OK;
    tb_dtz_table_value(WDL_WIN, &ok);
    EXPECT_EQ(tb_dtz_cache[1].table, loaded);
    install(kqkr);
    ok = TB_PROBE_OK;
    EXPECT_EQ(tb_dtz_table_value(WDL_WIN, &ok), first);
    EXPECT_EQ(tb_dtz_cache[0].table, loaded) << "a hit further down moves to the front";
}

// The board set up through the engine's own FEN reader, so that moves can be played on it.
bool load_board(const Board& b) {
    // Indexed by piece code: the dots fill 0 and 1, which are no pieces, and both bishop codes of
    // a colour share one letter because a FEN does not tell them apart.
    static const char LETTERS[] = "..PpNnBbBbRrQqKk";
    std::string rows;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            int code = 0;
            for (const Man& m : b.men)
                if (m.square == rank * 8 + file) code = m.code;
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) rows += char('0' + empty);
            empty = 0;
            rows += LETTERS[code];
        }
        if (empty) rows += char('0' + empty);
        if (rank) rows += '/';
    }
    std::string fen = rows + (b.side == WHITE ? " w - " : " b - ");
    // The low three bits are the file and the rest the rank: square 43 has 43 & 7 = 3 and 43 >> 3
    // = 5, which is written d6.
    if (b.en_passant) fen += std::string(1, char('a' + (b.en_passant & 7))) + char('1' + (b.en_passant >> 3));
    else fen += "-";
    fen += " 0 1";
    return load_fen(fen.c_str());
}

// Positions of every material (and, for pawn materials, positions just after a double step
// that give an en-passant right): the probe that resolves captures and en passant itself agrees
// with the oracle, and its DTZ agrees with the WDL value in sign and in the fifty-move band.
TEST_F(TbProbe, ResolvedProbesAgreeWithTheOracle) {
    std::mt19937 random(11);
    int en_passant_cases = 0;
    for (const std::string& name : materials_present()) {
        std::vector<Board> boards;
        for (int attempt = 0; boards.size() < 80 && attempt < 5000; ++attempt) {
            Board b;
            if (!random_board(name, int(random() % 2), int(random() % 2), random, b)) continue;
            boards.push_back(b);
        }
        // Pawns of both colours: a double step beside an enemy pawn gives the right.
        for (int attempt = 0; name == "KPvKP" && attempt < 400; ++attempt) {
            Board b;
            if (!random_board(name, WHITE, WHITE, random, b)) continue;
            // The black pawn goes on a neighbouring file, which for the a- and h-files can only be
            // the one towards the centre.
            const int file = int(random() % 8), beside = file == 0 ? 1 : file == 7 ? 6 : file + (random() % 2 ? 1 : -1);
            bool clash = false;
            // Both pawns are moved to fit: with file 4 and beside 3 White's pawn is on e2, square
            // 12, and Black's on d4, square 27, so e2-e4 gives Black the capture on e3.
            for (Man& m : b.men) {
                if (m.code == WHITE_PAWN) m.square = 8 + file;
                if (m.code == BLACK_PAWN) m.square = 24 + beside;
            }
            // The pawns were moved without regard to the kings, so a king on either pawn square or
            // on the square to be passed spoils the setup.
            for (const Man& m : b.men)
                if ((m.code & ~1) == WHITE_KING) clash |= m.square == 8 + file || m.square == 24 + beside || m.square == 16 + file;
            if (clash) continue;
            // Goes through the generator to reach the position after the double step, so the right
            // is set by the same rule as elsewhere and Black is to move.
            for (const Child& c : legal_children(b))
                if (c.board.en_passant && !in_check([&] { Board o = c.board; o.side ^= 1; return o; }()))
                    boards.push_back(c.board);
        }
        for (const Board& b : boards) {
            ASSERT_TRUE(load_board(b)) << name;
            en_passant_cases += b.en_passant != 0;
            int32_t ok = 0;
            const int32_t wdl = tb_position_wdl(&ok);
            ASSERT_NE(ok, TB_PROBE_FAILED) << name;
            EXPECT_EQ(wdl, exact_wdl(b)) << name << (b.en_passant ? " with en passant" : "");
            ASSERT_TRUE(load_board(b));
            const int32_t dtz = tb_position_dtz(&ok);
            ASSERT_NE(ok, TB_PROBE_FAILED) << name;
            // The raw lookup may answer that the file stores the other side; the resolving probe
            // has to work that out itself and give a distance for either side to move.
            ASSERT_NE(ok, TB_PROBE_WRONG_SIDE) << name;
            EXPECT_EQ((dtz > 0) - (dtz < 0), (wdl > 0) - (wdl < 0)) << name << " dtz " << dtz << " wdl " << wdl;
            // The distance must lie in the band of its WDL value: at most 100 plies for a plain
            // win or loss, more than 100 where the fifty-move rule turns it into a draw.
            if (wdl == 2 || wdl == -2) EXPECT_LE(std::abs(dtz), 100) << name;
            if (wdl == 1 || wdl == -1) EXPECT_GT(std::abs(dtz), 100) << name;
        }
    }
    // Proves that enough boards with a real en-passant right were reached, since random setups can
    // clash or block the double step.
    EXPECT_GT(en_passant_cases, 20);
}

// A win's distance is one more than the quickest reply position that stays lost for the
// opponent (or 1 by a winning zeroing move or mate), within the one-ply rounding of files that
// count in moves.
TEST_F(TbProbe, WinningDtzStepsDownToItsBestMove) {
    std::mt19937 random(13);
    int checked = 0;
    for (const std::string& name : materials_present()) {
        for (int attempt = 0, found = 0; found < 15 && attempt < 3000; ++attempt) {
            Board b;
            if (!random_board(name, int(random() % 2), int(random() % 2), random, b)) continue;
            ASSERT_TRUE(load_board(b));
            int32_t ok;
            // Only wins within the fifty-move limit are followed; draws, losses and cursed wins
            // have no quickest winning reply to measure.
            if (tb_position_wdl(&ok) != 2) continue;
            ASSERT_TRUE(load_board(b));
            const int32_t dtz = tb_position_dtz(&ok);
            // Larger than any distance in question, so a win for which no winning move is found
            // fails the comparison below.
            int best = 1000;
            for (const Child& c : legal_children(b)) {
                if (c.capture || c.pawn_move) {
                    // A capture or pawn move ends the count at once, so if it keeps the full win
                    // the distance is 1 whatever follows.
                    if (exact_wdl(c.board) == -2) best = std::min(best, 1);
                    continue;
                }
                if (legal_children(c.board).empty()) {
                    if (in_check(c.board)) best = 1;   // mate ends the count like a zeroing move
                    // A quiet move that leaves the opponent without a move but not in check is
                    // stalemate and throws the win away, so it is no candidate.
                    continue;
                }
                ASSERT_TRUE(load_board(c.board));
                const int32_t child = tb_position_dtz(&ok);
                // Only replies lost for the opponent within 100 plies keep the win. Their distance
                // is negative, so 1 - child adds the move just made: -7 gives 8.
                if (child < 0 && child >= -100) best = std::min(best, 1 - child);
            }
            ++found;
            ++checked;
            EXPECT_LE(std::abs(dtz - best), 1) << name << " dtz " << dtz << " best " << best;
        }
    }
    EXPECT_GT(checked, 200);
}

TEST_F(TbProbe, ResolvedKnownDistances) {
    // Values and distances are for the side to move, so a loss has both negative and a draw has
    // distance 0.
    struct Case { const char* fen; int wdl, dtz; };
    const Case cases[] = {
        {"8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", -2, -32},
        {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", 2, 1},
        {"k7/2Q5/8/8/8/8/8/4K3 b - - 0 1", 0, 0},       // stalemate
        {"8/8/8/8/8/8/2k5/K1q5 w - - 0 1", -2, -2},    // Ka2 and Qb2 mates
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 0, 0},      // the king takes the queen
        {"8/8/8/3pP3/8/8/8/k1K5 w - d6 0 1", 2, 1},    // exd6 and the pawn runs
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load_fen(c.fen)) << c.fen;
        int32_t ok;
        EXPECT_EQ(tb_position_wdl(&ok), c.wdl) << c.fen;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.fen;
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz) << c.fen;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.fen;
    }
}

// The DTZ hook: Black to move in the longest rook win, with the counter at 0 and at 70.
TEST_F(TbProbe, DtzHookScoresTheDistance) {
    // The counter is shared and keeps its value from earlier probes, so the test checks its
    // growth, not its value.
    const uint64_t hits = shared_area->tb_hits;
    ASSERT_TRUE(load_fen("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1"));
    int32_t ok;
    // A loss in 32 plies scores -(28500 - 32 + 200) = -28668; a longer resistance brings the score
    // nearer to zero.
    EXPECT_EQ(tb_search_dtz_score(&ok), -(28500 - 32 + 200));
    EXPECT_EQ(ok, TB_PROBE_OK);
    ASSERT_TRUE(load_fen("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1"));
    // The clock is set after loading: 70 plies already played and 32 still needed make 102, past
    // the limit of 100, so the loss becomes a draw.
    current_ply->halfmove_clock = 70;
    EXPECT_EQ(tb_search_dtz_score(&ok), 0) << "the fifty-move rule comes first";
    EXPECT_EQ(ok, TB_PROBE_OK);
    // Both probes count as hits, including the one scored as a draw.
    EXPECT_EQ(shared_area->tb_hits, hits + 2);
}

// The WDL hook: a three-man win scores by height and men and lands in the transposition table
// with both bounds; a cursed or blessed result would score 0.
TEST_F(TbProbe, WdlHookScoresAndStores) {
    PrivateTables tables;
    tables.install(1024);
    ASSERT_TRUE(load_fen("8/8/8/8/8/3k4/2R5/1K6 w - - 0 1"));
    int32_t ok;
    // The 0 is the height above the search root and 3 the number of men: 28000 - 0 - 384 = 27616.
    EXPECT_EQ(tb_search_wdl_score(&ok), 28000 - 0 - 128 * 3);
    EXPECT_EQ(ok, TB_PROBE_OK);
    // The hook stores under the key of the position probed, so the entry is looked up before
    // another FEN is loaded.
    const TtEntry* e = tt_probe(current_ply->position_key);
    ASSERT_NE(e, nullptr);
    // Equal lower and upper bounds make the entry an exact score, and depth 127 lets it serve
    // searches of any smaller depth.
    EXPECT_EQ(e->lower, 28000 - 128 * 3);
    EXPECT_EQ(e->upper, 28000 - 128 * 3);
    EXPECT_EQ(e->lower_depth, 127);
    ASSERT_TRUE(load_fen("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1"));
    EXPECT_EQ(tb_search_wdl_score(&ok), -(28000 - 128 * 3));
    ASSERT_TRUE(load_fen("8/8/8/8/8/3k4/8/RRRK4 w - - 0 1"));
    // A score of 0 is also what a failed probe returns, so callers have to look at ok before they
    // take it for a draw.
    EXPECT_EQ(tb_search_wdl_score(&ok), 0);
    EXPECT_EQ(ok, TB_PROBE_FAILED) << "five men, more than any registered table";
}

}  // namespace
