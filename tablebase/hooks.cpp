/*
 * Turns tablebase answers into search scores. Each hook checks height and men, probes, counts the
 * hit and converts the value. A refused or failed probe also returns 0, so callers must read *ok
 * to tell it from a draw.
 */
#include "tablebase/hooks.h"
#include "board/position.h"
#include "board/types.h"
#include "search/shared_area.h"
#include "search/tt_store.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

bool tb_probe_allowed(int height, int men) {
    return men <= tb_max_pieces && height + men < TB_HEIGHT_LIMIT;
}

int32_t tb_wdl_score(int32_t wdl, int height, int men) {
    // At height 10, five men give 28000 - 10 - 640 = 27350 and four give 27478, so one man fewer
    // outweighs up to 127 plies.
    const int32_t win = TB_WIN_SCORE - height - 128 * men;
    if (wdl == 2) return win;
    if (wdl == -2) return -win;
    return 0;
}

int32_t tb_dtz_score(int32_t dtz, int halfmove_clock) {
    const int32_t distance = dtz < 0 ? -dtz : dtz;
    if (dtz == 0 || distance > 100 || distance + halfmove_clock > 100) return 0;
    if (distance + halfmove_clock == 100) return dtz > 0 ? 1 : -1;
    // The 200 puts wins with a zero clock above all others: distance 99 still gives 28601, against
    // at most 28499 with a running clock.
    const int32_t score = TB_DTZ_WIN_SCORE - distance + (halfmove_clock == 0 ? 200 : 0);
    return dtz > 0 ? score : -score;
}

int32_t tb_search_wdl_score(int32_t* ok) {
    const int men = current_ply->piece_count, height = current_height();
    if (!tb_probe_allowed(height, men)) {
        *ok = TB_PROBE_FAILED;
        return 0;
    }
    const int32_t wdl = tb_position_wdl(ok);
    if (*ok == TB_PROBE_FAILED) return 0;
    shared_add<uint64_t>(&shared_area->tb_hits, 1);
    const int32_t score = tb_wdl_score(wdl, height, men);
    // The same score goes in as lower and upper bound, which makes it exact.
    tt_store_lower(0, score, 127);
    tt_store_upper(score, 127);
    *ok = TB_PROBE_OK;
    return score;
}

int32_t tb_search_dtz_score(int32_t* ok) {
    const int men = current_ply->piece_count, height = current_height();
    if (!tb_probe_allowed(height, men)) {
        *ok = TB_PROBE_FAILED;
        return 0;
    }
    const int32_t dtz = tb_position_dtz(ok);
    if (*ok == TB_PROBE_FAILED) return 0;
    shared_add<uint64_t>(&shared_area->tb_hits, 1);
    *ok = TB_PROBE_OK;
    return tb_dtz_score(dtz, current_ply->halfmove_clock);
}
