// The new-game reset.
#pragma once

void new_game(bool clear_tables);
