#include "eval/material.h"
#include <algorithm>
#include <cstring>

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

} // namespace

void compute_material_entry(int32_t index) {
    SideMaterial side[2];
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
    side[1].knights = rest % 3; rest /= 3;
    side[0].pawns = rest % 9; rest /= 9;
    side[1].pawns = rest;
    const SideMaterial& w = side[0];
    const SideMaterial& b = side[1];

    int score = 975 * (w.queens - b.queens) + 529 * (w.rooks - b.rooks) + 328 * (w.bishops() - b.bishops())
              + 325 * (w.knights - b.knights) + 93 * (w.pawns - b.pawns) + 50 * (w.pair() - b.pair());

    const int weighted = 325 * (w.minors() + b.minors()) + 510 * (w.rooks + b.rooks)
                       + 975 * (w.queens + b.queens) - 1670;
    const int phase = std::min(128, std::max(0, weighted) * 128 / 4270);

    int mg_white, eg_white, mg_black, eg_black;
    imbalance(w, b, mg_white, eg_white);
    imbalance(b, w, mg_black, eg_black);
    const int mg = mg_white - mg_black, eg = eg_white - eg_black;
    score += (mg * phase + eg * (128 - phase)) / 128;

    score += (material_polynomial(w, b) - material_polynomial(b, w)) / 100;

    int score_factor[2] = {32, 32};
    int entry_scale[2] = {32, 32};
    for (int c = 0; c < 2; ++c) {
        const SideMaterial& s = side[c];
        const SideMaterial& o = side[c ^ 1];
        int& factor = score_factor[c];
        int& scale = entry_scale[c];
        if (s.piece_units() - o.piece_units() <= 3 && s.pawns <= 1) {
            if (s.pawns == 0) {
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
            }
            scale = std::min(scale, 28);
            if (s.rooks == 1 && s.minors() == 0 && s.queens == 0 && o.rooks == 1) factor = std::min(factor, 23);
        }
        if (s.majors() == 0) {
            if (s.minors() == 0) {
                // The side without pieces and with fewer pawns: each pawn of the difference counts more.
                if (s.pawns < o.pawns) score += 90 * (w.pawns - b.pawns);
            } else if (s.minors() == 1) {
                if (s.pawns <= 1 && o.minors() >= 1) factor = 1;
                if (s.bishops() == 1 && o.minors() == 1 && opposite_single_bishops(s, o)) {
                    scale = std::min(scale, 15);
                    if (s.pawns - o.pawns <= 1) scale = std::min(scale, 11);
                }
            } else if (s.pawns == 0 && s.knights == 2 && s.bishops() == 0) {
                if (o.piece_units() == 0 && o.pawns > 0) factor = 6;
                else scale = 0;
            }
        }
        if (scale == 0) factor = 0;
        if (factor <= 1 && s.piece_units() != o.piece_units()) scale = std::min(scale, 8);
    }

    if (opposite_single_bishops(w, b)) {
        entry_scale[0] = std::min(entry_scale[0], 24 + 2 * (b.knights + b.majors()));
        entry_scale[1] = std::min(entry_scale[1], 24 + 2 * (w.knights + w.majors()));
    } else if (w.minors() == 0 && b.minors() == 0 && w.majors() == 1 && b.majors() == 1 && w.rooks == b.rooks) {
        entry_scale[0] = std::min(entry_scale[0], 25);
        entry_scale[1] = std::min(entry_scale[1], 25);
    }

    uint8_t flags = 0;
    for (int c = 0; c < 2; ++c) {
        const SideMaterial& s = side[c];
        const SideMaterial& o = side[c ^ 1];
        if (s.rooks == 0 && s.queens == 0 && s.knights == 0 && s.bishops() <= 1)
            flags |= c == 0 ? MATERIAL_FLAG_WHITE_PAWN_DRAW : MATERIAL_FLAG_BLACK_PAWN_DRAW;
        const bool rook_bishop_against_rook = s.pawns == 0 && s.rooks == 1 && s.bishops() == 1 && s.knights == 0
                                           && s.queens == 0 && o.rooks == 1 && o.minors() == 0 && o.queens == 0;
        if (s.pieces() <= 1 || o.pieces() == 0 || rook_bishop_against_rook)
            flags |= c == 0 ? MATERIAL_FLAG_WHITE_SPECIAL : MATERIAL_FLAG_BLACK_SPECIAL;
    }

    MaterialTableEntry& entry = material_table[index];
    entry.phase = uint8_t(phase);
    entry.flags = flags;
    entry.scale[0] = uint8_t(entry_scale[0]);
    entry.scale[1] = uint8_t(entry_scale[1]);
    entry.piece_count[0] = uint8_t(w.pieces());
    entry.piece_count[1] = uint8_t(b.pieces());
    entry.score = int16_t(score * (score > 0 ? score_factor[0] : score_factor[1]) / 32);
}

void fill_material_table() {
    memset(material_table, 0, sizeof(MaterialTableEntry) * MATERIAL_TABLE_ENTRIES);
    for (int32_t index = 0; index < MATERIAL_TABLE_ENTRIES; ++index) compute_material_entry(index);
}
