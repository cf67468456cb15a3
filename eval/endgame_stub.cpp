// Until the endgame rules exist, the material entry's scale stands unchanged.
#include "eval/endgame.h"
#include "eval/evaluate.h"

template <> VELK_TARGET_POPCNT void scale_special_endgame<WHITE, true>(EvalContext*) {}
template <> VELK_TARGET_POPCNT void scale_special_endgame<BLACK, true>(EvalContext*) {}
template <> void scale_special_endgame<WHITE, false>(EvalContext*) {}
template <> void scale_special_endgame<BLACK, false>(EvalContext*) {}
