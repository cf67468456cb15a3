#include "eval/material.h"
#include <algorithm>

// The table itself lives in the shared mapping; map_shared_area sets the pointer.
MaterialTableEntry* material_table;

namespace {

// Counts of one side, decoded from the mixed-radix index.
struct SideMaterial {
    int queens, rooks, light_bishops, dark_bishops, knights, pawns;
    int bishops() const { return light_bishops + dark_bishops; }
    int minors() const { return knights + bishops(); }
    int majors() const { return queens + rooks; }
    int pieces() const { return minors() + majors(); }
    int piece_units() const { return 3 * minors() + 5 * rooks + 9 * queens; }
    int pair() const { return bishops() == 2 ? 1 : 0; }
};

// Imbalance correction that side `s` earns against `o`, (mg, eg); the first matching rule wins.
void imbalance(const SideMaterial& s, const SideMaterial& o, int& mg, int& eg) {
    mg = eg = 0;
    const int sb = s.bishops(), ob = o.bishops();
    if (s.queens == o.queens && s.rooks == o.rooks + 1) {
        if (s.knights == o.knights && ob == sb + 1) { mg = 13; eg = -13; }
        else if (sb == ob && o.knights == s.knights + 1) { mg = 10; eg = -9; }
        else if (s.knights == o.knights && ob == sb + 2) { mg = 4; eg = -7; }
        else if (sb == ob && o.knights == s.knights + 2) { mg = 0; eg = 6; }
        else if (ob == sb + 1 && o.knights == s.knights + 1) { mg = -2; eg = 0; }
    } else if (s.queens == o.queens && s.rooks == o.rooks && s.minors() == o.minors() + 1) {
        mg = 1; eg = 3;
    } else if (s.queens == o.queens + 1) {
        if (o.rooks == s.rooks + 2 && s.minors() == o.minors()) { mg = 8; eg = 12; }
        else if (o.rooks == s.rooks + 1 && s.knights == o.knights && ob == sb + 1) { mg = 4; eg = 6; }
        else if (o.rooks == s.rooks + 1 && o.knights == s.knights + 1 && sb == ob) { mg = 5; eg = 9; }
        else if ((o.minors() - s.minors()) + (o.majors() - s.majors()) >= 2) { mg = -3; eg = -8; }
    }
}

// Second-order material polynomial of side `s` against `o`.
int material_polynomial(const SideMaterial& s, const SideMaterial& o) {
    const int P = s.pawns, N = s.knights, B = s.bishops(), R = s.rooks, Q = s.queens;
    const int oP = o.pawns, oN = o.knights, oB = o.bishops(), oR = o.rooks, oQ = o.queens;
    int value = P * (17 * N - 23 * B - 33 * P - 155 * R - 247 * Q - 14 * oN + 47 * oB - 20 * oR - 278 * oQ)
              + N * (15 * N + 296 * B - 105 * R - 83 * Q + 35 * oB + 39 * oR + 49 * oQ)
              + B * (-162 * B + 327 * R + 315 * Q + 9 * oR - 2 * oQ)
              + R * (-861 * R - 1013 * Q + 75 * oQ);
    if (B == 2)
        value += 164 * N - 38 * P + 99 * R + 246 * Q - 57 * oN - 84 * oP - 184 * oB + 88 * oR - 186 * oQ;
    return value;
}

bool opposite_single_bishops(const SideMaterial& a, const SideMaterial& b) {
    return a.bishops() == 1 && b.bishops() == 1 && a.light_bishops != b.light_bishops;
}

// Pawn counts occupy the two highest digits of the material index: each combination of pieces
// (the index modulo PIECE_COMBINATIONS) comes with 9 x 9 pawn counts.
constexpr int32_t PIECE_COMBINATIONS = 11664;
constexpr int32_t WHITE_PAWN_STEP = 11664, BLACK_PAWN_STEP = 104976;

// What one side's per-side factors need to know of the pieces of both sides.
struct SidePieceTerms {
    int8_t pawnless_factor, pawnless_scale; // the factor and entry scale of this side without pawns
    bool close_in_piece_units;              // its piece units lead by at most 3
    bool rook_against_rook;                 // a lone rook against a rook: factor at most 23
    bool no_majors;
    int8_t minors;
    bool other_has_minor;
    bool lone_bishop_against_opposite;      // a single bishop against one of the other colour, alone
    bool two_knights_only;
    bool other_has_no_piece;
    bool piece_units_differ;
    int8_t scale_cap;                       // the cap of both sides' pieces together on its scale
    uint8_t pawnless_flags;                 // flags it gets when it has no pawn as well
};

// Everything of an entry that the pieces alone decide, for one combination of pieces.
struct PieceTerms {
    int score;            // material, bishop pair and the blended imbalance correction
    int polynomial;       // the second-order term without pawns, before its division by 100
    int polynomial_per_white_pawn, polynomial_per_black_pawn; // its linear pawn coefficients
    uint8_t phase, flags; // flags that hold whatever the pawns
    uint8_t piece_count[2];
    SidePieceTerms side[2];
};

void decode_pieces(int32_t index, SideMaterial side[2]) {
    int rest = index;
    side[0].queens = rest % 3; rest /= 3;
    side[1].queens = rest % 3; rest /= 3;
    side[0].rooks = rest % 3; rest /= 3;
    side[1].rooks = rest % 3; rest /= 3;
    side[0].light_bishops = rest % 2; rest /= 2;
    side[1].light_bishops = rest % 2; rest /= 2;
    side[0].dark_bishops = rest % 2; rest /= 2;
    side[1].dark_bishops = rest % 2; rest /= 2;
    side[0].knights = rest % 3; rest /= 3;
    side[1].knights = rest % 3;
    side[0].pawns = side[1].pawns = 0;
}

// The part of the pawn coefficient of the polynomial that side `s` earns per own pawn.
int polynomial_per_own_pawn(const SideMaterial& s, const SideMaterial& o) {
    return 17 * s.knights - 23 * s.bishops() - 155 * s.rooks - 247 * s.queens - 14 * o.knights + 47 * o.bishops()
         - 20 * o.rooks - 278 * o.queens;
}

void compute_piece_terms(int32_t piece_index, PieceTerms& t) {
    SideMaterial side[2];
    decode_pieces(piece_index, side);
    const SideMaterial& w = side[0];
    const SideMaterial& b = side[1];

    t.score = 975 * (w.queens - b.queens) + 529 * (w.rooks - b.rooks) + 328 * (w.bishops() - b.bishops())
            + 325 * (w.knights - b.knights) + 50 * (w.pair() - b.pair());

    const int weighted = 325 * (w.minors() + b.minors()) + 510 * (w.rooks + b.rooks)
                       + 975 * (w.queens + b.queens) - 1670;
    const int phase = std::min(128, std::max(0, weighted) * 128 / 4270);
    t.phase = uint8_t(phase);

    int mg_white, eg_white, mg_black, eg_black;
    imbalance(w, b, mg_white, eg_white);
    imbalance(b, w, mg_black, eg_black);
    const int mg = mg_white - mg_black, eg = eg_white - eg_black;
    t.score += (mg * phase + eg * (128 - phase)) / 128;

    // With pawns the difference of the two polynomials grows by 33 (bp^2 - wp^2) and by these
    // coefficients times wp and bp; the bishop pairs' pawn terms are -38 per own pawn and -84
    // per enemy pawn.
    t.polynomial = material_polynomial(w, b) - material_polynomial(b, w);
    t.polynomial_per_white_pawn = polynomial_per_own_pawn(w, b) - 38 * w.pair() + 84 * b.pair();
    t.polynomial_per_black_pawn = -polynomial_per_own_pawn(b, w) - 84 * w.pair() + 38 * b.pair();

    const bool opposite_bishops = opposite_single_bishops(w, b);
    const bool lone_majors_alike =
        w.minors() == 0 && b.minors() == 0 && w.majors() == 1 && b.majors() == 1 && w.rooks == b.rooks;
    t.flags = 0;
    for (int c = 0; c < 2; ++c) {
        const SideMaterial& s = side[c];
        const SideMaterial& o = side[c ^ 1];
        SidePieceTerms& st = t.side[c];
        int factor = 32, scale = 32;
        const int n = s.pieces();
        if (s.piece_units() <= 3) scale = 0;
        if (s.piece_units() == o.piece_units() && s.majors() == o.majors() && s.minors() == o.minors()) {
            scale = n <= 2 ? 0 : n == 3 ? 16 : 32;
        } else if (n <= 2) {
            if (s.bishops() == 2) factor = o.bishops() + o.rooks >= 1 ? 1 : 32;
            else if (s.bishops() == 1 && s.rooks >= 1) factor = 8;
            else factor = 1;
        } else if (s.piece_units() - o.piece_units() < 3 && s.pieces() - o.pieces() <= 1) {
            factor = 4;
        } else {
            factor = n == 3 ? 8 * s.bishops() + 8 : 8 * s.bishops() + 16;
        }
        st.pawnless_factor = int8_t(factor);
        st.pawnless_scale = int8_t(scale);
        st.close_in_piece_units = s.piece_units() - o.piece_units() <= 3;
        st.rook_against_rook = s.rooks == 1 && s.minors() == 0 && s.queens == 0 && o.rooks == 1;
        st.no_majors = s.majors() == 0;
        st.minors = int8_t(s.minors());
        st.other_has_minor = o.minors() >= 1;
        st.lone_bishop_against_opposite = s.bishops() == 1 && o.minors() == 1 && opposite_single_bishops(s, o);
        st.two_knights_only = s.knights == 2 && s.bishops() == 0;
        st.other_has_no_piece = o.piece_units() == 0;
        st.piece_units_differ = s.piece_units() != o.piece_units();
        st.scale_cap = int8_t(opposite_bishops ? 24 + 2 * (o.knights + o.majors()) : lone_majors_alike ? 25 : 32);

        if (s.rooks == 0 && s.queens == 0 && s.knights == 0 && s.bishops() <= 1)
            t.flags |= c == 0 ? MATERIAL_FLAG_WHITE_PAWN_DRAW : MATERIAL_FLAG_BLACK_PAWN_DRAW;
        const uint8_t special = c == 0 ? MATERIAL_FLAG_WHITE_SPECIAL : MATERIAL_FLAG_BLACK_SPECIAL;
        if (s.pieces() <= 1 || o.pieces() == 0) t.flags |= special;
        const bool rook_bishop_against_rook = s.rooks == 1 && s.bishops() == 1 && s.knights == 0 && s.queens == 0
                                           && o.rooks == 1 && o.minors() == 0 && o.queens == 0;
        st.pawnless_flags = rook_bishop_against_rook ? special : 0;
    }
    t.piece_count[0] = uint8_t(w.pieces());
    t.piece_count[1] = uint8_t(b.pieces());
}

MaterialTableEntry entry_with_pawns(const PieceTerms& t, int white_pawns, int black_pawns) {
    const int pawns[2] = {white_pawns, black_pawns};
    const int pawn_lead = white_pawns - black_pawns;
    int score = t.score + 93 * pawn_lead;
    score += (t.polynomial + t.polynomial_per_white_pawn * white_pawns + t.polynomial_per_black_pawn * black_pawns
              - 33 * (white_pawns * white_pawns - black_pawns * black_pawns)) / 100;

    MaterialTableEntry entry;
    entry.flags = t.flags;
    int score_factor[2];
    for (int c = 0; c < 2; ++c) {
        const SidePieceTerms& s = t.side[c];
        const int own = pawns[c], other = pawns[c ^ 1];
        int factor = 32, scale = 32;
        if (s.close_in_piece_units && own <= 1) {
            if (own == 0) {
                factor = s.pawnless_factor;
                scale = s.pawnless_scale;
            }
            scale = std::min(scale, 28);
            if (s.rook_against_rook) factor = std::min(factor, 23);
        }
        if (s.no_majors) {
            if (s.minors == 0) {
                // The side without pieces and with fewer pawns: each pawn of the difference counts more.
                if (own < other) score += 90 * pawn_lead;
            } else if (s.minors == 1) {
                if (own <= 1 && s.other_has_minor) factor = 1;
                if (s.lone_bishop_against_opposite) {
                    scale = std::min(scale, 15);
                    if (own - other <= 1) scale = std::min(scale, 11);
                }
            } else if (own == 0 && s.two_knights_only) {
                if (s.other_has_no_piece && other > 0) factor = 6;
                else scale = 0;
            }
        }
        if (scale == 0) factor = 0;
        if (factor <= 1 && s.piece_units_differ) scale = std::min(scale, 8);
        score_factor[c] = factor;
        entry.scale[c] = uint8_t(std::min(scale, int(s.scale_cap)));
        if (own == 0) entry.flags |= s.pawnless_flags;
    }
    entry.phase = t.phase;
    entry.piece_count[0] = t.piece_count[0];
    entry.piece_count[1] = t.piece_count[1];
    entry.score = int16_t(score * (score > 0 ? score_factor[0] : score_factor[1]) / 32);
    return entry;
}

} // namespace

void compute_material_entry(int32_t index) {
    PieceTerms terms;
    compute_piece_terms(index % PIECE_COMBINATIONS, terms);
    material_table[index] = entry_with_pawns(terms, index / WHITE_PAWN_STEP % 9, index / BLACK_PAWN_STEP);
}

// Each entry is written whole, and the pieces' share of the work is done once for their 81 pawn
// counts.
void fill_material_table() {
    for (int32_t piece_index = 0; piece_index < PIECE_COMBINATIONS; ++piece_index) {
        PieceTerms terms;
        compute_piece_terms(piece_index, terms);
        MaterialTableEntry* entries = material_table + piece_index;
        for (int black_pawns = 0; black_pawns <= 8; ++black_pawns)
            for (int white_pawns = 0; white_pawns <= 8; ++white_pawns)
                entries[white_pawns * WHITE_PAWN_STEP + black_pawns * BLACK_PAWN_STEP] =
                    entry_with_pawns(terms, white_pawns, black_pawns);
    }
}
