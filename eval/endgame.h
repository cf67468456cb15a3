// Scaling of special endgames: the material-specific scale routines (one instance per side
// ahead) and the dispatcher that the evaluation calls when the material entry asks for it.
// Everything here reads the board and the current ply record; nothing keeps state.
#pragma once
#include "board/types.h"
#include "platform/build_config.h"

struct EvalContext;

// The evaluation's entry: for the side `StrongSide` ahead, may lower (in one case raise)
// `context->scale`. Four instances, White or Black ahead with either bit count; the hardware
// ones are compiled with VELK_TARGET_POPCNT and only run where the instruction exists.
template <Colour StrongSide, bool HardwarePopcount> void scale_special_endgame(EvalContext* context);
template <> VELK_TARGET_POPCNT void scale_special_endgame<WHITE, true>(EvalContext* context);
template <> VELK_TARGET_POPCNT void scale_special_endgame<BLACK, true>(EvalContext* context);
template <> void scale_special_endgame<WHITE, false>(EvalContext* context);
template <> void scale_special_endgame<BLACK, false>(EvalContext* context);

// The same rules on plain values: the scale the material entry gave and the entry's flags in,
// the new scale out. Reads the board and the current ply's attack, pawn-attack and passed-pawn
// maps, so it runs after the evaluation has filled them.
template <Colour StrongSide, bool HardwarePopcount> int special_endgame_scale(int scale, int material_flags);
template <> VELK_TARGET_POPCNT int special_endgame_scale<WHITE, true>(int scale, int material_flags);
template <> VELK_TARGET_POPCNT int special_endgame_scale<BLACK, true>(int scale, int material_flags);
template <> int special_endgame_scale<WHITE, false>(int scale, int material_flags);
template <> int special_endgame_scale<BLACK, false>(int scale, int material_flags);

// Material-specific judgements, each for the side `StrongSide` ahead; results in units of
// SCALE_NORMAL (32 unchanged, 0 draw, 128 four times).
template <Colour StrongSide> int scale_kpk();
template <Colour StrongSide> int scale_kbp_kb();
template <Colour StrongSide> int scale_kbp_kn();
template <Colour StrongSide> int scale_kbpp_kb();
template <Colour StrongSide> int scale_knp();
template <Colour StrongSide> int scale_kq_kp();
template <Colour StrongSide> int scale_kq_krp();
template <Colour StrongSide> int scale_kr_kp();
template <Colour StrongSide> int scale_krp_kr();
template <Colour StrongSide> int scale_krpp_kr();
template <Colour StrongSide> int scale_krpp_krp();
template <Colour StrongSide> int scale_krppp_krpp();
template <Colour StrongSide> int scale_krp_kb();
template <Colour StrongSide> int scale_krb_kr();
