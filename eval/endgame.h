// Scaling of special endgames: drawish material that the material table cannot judge alone.
// The evaluation calls it for the side ahead when the material entry carries that side's
// MATERIAL_FLAG_*_SPECIAL; it may lower (in one case raise) `context->scale`.
#pragma once
#include "board/types.h"
#include "platform/build_config.h"

struct EvalContext;

// Four instances: White or Black ahead, each with the hardware and the software bit count.
// The hardware instances must be compiled with VELK_TARGET_POPCNT.
template <Colour StrongSide, bool HardwarePopcount> void scale_special_endgame(EvalContext* context);
template <> VELK_TARGET_POPCNT void scale_special_endgame<WHITE, true>(EvalContext* context);
template <> VELK_TARGET_POPCNT void scale_special_endgame<BLACK, true>(EvalContext* context);
template <> void scale_special_endgame<WHITE, false>(EvalContext* context);
template <> void scale_special_endgame<BLACK, false>(EvalContext* context);
