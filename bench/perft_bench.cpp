// Perft speed of the start position (default depth 6): full legal lists from the generators,
// the evaluation at every interior node to fill the maps, leaves counted from the lists. Not a
// test. Moves are played with the engine's make and unmake through the test fixture.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "tests/unit/movegen_fixture.h"

int main(int argc, char** argv) {
    const int depth = argc > 1 ? atoi(argv[1]) : 6;
    const char* fen = argc > 2 ? argv[2] : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    cross_check_maps = false;
    check_made_state = false;
    setup_fen(fen);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t nodes = perft(depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("perft %d: %llu nodes in %.2f s, %.0f nodes/s\n", depth, (unsigned long long)nodes, seconds,
           nodes / seconds);
    return 0;
}
