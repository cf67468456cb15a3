/*
 * Defines the shared-area pointer and this process's role, which starts as a lone main process.
 */
#include "search/shared_area.h"

SharedArea* shared_area;

int32_t is_main_process = 1;
int32_t is_child_process = 0;
int32_t owner_process_id;
int32_t process_slot = 0;
int32_t process_count = 1;
