#include "board/position.h"

Position current_position;
PlyState ply_stack[MAX_PLY];
PlyState* current_ply = ply_stack;
PlyState* ply_floor = ply_stack;

uint64_t key_history[KEY_HISTORY_SIZE];
int32_t key_history_top;

uint64_t node_count;
