// Boards that no game reaches, set up from FEN text: the reader refuses a side to move in check
// from three or more men and drops en-passant squares that could not have arisen or cannot be
// used, so that the generators, written for reachable positions, still give exactly the legal
// moves. A slow mailbox move generator, written here from the rules alone, is the oracle.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "board/legality.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "tests/unit/movegen_fixture.h"
#include "tests/unit/test_support.h"

namespace {

// A board as 64 piece codes with the side to move, castling rights and en-passant square (-1
// for none), moved about by the oracle alone.
struct Board {
    uint8_t squares[64];
    Colour side;
    int rights;
    int en_passant;
};

enum { PAWN = 1, KNIGHT = 2, LIGHT_BISHOP = 3, DARK_BISHOP = 4, ROOK = 5, QUEEN = 6, KING = 7 };
int kind_of(int code) { return code >> 1; }

const int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
const int KING_STEPS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int* const ROOK_STEPS = &KING_STEPS[0][0];   // the first four king steps
const int* const BISHOP_STEPS = &KING_STEPS[4][0]; // the last four

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The men of `by` that attack `target`.
int attackers(const Board& b, int target, Colour by) {
    const int file = target & 7, rank = target >> 3;
    int count = 0;
    auto is = [&](int f, int r, int kind) {
        if (!on_board(f, r)) return false;
        const int code = b.squares[r * 8 + f];
        return code && colour_of(code) == by && kind_of(code) == kind;
    };
    for (const auto& s : KNIGHT_STEPS) count += is(file + s[0], rank + s[1], KNIGHT);
    for (const auto& s : KING_STEPS) count += is(file + s[0], rank + s[1], KING);
    const int pawn_rank = by == WHITE ? rank - 1 : rank + 1;
    count += is(file - 1, pawn_rank, PAWN) + is(file + 1, pawn_rank, PAWN);
    for (int d = 0; d < 8; ++d) {
        const int df = KING_STEPS[d][0], dr = KING_STEPS[d][1];
        const bool straight = d < 4;
        for (int f = file + df, r = rank + dr; on_board(f, r); f += df, r += dr) {
            const int code = b.squares[r * 8 + f];
            if (!code) continue;
            const int kind = kind_of(code);
            if (colour_of(code) == by &&
                (kind == QUEEN || (straight ? kind == ROOK : kind == LIGHT_BISHOP || kind == DARK_BISHOP)))
                ++count;
            break;
        }
    }
    return count;
}

int king_square(const Board& b, Colour c) {
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == WHITE_KING + c) return s;
    return -1;
}

int checkers(const Board& b) { return attackers(b, king_square(b, b.side), opposite(b.side)); }

bool is_light(int s) { return ((s >> 3) + (s & 7)) & 1; }

// Plays a move on the squares only (enough to test the mover's king).
void apply(Board& b, Move m) {
    const int from = move_from(m), to = move_to(m), kind = move_kind(m);
    const int code = b.squares[from];
    b.squares[from] = NO_PIECE;
    b.squares[to] = uint8_t(code);
    if (kind == MOVE_KIND_EN_PASSANT) b.squares[to ^ 8] = NO_PIECE;
    if (kind == MOVE_KIND_CASTLING) {
        const int rook_from = to > from ? from + 3 : from - 4, rook_to = to > from ? from + 1 : from - 1;
        b.squares[rook_to] = b.squares[rook_from];
        b.squares[rook_from] = NO_PIECE;
    }
    if (kind >= MOVE_KIND_PROMOTE_KNIGHT) b.squares[to] = uint8_t(kind + b.side);
}

bool leaves_king_safe(const Board& b, Move m) {
    Board after = b;
    apply(after, m);
    return attackers(after, king_square(after, b.side), opposite(b.side)) == 0;
}

// Every legal move: pseudo-legal moves from the piece rules, kept when the mover's king is not
// attacked afterwards.
std::vector<Move> oracle_moves(const Board& b) {
    std::vector<Move> pseudo;
    const Colour us = b.side;
    auto own = [&](int s) { return b.squares[s] && colour_of(b.squares[s]) == us; };
    auto enemy = [&](int s) { return b.squares[s] && colour_of(b.squares[s]) != us; };
    for (int from = 0; from < 64; ++from) {
        if (!own(from)) continue;
        const int kind = kind_of(b.squares[from]);
        const int file = from & 7, rank = from >> 3;
        if (kind == PAWN) {
            const int up = us == WHITE ? 1 : -1;
            const int last = us == WHITE ? 7 : 0, start = us == WHITE ? 1 : 6;
            auto add_pawn_move = [&](int to, int special) {
                if ((to >> 3) != last) {
                    pseudo.push_back(make_move_code(from, to, special));
                    return;
                }
                const int bishop = is_light(to) ? MOVE_KIND_PROMOTE_LIGHT_BISHOP : MOVE_KIND_PROMOTE_DARK_BISHOP;
                for (int promotion : {int(MOVE_KIND_PROMOTE_QUEEN), int(MOVE_KIND_PROMOTE_ROOK), bishop,
                                      int(MOVE_KIND_PROMOTE_KNIGHT)})
                    pseudo.push_back(make_move_code(from, to, promotion));
            };
            const int ahead = from + 8 * up;
            if (!b.squares[ahead]) {
                add_pawn_move(ahead, MOVE_KIND_NORMAL);
                if (rank == start && !b.squares[ahead + 8 * up]) pseudo.push_back(make_move_code(from, ahead + 8 * up));
            }
            for (int df = -1; df <= 1; df += 2) {
                if (!on_board(file + df, rank + up)) continue;
                const int to = ahead + df;
                if (enemy(to)) add_pawn_move(to, MOVE_KIND_NORMAL);
                if (to == b.en_passant) pseudo.push_back(make_move_code(from, to, MOVE_KIND_EN_PASSANT));
            }
        } else if (kind == KNIGHT || kind == KING) {
            for (const auto& s : kind == KNIGHT ? KNIGHT_STEPS : KING_STEPS) {
                if (!on_board(file + s[0], rank + s[1])) continue;
                const int to = from + s[1] * 8 + s[0];
                if (!own(to)) pseudo.push_back(make_move_code(from, to));
            }
        } else {
            const int* steps = kind == ROOK ? ROOK_STEPS : kind == QUEEN ? &KING_STEPS[0][0] : BISHOP_STEPS;
            const int directions = kind == QUEEN ? 8 : 4;
            for (int d = 0; d < directions; ++d) {
                const int df = steps[2 * d], dr = steps[2 * d + 1];
                for (int f = file + df, r = rank + dr; on_board(f, r); f += df, r += dr) {
                    const int to = r * 8 + f;
                    if (own(to)) break;
                    pseudo.push_back(make_move_code(from, to));
                    if (enemy(to)) break;
                }
            }
        }
    }
    // Castling: king and rook at home, the squares between empty, the king not in check and not
    // crossing or reaching an attacked square.
    const int home = us == WHITE ? 4 : 60;
    const Colour them = opposite(us);
    const int king_side = us == WHITE ? CASTLE_WHITE_KINGSIDE : CASTLE_BLACK_KINGSIDE;
    const int queen_side = us == WHITE ? CASTLE_WHITE_QUEENSIDE : CASTLE_BLACK_QUEENSIDE;
    if (b.squares[home] == WHITE_KING + us && !attackers(b, home, them)) {
        if ((b.rights & king_side) && b.squares[home + 3] == WHITE_ROOK + us && !b.squares[home + 1] &&
            !b.squares[home + 2] && !attackers(b, home + 1, them) && !attackers(b, home + 2, them))
            pseudo.push_back(make_move_code(home, home + 2, MOVE_KIND_CASTLING));
        if ((b.rights & queen_side) && b.squares[home - 4] == WHITE_ROOK + us && !b.squares[home - 1] &&
            !b.squares[home - 2] && !b.squares[home - 3] && !attackers(b, home - 1, them) &&
            !attackers(b, home - 2, them))
            pseudo.push_back(make_move_code(home, home - 2, MOVE_KIND_CASTLING));
    }
    std::vector<Move> legal;
    for (Move m : pseudo)
        if (leaves_king_safe(b, m)) legal.push_back(m);
    std::sort(legal.begin(), legal.end());
    return legal;
}

// Whether the en-passant square written in a FEN stands, by the rule that it must have come
// from a double push just played by the other side and be usable by a legal capture.
bool en_passant_stands(const Board& b, int target) {
    const Colour us = b.side, them = opposite(b.side);
    const int behind = us == WHITE ? target - 8 : target + 8; // the pushed pawn
    const int start = us == WHITE ? target + 8 : target - 8;
    if ((target >> 3) != (us == WHITE ? 5 : 2)) return false;
    if (b.squares[target] || b.squares[start] || b.squares[behind] != WHITE_PAWN + them) return false;
    Board before = b;
    before.squares[start] = before.squares[behind];
    before.squares[behind] = NO_PIECE;
    if (attackers(before, king_square(before, us), them)) return false;
    Board with = b;
    with.en_passant = target;
    for (Move m : oracle_moves(with))
        if (move_kind(m) == MOVE_KIND_EN_PASSANT) return true;
    return false;
}

std::string square_name(int s) { return std::string(1, char('a' + (s & 7))) + char('1' + (s >> 3)); }

std::string fen_of(const Board& b, int written_en_passant) {
    static const char LETTERS[] = "..PpNnBbBbRrQqKk";
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = b.squares[rank * 8 + file];
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += LETTERS[code];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += b.side == WHITE ? " w " : " b ";
    std::string rights;
    if (b.rights & CASTLE_WHITE_KINGSIDE) rights += 'K';
    if (b.rights & CASTLE_WHITE_QUEENSIDE) rights += 'Q';
    if (b.rights & CASTLE_BLACK_KINGSIDE) rights += 'k';
    if (b.rights & CASTLE_BLACK_QUEENSIDE) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    fen += written_en_passant >= 0 ? square_name(written_en_passant) : "-";
    fen += " 0 1";
    return fen;
}

// The board as the oracle reads it from a FEN the test wrote (castling rights only with king
// and rook at home).
Board board_of(const char* fen) {
    Board b{};
    const char* p = fen;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++p) {
            if (*p >= '1' && *p <= '8') {
                file += *p - '0';
                continue;
            }
            const int s = rank * 8 + file++;
            int code = PIECE_OF_LETTER[uint8_t(*p)];
            if ((code == WHITE_LIGHT_BISHOP || code == BLACK_LIGHT_BISHOP) && !is_light(s)) code += 2;
            b.squares[s] = uint8_t(code);
        }
        ++p;
    }
    b.side = *p == 'b' ? BLACK : WHITE;
    p += 2;
    for (; *p && *p != ' '; ++p) {
        if (*p == 'K' && b.squares[4] == WHITE_KING && b.squares[7] == WHITE_ROOK) b.rights |= CASTLE_WHITE_KINGSIDE;
        if (*p == 'Q' && b.squares[4] == WHITE_KING && b.squares[0] == WHITE_ROOK) b.rights |= CASTLE_WHITE_QUEENSIDE;
        if (*p == 'k' && b.squares[60] == BLACK_KING && b.squares[63] == BLACK_ROOK) b.rights |= CASTLE_BLACK_KINGSIDE;
        if (*p == 'q' && b.squares[60] == BLACK_KING && b.squares[56] == BLACK_ROOK) b.rights |= CASTLE_BLACK_QUEENSIDE;
    }
    b.en_passant = -1;
    if (*p == ' ' && p[1] >= 'a' && p[1] <= 'h' && p[2] >= '1' && p[2] <= '8') {
        const int target = (p[2] - '1') * 8 + (p[1] - 'a');
        if (en_passant_stands(b, target)) b.en_passant = target;
    }
    return b;
}

// The engine's legal moves after `load_fen`, found as the searches filter them.
std::vector<Move> engine_moves() {
    refresh_maps();
    std::vector<Move> moves = legal_moves();
    std::sort(moves.begin(), moves.end());
    return moves;
}

std::string texts(const std::vector<Move>& moves) {
    std::string out;
    for (Move m : moves) out += move_text(m) + " ";
    return out;
}

// Sets `fen` up with the engine and compares everything with the oracle: the en-passant square
// kept, the key (none of a dropped square's key) and the legal moves.
void expect_engine_agrees(const char* fen) {
    const Board b = board_of(fen);
    ASSERT_TRUE(load_fen(fen)) << fen;
    EXPECT_EQ(ply_stack[0].en_passant_square, b.en_passant < 0 ? 0 : b.en_passant) << fen;
    const uint64_t key = ply_stack[0].position_key;
    const std::vector<Move> engine = engine_moves();
    const std::vector<Move> oracle = oracle_moves(b);
    EXPECT_EQ(engine, oracle) << fen << "\n engine: " << texts(engine) << "\n oracle: " << texts(oracle);

    const std::string without = fen_of(b, -1);
    ASSERT_TRUE(load_fen(without.c_str())) << without;
    const uint64_t expected = b.en_passant < 0 ? ply_stack[0].position_key
                                               : ply_stack[0].position_key ^ ZOBRIST_EN_PASSANT[b.en_passant & 7];
    EXPECT_EQ(key, expected) << fen;
}

class ImpossiblePositions : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_tables_once();
        map_mismatches = 0;
        cross_check_maps = true;
    }
    void TearDown() override { EXPECT_EQ(map_mismatches, 0); }
};

TEST_F(ImpossiblePositions, ThreeCheckersAreRefusedAndThePositionStays) {
    ASSERT_TRUE(load_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    const Position before = current_position;
    const PlyState root_before = ply_stack[0];
    const char* refused[] = {
        "4r3/7b/8/8/r3K3/8/8/7k w - - 0 1",     // rook, bishop and rook
        "4k3/8/8/8/8/3n1n2/3p4/4K2r w - - 0 1", // pawn, two knights and a rook
        "7K/8/8/R3k3/8/8/7B/4R3 b - - 0 1",     // Black to move: rook, bishop and rook
        "1q3k2/8/8/8/8/8/1K5r/1r6 w - - 0 1",   // queen and two rooks, one of them beside the king
    };
    for (const char* fen : refused) {
        EXPECT_GE(checkers(board_of(fen)), 3) << fen;
        EXPECT_FALSE(load_fen(fen)) << fen;
        EXPECT_EQ(memcmp(&before, &current_position, sizeof before), 0) << fen;
        EXPECT_EQ(memcmp(&root_before, &ply_stack[0], sizeof root_before), 0) << fen;
    }
    // Two checkers, however they came about, are a position like any other.
    for (const char* fen : {"4k3/8/8/8/8/8/8/r3K2r w - - 0 1", "4k3/8/8/8/1b6/3n4/8/4K3 w - - 0 1"}) {
        EXPECT_EQ(checkers(board_of(fen)), 2) << fen;
        expect_engine_agrees(fen);
    }
}

TEST_F(ImpossiblePositions, PositionsThatOnceGaveIllegalMoves) {
    EXPECT_FALSE(load_fen("4r3/7b/8/8/r3K3/8/8/7k w - - 0 1"));
    // The d-pawn back on d7 would leave the White king in check from b7, and the capture would
    // uncover that diagonal: the square is dropped and e5d6 is no move.
    const char* diagonal = "4k3/1b6/8/3pP3/8/5K2/8/8 w - d6 0 1";
    ASSERT_TRUE(load_fen(diagonal));
    EXPECT_EQ(ply_stack[0].en_passant_square, 0);
    const std::vector<Move> moves = engine_moves();
    EXPECT_EQ(std::count(moves.begin(), moves.end(), make_move_code(SQ_E5, SQ_D6, MOVE_KIND_EN_PASSANT)), 0);
    EXPECT_EQ(moves.size(), 8u); // e5e6 and seven king moves (d5 guards e4)
    expect_engine_agrees(diagonal);
    // With the f-pawn back on f7 the bishop on h4 would give check already: f6 is dropped, and
    // without it White is mated.
    const char* check_before = "3K4/r7/3n4/4Pp2/7b/8/8/7k w - f6 0 1";
    ASSERT_TRUE(load_fen(check_before));
    EXPECT_EQ(ply_stack[0].en_passant_square, 0);
    EXPECT_TRUE(engine_moves().empty());
    expect_engine_agrees(check_before);
}

// The same board with the colours exchanged and turned top to bottom.
std::string mirrored(const char* fen) {
    std::string rows[8];
    const char* p = fen;
    for (int i = 0; i < 8; ++i) {
        for (; *p != '/' && *p != ' '; ++p) rows[i] += char(isupper(*p) ? tolower(*p) : toupper(*p));
        ++p;
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += rows[i] + (i ? "/" : "");
    out += *p == 'w' ? " b " : " w ";
    p += 2;
    std::string rights;
    for (; *p != ' '; ++p) rights += *p;
    std::string swapped;
    for (char c : std::string("KQkq"))
        if (rights.find(char(isupper(c) ? tolower(c) : toupper(c))) != std::string::npos) swapped += c;
    out += swapped.empty() ? "-" : swapped;
    ++p;
    if (*p == '-')
        out += " -";
    else
        out += std::string(" ") + p[0] + char('1' + '8' - p[1]);
    return out + " 0 1";
}

TEST_F(ImpossiblePositions, EnPassantSquareStandsOnlyWhenItCouldHaveArisenAndBeUsed) {
    struct Case {
        const char* fen;
        int expected;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", SQ_D6},   // a pawn beside, nothing in the way
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0},     // d7 taken: the pawn cannot have come from there
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0},     // d6 taken
        // The bishop's check on a3 stood before d7-d5 too, although e5xd6 would answer it.
        {"5b1k/8/8/3pP3/8/K7/8/8 w - d6 0 1", 0},
        {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", 0},       // the capture opens the rank to the rook
        {"4k3/8/8/K1PpP2r/8/8/8/8 w - d6 0 1", SQ_D6},  // c5 or e5 still shuts the rank
        {"4k2b/8/8/3pP3/8/8/8/K7 w - d6 0 1", 0},       // e5 is pinned on the long diagonal
        {"4k2b/8/8/2PpP3/8/8/8/K7 w - d6 0 1", SQ_D6},  // but c5 may take
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", SQ_D6},   // d5 gives check; taking it answers the check
        {"8/r6K/8/3pP3/8/8/8/k7 w - d6 0 1", 0},        // d7-d5 uncovered the rook; e5xd6 does not help
        {"4k3/8/8/8/3pP3/8/8/4K3 w - d6 0 1", 0},       // no pawn behind d6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        expect_engine_agrees(c.fen);
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(ply_stack[0].en_passant_square, c.expected);
        const std::string twin = mirrored(c.fen);
        SCOPED_TRACE(twin);
        expect_engine_agrees(twin.c_str());
        ASSERT_TRUE(load_fen(twin.c_str()));
        EXPECT_EQ(ply_stack[0].en_passant_square, c.expected ? c.expected ^ 56 : 0);
    }
}

// Random boards built to hold pending en-passant captures, pins and lines through the king, and
// zero to three checkers.
class BoardMaker {
public:
    explicit BoardMaker(uint64_t seed) : rng(seed) {}

    // A board and the en-passant square its FEN will carry (-1 for none).
    void make(Board& b, int& written_en_passant) {
        for (;;) {
            if (try_make(b, written_en_passant)) return;
        }
    }

private:
    std::mt19937_64 rng;
    int below(int n) { return int(rng() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    static bool kings_touch(int a, int b) {
        const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
        return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
    }

    int random_empty(const Board& b, Bitboard allowed = ~Bitboard(0)) {
        for (int tries = 0; tries < 200; ++tries) {
            const int s = below(64);
            if (!b.squares[s] && (allowed & square_bit(s))) return s;
        }
        return -1;
    }

    static int slider_code(bool straight, Colour c, int s, bool queen) {
        if (queen) return WHITE_QUEEN + c;
        if (straight) return WHITE_ROOK + c;
        return (is_light(s) ? WHITE_LIGHT_BISHOP : WHITE_DARK_BISHOP) + c;
    }

    bool try_make(Board& b, int& written_en_passant) {
        memset(&b, 0, sizeof b);
        b.side = chance(50) ? WHITE : BLACK;
        b.en_passant = -1;
        const Colour us = b.side, them = opposite(us);
        constexpr Bitboard INNER_RANKS = 0x00FFFFFFFFFFFF00ull;
        written_en_passant = -1;
        int pushed_rank = -1;
        if (chance(80)) {
            const int file = below(8);
            pushed_rank = us == WHITE ? 4 : 3;
            const int target = (us == WHITE ? 5 : 2) * 8 + file;
            const int start = (us == WHITE ? 6 : 1) * 8 + file;
            b.squares[pushed_rank * 8 + file] = uint8_t(WHITE_PAWN + them);
            bool beside = false;
            for (int df = -1; df <= 1; df += 2)
                if (file + df >= 0 && file + df < 8 && chance(65)) {
                    b.squares[pushed_rank * 8 + file + df] = uint8_t(WHITE_PAWN + us);
                    beside = true;
                }
            if (!beside && file > 0) b.squares[pushed_rank * 8 + file - 1] = uint8_t(WHITE_PAWN + us);
            if (chance(8)) b.squares[target] = uint8_t(WHITE_KNIGHT + below(2));
            if (chance(8)) b.squares[start] = uint8_t(WHITE_KNIGHT + below(2));
            written_en_passant = target;
        } else if (chance(40)) {
            written_en_passant = (us == WHITE ? 5 : 2) * 8 + below(8);
        }
        // Kings: sometimes at home with rooks beside for castling, sometimes on the rank of the
        // pushed pawn, where taking it may open the rank.
        const int own_home = us == WHITE ? SQ_E1 : SQ_E8;
        int own_king;
        if (chance(10) && !b.squares[own_home])
            own_king = own_home;
        else if (pushed_rank >= 0 && chance(35))
            own_king = random_empty(b, RANK_MASK[pushed_rank]);
        else
            own_king = random_empty(b);
        if (own_king < 0) return false;
        b.squares[own_king] = uint8_t(WHITE_KING + us);
        int enemy_king = -1;
        for (int tries = 0; tries < 50 && enemy_king < 0; ++tries) {
            const int s = random_empty(b);
            if (s >= 0 && !kings_touch(s, own_king)) enemy_king = s;
        }
        if (enemy_king < 0) return false;
        b.squares[enemy_king] = uint8_t(WHITE_KING + them);
        for (int c = 0; c < 2; ++c) {
            const int home = c == WHITE ? SQ_E1 : SQ_E8;
            if (b.squares[home] != WHITE_KING + c) continue;
            for (int corner : {home - 4, home + 3})
                if (!b.squares[corner] && chance(60)) b.squares[corner] = uint8_t(WHITE_ROOK + c);
        }
        b.rights = 15;

        // Enemy men on lines and knight squares of the own king: checkers when nothing stands
        // between, pinners when one own man does.
        const int lines = below(5);
        for (int i = 0; i < lines; ++i) {
            const int file = own_king & 7, rank = own_king >> 3;
            if (chance(20)) {
                const auto& step = KNIGHT_STEPS[below(8)];
                if (on_board(file + step[0], rank + step[1])) {
                    const int s = own_king + step[1] * 8 + step[0];
                    if (!b.squares[s]) b.squares[s] = uint8_t(WHITE_KNIGHT + them);
                }
                continue;
            }
            const int d = below(8);
            const int df = KING_STEPS[d][0], dr = KING_STEPS[d][1];
            const int distance = 1 + below(7);
            int f = file, r = rank;
            for (int k = 0; k < distance && on_board(f + df, r + dr); ++k) f += df, r += dr;
            const int s = r * 8 + f;
            if (s == own_king || b.squares[s]) continue;
            b.squares[s] = uint8_t(slider_code(d < 4, them, s, chance(25)));
        }
        // Other men of both sides anywhere.
        const int others = below(7);
        for (int i = 0; i < others; ++i) {
            const Colour c = chance(50) ? WHITE : BLACK;
            const int kind = 1 + below(6); // pawn .. queen, both bishop kinds by square
            const int s = random_empty(b, kind == PAWN ? INNER_RANKS : ~Bitboard(0));
            if (s < 0) continue;
            int code = kind * 2 + c;
            if (kind == LIGHT_BISHOP || kind == DARK_BISHOP)
                code = (is_light(s) ? WHITE_LIGHT_BISHOP : WHITE_DARK_BISHOP) + c;
            b.squares[s] = uint8_t(code);
        }
        return true;
    }
};

// A board the engine must refuse, by the rules the oracle can see: the side not to move in
// check, or the side to move in check from more than two men. (The maker keeps pawns off the
// edge ranks and the counts of men low.)
bool oracle_accepts(const Board& b) {
    const Colour them = opposite(b.side);
    if (attackers(b, king_square(b, them), b.side)) return false;
    return checkers(b) <= 2;
}

// The engine's moves at the current node against the oracle's, the node's own en-passant square
// (set by make when a pawn stands beside) and castling rights taken as they are.
void expect_node_agrees(const std::string& context) {
    Board b{};
    memcpy(b.squares, current_position.board_squares, sizeof b.squares);
    b.side = Colour(current_ply->side_to_move);
    b.rights = current_ply->castling_rights;
    b.en_passant = current_ply->en_passant_square ? current_ply->en_passant_square : -1;
    std::vector<Move> engine = legal_moves();
    std::sort(engine.begin(), engine.end());
    const std::vector<Move> oracle = oracle_moves(b);
    EXPECT_EQ(engine, oracle) << context << "\n engine: " << texts(engine) << "\n oracle: " << texts(oracle);
}

TEST_F(ImpossiblePositions, RandomBoardsAgreeWithTheOracle) {
    BoardMaker maker(20240917);
    int refused_for_checkers = 0, double_checks = 0, written = 0, kept = 0, dropped = 0, kept_in_check = 0,
        dropped_with_capturer = 0;
    const int boards = 20000;
    for (int i = 0; i < boards && !HasFailure(); ++i) {
        Board made;
        int written_en_passant;
        maker.make(made, written_en_passant);
        const std::string fen = fen_of(made, written_en_passant);
        SCOPED_TRACE(fen);
        const bool accepts = oracle_accepts(made);
        const bool legal_otherwise = !attackers(made, king_square(made, opposite(made.side)), made.side);
        ASSERT_EQ(load_fen(fen.c_str()), accepts);
        if (!accepts) {
            refused_for_checkers += legal_otherwise;
            continue;
        }
        const Board b = board_of(fen.c_str());
        double_checks += checkers(b) == 2;
        if (written_en_passant >= 0) {
            ++written;
            if (b.en_passant >= 0) {
                ++kept;
                kept_in_check += checkers(b) > 0;
            } else {
                ++dropped;
                const int behind = b.side == WHITE ? written_en_passant - 8 : written_en_passant + 8;
                const bool capturer = !b.squares[written_en_passant] && b.squares[behind] == WHITE_PAWN + opposite(b.side);
                dropped_with_capturer += capturer;
            }
        }
        expect_engine_agrees(fen.c_str());
        // One ply further: the moves out of an impossible root are played with the engine's make.
        ASSERT_TRUE(load_fen(fen.c_str()));
        refresh_maps();
        for (Move m : legal_moves()) {
            play(m);
            expect_node_agrees(fen + " after " + move_text(m));
            take_back();
        }
    }
    // The boards really exercise every rule.
    EXPECT_GE(refused_for_checkers, 50);
    EXPECT_GE(double_checks, 100);
    EXPECT_GE(kept, 200);
    EXPECT_GE(dropped_with_capturer, 200);
    EXPECT_GE(kept_in_check, 10);
    printf("boards %d: refused for three checkers %d, double checks %d, en passant written %d kept %d "
           "(in check %d) dropped %d (with a pawn behind %d)\n",
           boards, refused_for_checkers, double_checks, written, kept, kept_in_check, dropped,
           dropped_with_capturer);
}

} // namespace
