#include "tests/unit/test_support.h"
#include <cstdlib>
#include "engine/startup.h"

void init_engine_tables_once() {
    static bool done = false;
    if (done) return;
    done = true;
    init_tables_and_shared_area();
}

const char* shared_data_dir() {
    const char* dir = getenv("VELK_SHARED_DIR");
    return dir && *dir ? dir : VELK_SHARED_DIR;
}
