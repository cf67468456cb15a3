// Bit tricks on bitboards. `bit_count<true>` uses the processor's popcount and may only be
// reached from code compiled with VELK_TARGET_POPCNT; `bit_count<false>` counts in software.
#pragma once
#include "board/types.h"

// The 32-bit build has no 64-bit bit scan: the compiler would call a library routine for each
// one, so the two halves are scanned here with the 32-bit instruction.
inline Square lowest_square(Bitboard b) {
#if defined(__i386__)
    const uint32_t low = uint32_t(b);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(b >> 32));
#else
    return __builtin_ctzll(b);
#endif
}
inline Square highest_square(Bitboard b) {
#if defined(__i386__)
    const uint32_t high = uint32_t(b >> 32);
    return high ? 63 - __builtin_clz(high) : 31 - __builtin_clz(uint32_t(b));
#else
    return 63 - __builtin_clzll(b);
#endif
}
inline Square pop_lowest_square(Bitboard& b) {
    const Square s = lowest_square(b);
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
