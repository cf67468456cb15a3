#include "tablebase/hooks.h"
#include "board/types.h"
#include "tablebase/registry.h"

bool tb_probe_allowed(int height, int men) {
    return men <= tb_max_pieces && height + men < TB_HEIGHT_LIMIT;
}

int32_t tb_wdl_score(int32_t wdl, int height, int men) {
    const int32_t win = TB_WIN_SCORE - height - 128 * men;
    if (wdl == 2) return win;
    if (wdl == -2) return -win;
    return 0;
}

int32_t tb_dtz_score(int32_t dtz, int halfmove_clock) {
    const int32_t distance = dtz < 0 ? -dtz : dtz;
    if (dtz == 0 || distance > 100 || distance + halfmove_clock > 100) return 0;
    if (distance + halfmove_clock == 100) return dtz > 0 ? 1 : -1;
    const int32_t score = TB_DTZ_WIN_SCORE - distance + (halfmove_clock == 0 ? 200 : 0);
    return dtz > 0 ? score : -score;
}
