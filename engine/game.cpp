#include "engine/game.h"

void new_game(bool clear_tables) { (void)clear_tables; }
