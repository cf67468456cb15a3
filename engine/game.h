// The new-game reset, and the same reset for an option change, which keeps the position.
#pragma once

// The start position, the learned tables reset, the last result and the search state cleared;
// with `clear_tables` the transposition and PV tables emptied as well.
void new_game(bool clear_tables);
// The same reset, but the board, ply record 0, the key history (so repetitions reaching back into
// the game) and a refused position stay as the last "position" command left them: an option
// change and the Clear Hash button must not change what the next "go" searches.
void reset_keeping_position(bool clear_tables);
