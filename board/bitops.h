// Bit tricks on bitboards. `bit_count<true>` uses the processor's popcount and may only be
// reached from code compiled with VELK_TARGET_POPCNT; `bit_count<false>` counts in software.
#pragma once
#include "board/types.h"

inline Square lowest_square(Bitboard b) { return __builtin_ctzll(b); }
inline Square highest_square(Bitboard b) { return 63 - __builtin_clzll(b); }
inline Square pop_lowest_square(Bitboard& b) {
    Square s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}
constexpr Bitboard square_bit(Square s) { return Bitboard(1) << s; }
constexpr bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

inline int software_bit_count(Bitboard b) {
    b = b - ((b >> 1) & 0x5555555555555555ull);
    b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((b * 0x0101010101010101ull) >> 56);
}

template <bool HardwarePopcount>
inline __attribute__((always_inline)) int bit_count(Bitboard b) {
    if constexpr (HardwarePopcount)
        return __builtin_popcountll(b);
    else
        return software_bit_count(b);
}

// Board turned top to bottom (rank r becomes rank 7 - r).
inline Bitboard flip_vertical(Bitboard b) { return __builtin_bswap64(b); }
