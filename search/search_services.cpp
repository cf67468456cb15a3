#include "search/search_services.h"

// No tablebase answers until the tablebase hooks exist.

int tb_search_wdl_score(int& ok) {
    ok = 0;
    return 0;
}

int tb_search_dtz_score(int& ok) {
    ok = 0;
    return 0;
}
