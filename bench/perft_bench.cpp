// Perft speed of the start position (default depth 6): full legal lists from the generators,
// the evaluation at every interior node to fill the maps, leaves counted from the lists. Not a
// test: the unit tests check the counts, this only times the engine's own make and unmake.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/startup.h"
#include "eval/evaluate.h"

// The generators read the maps that the evaluation fills, so each node is evaluated first.
static uint64_t perft(int depth) {
    ScoredMove list[MOVE_LIST_SIZE];
    evaluate();
    const ScoredMove* end = generate_legal_moves(list);
    if (depth <= 1) return uint64_t(end - list);
    uint64_t nodes = 0;
    for (const ScoredMove* p = list; p < end; ++p) {
        const Move m = scored_move_code(*p);
        make_move_for_side_to_move(m);
        nodes += perft(depth - 1);
        unmake_move_of_last_side(m);
    }
    return nodes;
}

int main(int argc, char** argv) {
    const int depth = argc > 1 ? atoi(argv[1]) : 6;
    const char* fen = argc > 2 ? argv[2] : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    init_tables_and_shared_area();
    if (!load_fen(fen)) {
        printf("not a position: %s\n", fen);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const uint64_t nodes = perft(depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("perft %d: %llu nodes in %.2f s, %.0f nodes/s\n", depth, (unsigned long long)nodes, seconds,
           nodes / seconds);
    return 0;
}
