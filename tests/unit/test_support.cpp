/*
 * Puts the engine's global state into a known condition for tests and offers small helpers on top
 * of it. The start-up tables are built once per program, while the hash tables are swapped for
 * vectors owned by a PrivateTables object, so that object must outlive each search using them. A
 * root search expects a position already set up in current_ply and the tables already built.
 */
#include "tests/unit/test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "board/make.h"
#include "board/legality.h"
#include "engine/control.h"
#include "engine/startup.h"
#include "eval/evaluate.h"
#include "platform/process.h"
#include "search/ordering.h"
#include "search/pv_search.h"
#include "search/limits.h"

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

std::string syzygy_dir() { return std::string(shared_data_dir()) + "/syzygy"; }

TempFolder::TempFolder() {
    // TMPDIR first, as the system's own tools do; /tmp when it is unset or names no folder.
    std::error_code unusable;
    std::string base = std::filesystem::temp_directory_path(unusable).string();
    if (unusable || base.empty()) base = "/tmp";
    std::string pattern = base + "/velk_test_XXXXXX";
    // mkdtemp overwrites the trailing X characters in place, so the pattern must be a writable
    // string, and it becomes the real path only on success.
    if (mkdtemp(pattern.data()))
        path = pattern;
    else
        ADD_FAILURE() << "no temporary folder could be made in " << base;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void PrivateTables::install(size_t tt_entries) {
    // Only the first install saves the globals. A second call, perhaps with another size, would
    // otherwise save the private pointers and lose the engine's own.
    if (!installed) {
        saved_tt = tt_table;
        saved_pv = pv_table;
        saved_mask = tt_mask;
        installed = true;
    }
    tt.assign(tt_entries, TtEntry{});
    pv.assign(PV_TABLE_ENTRIES, PvEntry{});
    tt_table = tt.data();
    pv_table = pv.data();
    // The default 65536 entries give 65532, whose two low bits are clear, so a masked index starts
    // a group of four. This needs a power of two, at least 4.
    tt_mask = tt.size() - 4;
}

PrivateTables::~PrivateTables() {
    if (!installed) return;
    tt_table = saved_tt;
    pv_table = saved_pv;
    tt_mask = saved_mask;
}

void fresh_search_state(PrivateTables& tables) {
    if (!tables.installed) {
        tables.install();
    } else {
        std::fill(tables.tt.begin(), tables.tt.end(), TtEntry{});
        std::fill(tables.pv.begin(), tables.pv.end(), PvEntry{});
    }
    tt_age = 1;
    reset_ordering_tables();
    memset(gain_table, 0, sizeof gain_table);
    // Entry 0 is skipped because it holds the position that was set up.
    memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
    node_count = nodes_published = nodes_at_last_poll = 0;
}

template <Colour Us> int root_pv_value(int depth, Move* best_move) {
    constexpr Colour Them = opposite(Us);
    ScoredMove list[256];
    evaluate();
    generate_legal_moves<Us>(list);
    int alpha = -MATE_SCORE;
    for (ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        make_move<Us>(m);
        // Raising alpha narrows the window for later moves, and the strict comparison below keeps
        // the first of equal moves. Without legal moves, best_move stays unwritten.
        const int v = -pv_search<Them>(-MATE_SCORE, -alpha, depth - 2, 0);
        unmake_move<Us>(m);
        if (v > alpha) {
            alpha = v;
            if (best_move) *best_move = m;
        }
    }
    return alpha;
}
// The template's body is visible only here, so both colours are instantiated for other sources to
// link against.
template int root_pv_value<WHITE>(int, Move*);
template int root_pv_value<BLACK>(int, Move*);

int root_pv_value(int depth, Move* best_move) {
    return for_side(current_ply->side_to_move, [&](auto us) { return root_pv_value<us>(depth, best_move); });
}

// The same position with the board turned top to bottom and the colours exchanged.
std::string mirror_fen(const std::string& fen) {
    std::istringstream fields(fen);
    std::string board, side, castling, en_passant;
    fields >> board >> side >> castling >> en_passant;
    std::vector<std::string> ranks;
    std::istringstream rank_text(board);
    for (std::string rank; std::getline(rank_text, rank, '/');) ranks.push_back(rank);
    auto swap_case = [](std::string text) {
        for (char& c : text) c = char(isupper(c) ? tolower(c) : toupper(c));
        return text;
    };
    std::string result;
    for (int i = int(ranks.size()) - 1; i >= 0; --i) result += swap_case(ranks[i]) + (i ? "/" : "");
    std::string rights = "-";
    if (castling != "-") {
        rights.clear();
        // Walking the letters in fixed order keeps the rights sorted: "Kq" swaps to "kQ" and comes
        // out as "Qk".
        for (const char* letter = "KQkq"; *letter; ++letter)
            if (swap_case(castling).find(*letter) != std::string::npos) rights += *letter;
    }
    // The file letter stays and the rank is reflected: e3 becomes e6.
    if (en_passant != "-") en_passant[1] = char('1' + '8' - en_passant[1]);
    return result + (side == "w" ? " b " : " w ") + rights + " " + en_passant + " 0 1";
}
