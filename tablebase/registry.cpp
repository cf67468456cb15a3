#include "tablebase/registry.h"

void tb_set_path(const char* path) { (void)path; }
