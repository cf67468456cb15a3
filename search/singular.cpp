/*
 * Runs up to two exclusion searches of one node, each leaving out the tested move, and turns their
 * fail-lows into a level of 0, 1 or 2.
 */
#include "search/singular.h"
#include "search/search_common.h"

template <Colour Us>
int singular_extension_test(int extension, int previous_extension, int margin1, int margin2, int depth, Move move) {
    const int fresh = previous_extension < 1 ? 1 : 0;
    const bool in_check = side_in_check<Us>();
    auto excluding = [&](int bound) {
        return in_check ? scout_search_excluding_in_check<Us>(bound, depth, move)
                        : scout_search_excluding<Us>(bound, depth, move);
    };
    int level = 0;
    // Stays below margin1 when the first test is skipped: with extension 2 and fresh 1 only
    // margin2 is tried, giving level 2 or 0.
    int v = -MATE_SCORE;
    if (extension < 1 + fresh) {
        v = excluding(margin1);
        if (v >= margin1) return 0;
        level = 1;
    }
    // A move already extended far enough is not tested for more.
    if (v < margin1 && extension < 2 + fresh - (previous_extension >= 2 ? 1 : 0)) {
        const int u = excluding(margin2);
        if (u < margin2) level = 2;
    }
    return level;
}

template int singular_extension_test<WHITE>(int, int, int, int, int, Move);
template int singular_extension_test<BLACK>(int, int, int, int, int, Move);
