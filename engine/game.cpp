#include "engine/game.h"
#include "board/setup.h"

// The tables are not cleared yet; the start position is set up so that every later command
// finds a board.
void new_game(bool clear_tables) {
    (void)clear_tables;
    load_fen(START_POSITION_FEN);
}
