// The split-point records in the shared area: one `SplitPoint` per node whose remaining moves the
// main process shares with its children, its `SplitMove` jobs and the `PositionSnapshot` that a
// child rebuilds its board from. Plain fixed-layout records, the same in every process of one
// build; every field is read and written under the record's own spin lock `lock`.
#pragma once
#include <csetjmp>
#include <cstdint>
#include "board/types.h"
#include "platform/build_config.h"

constexpr int MAX_SPLIT_POINTS = 64;
constexpr int MAX_SPLIT_MOVES = 128;
constexpr uint8_t SPLIT_MOVE_TAKEN = 2;
constexpr uint8_t SPLIT_MOVE_DONE = 4;

// 64-bit words in shared records are 8-aligned in every build (the 32-bit ABI would give them 4),
// so that locked 8-byte operations never straddle a cache line.
typedef uint64_t SharedWord64 __attribute__((aligned(8)));
typedef ProcessMask SharedProcessMask __attribute__((aligned(sizeof(ProcessMask))));

struct SplitMove {
    uint16_t move;
    uint8_t reduced_depth; // depth of the first, possibly reduced, search in half plies
    uint8_t full_depth;    // depth of the re-search
    uint8_t pick_stage;    // the picker stage the move came from, for the owner's history update
    uint8_t extension;     // half plies
    uint8_t taker;         // process_slot of the process that took the move
    uint8_t status;        // SPLIT_MOVE_TAKEN, SPLIT_MOVE_DONE
};

struct PositionSnapshot {
    SharedWord64 position_key;
    SharedWord64 pawn_king_key;
    uint16_t last_move;
    uint8_t side_to_move;
    uint8_t castling_rights;
    uint8_t halfmove_clock;
    uint8_t en_passant_square;
    uint8_t moved_piece;
    uint8_t captured_piece;
    uint8_t board_squares[64];
    int32_t psq_score;
    int32_t material_index;
    // The key history from the split node's own key backward, halfmove_clock + 1 keys; a split
    // node's clock is below 100, since the searches score a node at 100 as a draw first.
    SharedWord64 recent_keys[100];
    uint16_t next_killers[16][2];
    int32_t key_history_top;
    int32_t tt_age;
};

// The owner's resume point is an execution context of the main process alone, so it is kept in
// `owner_jump` (main-process memory, one per split point) and not in the shared record.
struct SplitPoint {
    int32_t lock;  // 0 free, 1 held
    int32_t active;
    int32_t cutoff;
    int32_t pv_node;
    int32_t move_count;
    int32_t owner_cursor;
    int32_t depth;
    int32_t alpha;
    int32_t beta;
    int32_t singular_level;
    SharedProcessMask joined_children;
    int32_t best_move;
    int32_t height;
    SplitMove moves[MAX_SPLIT_MOVES];
    PositionSnapshot snapshot;
};

// Where the owner of split point k resumes after a child's cut-off; used by the main process only.
extern jmp_buf owner_jump[MAX_SPLIT_POINTS];

// Moves a node has left once its split point holds MAX_SPLIT_MOVES jobs. The owner searches them
// itself after the split point has closed without a cut-off; main-process memory, one list per
// height of the owner node. Not one per split point: while the owner works through its list, a
// deeper node may open the record it has just closed, and that must not reset the list.
constexpr int MAX_SPLIT_OVERFLOW = 128;
extern SplitMove split_overflow[MAX_PLY][MAX_SPLIT_OVERFLOW];
extern int32_t split_overflow_count[MAX_PLY];

// The lowest split point free for a new node, or -1 when all are open.
int find_free_split_point();
void init_split_point(int index, int alpha, int beta, int depth, int pv_node, int singular_level, int height);
// Appends one job to the node's split point, or to its overflow list once the split point is full.
void append_split_move(int index, Move move, int reduced_depth, int full_depth, int pick_stage, int extension);
// The owner's side of split point `index`, whose side to move is `Us`: searches the jobs with the
// children, returns the node's value (beta on a cut-off) and leaves the split point closed.
template <Colour Us> int run_split_point(int index);
// Main process: the cut-off check, which may jump back into a split node. Child process: one
// work step (tablebase reload, stop requests, and when idle joining a split point).
void serve_split_points();
// With the split point's lock held: stops every child still on one of its moves and closes it.
void close_split_point(SplitPoint* split);
// Closes every open split point whose height is at least `height`.
void close_split_points_from(int height);
void save_position_snapshot(PositionSnapshot* snapshot, int height);
// Into the current ply record, which is the split node's record at `height`.
void load_position_snapshot(const PositionSnapshot* snapshot, int height);
void rebuild_board_from_squares(const PositionSnapshot* snapshot);
// How much a child wants the free move `first_free` of a split point.
int split_priority(int owner_cursor, int first_free, int depth, int singular_level, bool no_child_joined);
