"""The FEN's halfmove clock counts for the fifty-move rule, as a GUI that sends only the current
position needs: a move that would complete the hundredth half move without a mate draws, so a
winning side plays the pawn move instead; the moves of the position command count on from the
FEN's clock; a mate given on the hundredth half move is still a mate; a clock of 0 searches as a
FEN without clocks. Random positions with random clocks and move lists, in every build and under
the sanitizers, get a legal answer and no report (a read before the start of the key history
ends the sanitizer build at once), with two processes searching."""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board, board_after, legal_bestmove, play_random_moves, square_name  # noqa: E402
from uci_driver import SLOW, run, start_engine  # noqa: E402

TIMEOUT = 300

# White wins with queen and pawn; 99 half moves have passed without a capture or a pawn move.
QUEEN_AND_PAWN = "8/8/8/6k1/8/2Q5/2K4P/8 w - - 99 128"
QUEEN_AND_PAWN_TWIN = "8/2k4p/2q5/8/6K1/8/8/8 b - - 99 128"
BACK_RANK = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 1"
BACK_RANK_TWIN = "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 99 1"


def search(engine, position, go):
    engine.send("ucinewgame\n%s\n%s\n" % (position, go))
    return engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)


def final_words(lines):
    """The words of the line before "bestmove", the search's closing line."""
    assert len(lines) >= 2 and lines[-2].startswith("info ") and " pv " not in lines[-2], lines[-3:]
    return lines[-2].split()


# (position command, FEN of the position it sets up, the moves that keep the win or give mate,
# the closing score when it is known)
CASES = [
    ("position fen " + QUEEN_AND_PAWN, QUEEN_AND_PAWN, {"h2h3", "h2h4"}, None),
    ("position fen " + QUEEN_AND_PAWN_TWIN, QUEEN_AND_PAWN_TWIN, {"h7h6", "h7h5"}, None),
    # Two king moves from a clock of 97 bring it to 99.
    ("position fen 8/8/8/6k1/8/2Q5/2K4P/8 w - - 97 128 moves c2d3 g5f5", "8/8/8/5k2/8/2QK4/7P/8 w - - 99 129",
     {"h2h3", "h2h4"}, None),
    ("position fen 8/2k4p/2q5/8/6K1/8/8/8 b - - 97 128 moves c7d6 g4f4", "8/7p/2qk4/8/5K2/8/8/8 b - - 99 129",
     {"h7h6", "h7h5"}, None),
    ("position fen " + BACK_RANK, BACK_RANK, {"d1d8"}, ["mate", "1"]),
    ("position fen " + BACK_RANK_TWIN, BACK_RANK_TWIN, {"d8d1"}, ["mate", "1"]),
]


def test_clock_counts_for_the_fifty_move_rule(exe):
    depth = 6 if SLOW else 10
    with start_engine(exe) as engine:
        for position, fen, wanted, score in CASES:
            lines = search(engine, position, "go depth %d" % depth)
            best = legal_bestmove(fen, lines)
            assert best in wanted, "%s: bestmove %s, wanted one of %s" % (position, best, sorted(wanted))
            words = final_words(lines)
            if score is not None:
                assert words[words.index("score") + 1:][:2] == score, (position, lines[-2])
            else:
                # The pawn move keeps a won game: a winning score, not the draw.
                kind, value = words[words.index("score") + 1], int(words[words.index("score") + 2])
                assert (kind == "mate" and value > 0) or (kind == "cp" and value > 300), (position, lines[-2])
        engine.send("quit\n")
        engine.wait()


def test_clock_of_zero_searches_as_no_clock(exe):
    """The clock of 0, a FEN without clocks and one whose move number differs search the same tree."""
    board = "8/8/8/6k1/8/2Q5/2K4P/8 w - -"
    with start_engine(exe) as engine:
        results = []
        for fen in [board + " 0 1", board, board + " 0 99"]:
            lines = search(engine, "position fen " + fen, "go depth 8")
            results.append((final_words(lines), lines[-1]))
        assert all(r == results[0] for r in results), results
        engine.send("quit\n")
        engine.wait()


def fen_of(board, fullmove):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            piece = board.squares.get((f, r))
            if piece:
                row += (str(empty) if empty else "") + piece
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    ep = square_name(*board.ep) if board.ep else "-"
    return "%s %s %s %s %d %d" % ("/".join(rows), "w" if board.white else "b", board.castling or "-", ep,
                                 board.halfmove, fullmove)


def test_random_positions_clocks_and_move_lists(exe):
    seed = int(os.environ.get("VELK_SEED", "38"))
    rng = random.Random(seed)
    count = 40 if SLOW else 80
    # Two processes, so that split points carry the short key histories to a child.
    with start_engine(exe, (("Threads", 2),)) as engine:
        for i in range(count):
            board = Board()
            play_random_moves(rng, board, rng.randrange(4, 60))
            if not board.legal_moves():
                continue
            # Clocks around the rule's edges as often as anywhere else.
            board.halfmove = rng.choice([0, 1, 3, 4, 50, 96, 97, 98, 99, 100, 101, 150, rng.randrange(0, 120)])
            fen = fen_of(board, rng.randrange(1, 200))
            moves = play_random_moves(rng, Board(fen), rng.randrange(0, 12))
            after = board_after(fen, moves)
            position = "position fen " + fen + (" moves " + " ".join(moves) if moves else "")
            where = "seed %d, position %d: %s" % (seed, i, position)
            lines = search(engine, position, "go depth %d" % rng.choice([1, 3, 5]))
            if not after.legal_moves():
                assert lines[-1] == "bestmove 0000", (where, lines[-2:])
            else:
                try:
                    legal_bestmove(fen_of(after, 1), lines)
                except ValueError as error:
                    raise AssertionError("%s: %s: %s" % (where, error, lines[-2:]))
        engine.send("quit\n")
        engine.wait()


if __name__ == "__main__":
    run([test_clock_counts_for_the_fifty_move_rule, test_clock_of_zero_searches_as_no_clock,
         test_random_positions_clocks_and_move_lists], sys.argv[1])
