#include "platform/process.h"
#include <unistd.h>

int current_process_id() { return int(getpid()); }
