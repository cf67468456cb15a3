// Setting up a position from FEN text and everything derived from the board (keys, material
// index, piece-square sum, piece count, key history), and converting moves to and from
// coordinate text. Set-up writes the board and ply record 0; nothing else.
#pragma once
#include "board/types.h"

constexpr const char* START_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Mixed-radix material weights by piece code; kings weigh nothing. The material index of a
// position is their sum; the overflow bit marks a position with more men of a kind than its
// digit holds, whose index reaches no entry of the material table.
extern const int32_t MATERIAL_WEIGHT[16];
constexpr int32_t MATERIAL_TABLE_ENTRIES = 944784;
constexpr int32_t MATERIAL_OVERFLOW_BIT = 0x40000000;

// Sets up the position of `text`. A board the engine cannot stand on (not one king a side, more
// than 8 pawns or 16 men a side, a pawn on the first or last rank, fewer than eight complete
// ranks, the side not to move in check, the side to move in check from more than two men) is
// refused: the result is false and the previous position, record 0, key history and table age
// stay as they were. An en-passant square that no double push could just have given, or that no
// legal capture can use, is dropped. The halfmove clock seeds record 0's `halfmove_clock` (0 when
// missing or not a number, at most 100); the key history still holds only the new position's key.
bool load_fen(const char* text);
// Recomputes record 0 from the board squares and the side, castling, en-passant and clock fields
// already in record 0; restarts the key history and advances the table age.
void derive_position_state();
// True when some side has more men of a kind than the material index digit holds.
bool material_overflows();

// The text of a principal variation and of the bestmove line; its start is also the buffer from
// which `text_to_move` reads one move ("go searchmoves", "position ... moves" fill it too).
constexpr int PV_TEXT_SIZE = 1024;
extern char pv_text[PV_TEXT_SIZE];

// Writes 4 or 5 characters and a NUL into `text` (room for 6).
void move_to_text(Move move, char* text);
// The move written at the start of `pv_text`, for the current position; 0 when the text is not
// a coordinate move. Legality is not tested.
Move text_to_move();
