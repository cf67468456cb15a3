// What a tablebase answer is worth to the search: the guards that refuse a probe and the
// conversion of WDL and DTZ values into scores from the side to move's view. The search hooks
// that probe and store their result are built on these.
#pragma once
#include <cstdint>

constexpr int32_t TB_WIN_SCORE = 28000;
constexpr int32_t TB_DTZ_WIN_SCORE = 28500;

// A probe plays further moves on the ply stack, so it needs room above `height`; positions with
// more men than the largest registered table are never probed.
bool tb_probe_allowed(int height, int men);
// Wins are worth less the later they are found and the more men remain, so the search steers
// into wins that simplify; the fifty-move band (cursed wins, blessed losses) scores as a draw.
int32_t tb_wdl_score(int32_t wdl, int height, int men);
// Orders wins by their distance to the next zeroing move and respects the fifty-move counter.
int32_t tb_dtz_score(int32_t dtz, int halfmove_clock);

// The hooks the searches call: a probe of the current node turned into a score (ok 1), or no
// answer (ok 0, score 0). The WDL hook stores its score in the transposition table; the DTZ
// hook, for the main process one ply below the root, stores nothing.
int32_t tb_search_wdl_score(int32_t* ok);
int32_t tb_search_dtz_score(int32_t* ok);
