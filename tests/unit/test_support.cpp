#include "tests/unit/test_support.h"
#include <cstdlib>
#include "engine/control.h"
#include "engine/startup.h"
#include "platform/process.h"

void init_engine_tables_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // The test program stands in for the main process: the shared mapping carries its id.
    owner_process_id = current_process_id();
    init_tables_and_shared_area();
}

const char* shared_data_dir() {
    const char* dir = getenv("VELK_SHARED_DIR");
    return dir && *dir ? dir : VELK_SHARED_DIR;
}
