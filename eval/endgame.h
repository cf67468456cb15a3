// Scaling of special endgames: the material-specific scale routines (one instance per side
// ahead) and the dispatcher that the evaluation calls when the material entry asks for it.
// Everything here reads the board and the current ply record; nothing keeps state.
#pragma once
#include "board/types.h"

constexpr int SCALE_NORMAL = 32;

// The scale for the side `StrongSide` ahead, given the scale the material entry set and the
// entry's flags; the hardware-popcount instance may only run where the instruction exists.
// Reads the evaluation's attack and pawn-attack maps of the current ply, so it runs after them.
template <Colour StrongSide, bool HardwarePopcount>
int scale_special_endgame(int scale, int material_flags);

// Material-specific judgements, each for the side `StrongSide` ahead; results in units of
// SCALE_NORMAL (0 draw, 32 unchanged, 128 four times).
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
