#include "search/split_point.h"

jmp_buf owner_jump[MAX_SPLIT_POINTS];
