// Evaluations per second of both bit-count copies on a corpus of openings and positions reached
// by pseudo-random play from them. Each position is evaluated many times with its cache key
// cleared, so the pawn hash hits as it does in a search.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine/startup.h"
#include "eval/evaluate.h"

constexpr int WALK_PLIES = 30;
constexpr int REPEATS = 200;

struct Timing {
    double seconds = 0;
    long checksum = 0;
    long positions = 0;
};

// Times the evaluation of the current position, the pawn hash slot filled beforehand.
template <bool Hardware> void time_position(Timing& timing) {
    current_ply->eval_cache_key = 0;
    evaluate_position<Hardware>();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < REPEATS; ++i) {
        current_ply->eval_cache_key = 0;
        evaluate_position<Hardware>();
        timing.checksum += current_ply->static_eval;
    }
    timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++timing.positions;
}

// The opening, then up to WALK_PLIES pseudo-random legal moves from it, each position timed.
// The same seed gives the same walk to both copies.
template <bool Hardware> void time_walk(uint64_t& seed, Timing& timing) {
    for (int ply = 0;; ++ply) {
        time_position<Hardware>(timing);
        if (ply == WALK_PLIES) return;
        ScoredMove list[MOVE_LIST_SIZE]; // the timed evaluation filled the maps the generators read
        const ScoredMove* end = generate_legal_moves(list);
        if (end == list) return;
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        make_move_for_side_to_move(scored_move_code(list[(seed >> 33) % uint64_t(end - list)]));
    }
}

int main(int argc, char** argv) {
    const char* dir = getenv("VELK_SHARED_DIR");
    std::string path = std::string(dir && *dir ? dir : "/work/shared") + "/openings/small_2moves_1000.epd";
    if (argc > 1) path = argv[1];
    init_tables_and_shared_area();

    std::vector<std::string> openings;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (load_fen(line.c_str())) openings.push_back(line);
    if (openings.empty()) {
        printf("no positions read from %s\n", path.c_str());
        return 1;
    }
    for (int hardware = 1; hardware >= 0; --hardware) {
        Timing timing;
        uint64_t seed = 99;
        for (const std::string& fen : openings) {
            load_fen(fen.c_str());
            if (hardware)
                time_walk<true>(seed, timing);
            else
                time_walk<false>(seed, timing);
        }
        const double count = double(timing.positions) * REPEATS;
        printf("%s bit count: %ld positions, %.0f evaluations per second (checksum %ld)\n",
               hardware ? "hardware" : "software", timing.positions, count / timing.seconds, timing.checksum);
    }
    return 0;
}
