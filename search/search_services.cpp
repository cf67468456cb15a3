#include "search/search_services.h"

// Stand-ins, overridden by the engine's own definitions once they are linked in.
__attribute__((weak)) void poll_during_search() {}

__attribute__((weak)) int tb_search_wdl_score(int& ok) {
    ok = 0;
    return 0;
}

__attribute__((weak)) int tb_search_dtz_score(int& ok) {
    ok = 0;
    return 0;
}
