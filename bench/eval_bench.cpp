// Evaluations per second of both bit-count copies on a corpus of openings and positions reached
// by pseudo-random play from them. Each position is evaluated many times with its cache key
// cleared, so the pawn hash hits as it does in a search.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "board/position.h"
#include "engine/startup.h"
#include "eval/evaluate.h"
#include "tests/unit/eval_fixture.h"

int main(int argc, char** argv) {
    const char* dir = getenv("VELK_SHARED_DIR");
    std::string path = std::string(dir && *dir ? dir : "/work/shared") + "/openings/small_2moves_1000.epd";
    if (argc > 1) path = argv[1];
    init_tables_and_shared_area();

    std::vector<TestBoard> boards;
    std::ifstream file(path);
    std::string line;
    uint64_t seed = 99;
    while (std::getline(file, line)) {
        TestBoard board;
        if (!parse_test_fen(line, board)) continue;
        boards.push_back(board);
        random_walk(board, 30, seed,
                    [](const TestBoard& b, void* data) { static_cast<std::vector<TestBoard>*>(data)->push_back(b); },
                    &boards);
    }
    if (boards.empty()) {
        printf("no positions read from %s\n", path.c_str());
        return 1;
    }
    const int repeats = 200;
    for (int hardware = 1; hardware >= 0; --hardware) {
        double seconds = 0;
        long checksum = 0;
        for (const TestBoard& board : boards) {
            current_ply = ply_stack;
            load_test_board(board);
            evaluate_fresh(hardware); // fill the pawn hash slot
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < repeats; ++i) {
                current_ply->eval_cache_key = 0;
                if (hardware) evaluate_position<true>();
                else evaluate_position<false>();
                checksum += current_ply->static_eval;
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double count = double(boards.size()) * repeats;
        printf("%s bit count: %zu positions, %.0f evaluations per second (checksum %ld)\n",
               hardware ? "hardware" : "software", boards.size(), count / seconds, checksum);
    }
    return 0;
}
