// The 32-bit flag word that every search below the root takes as its last argument: a move
// (hint, or the move an exclusion search leaves out), the extension the parent gave the move
// leading here, and what the node must do on entry.
#pragma once
#include <cstdint>

typedef uint32_t SearchFlags;

constexpr SearchFlags SEARCH_FLAG_MOVE_MASK = 0xffff;
constexpr SearchFlags SEARCH_FLAG_EXTENSION_MASK = 0xf0000;
constexpr int SEARCH_FLAG_EXTENSION_SHIFT = 16;
constexpr SearchFlags SEARCH_FLAG_PROBE_TT = 0x100000;
constexpr SearchFlags SEARCH_FLAG_AFTER_MOVE = 0x200000;
constexpr SearchFlags SEARCH_FLAG_EVALUATE = 0x400000;
constexpr SearchFlags SEARCH_FLAG_NO_FAIL_HIGH_TESTS = 0x800000;
constexpr SearchFlags SEARCH_FLAG_NO_KILLER_UPDATE = 0x1000000;
constexpr SearchFlags SEARCH_FLAG_SELF_SEARCH = 0x2000000;

// An ordinary child: probe the table, run the entry checks, evaluate.
constexpr SearchFlags SEARCH_FLAGS_CHILD = SEARCH_FLAG_PROBE_TT | SEARCH_FLAG_AFTER_MOVE | SEARCH_FLAG_EVALUATE;

constexpr SearchFlags extension_flags(int extension) { return SearchFlags(extension) << SEARCH_FLAG_EXTENSION_SHIFT; }
constexpr int flags_extension(SearchFlags flags) {
    return int((flags & SEARCH_FLAG_EXTENSION_MASK) >> SEARCH_FLAG_EXTENSION_SHIFT);
}
